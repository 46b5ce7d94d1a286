// Files on the clipboard and in drags: the bytes of every form written, what is read back
// from the forms other desktops write, that only local files come in from other programs,
// that files of any file system travel between panels, and that a cut is moved once however
// often it is pasted.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "core/commands/wyn_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/jup_file_clipboard.h"
#include "ui/jup_file_drag.h"
#include "ui/jup_file_urls.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

namespace fs = std::filesystem;
using strings = std::list<std::string>;
using context_ptr = std::shared_ptr<wyn::command::wyn_command_context>;

const char* const c_cut_type = "application/x-jup.pasteboard.cut_operation";

QByteArray bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

TEST(file_clipboard, copy_and_cut_write_every_form)
{
    const strings paths{"/tmp/a b", "/tmp/100%;'x'", "/tmp/caf\xc3\xa9"};
    const QByteArray uris = "file:///tmp/a%20b\r\nfile:///tmp/100%25%3B%27x%27\r\n"
                            "file:///tmp/caf%C3%A9\r\n";
    const QByteArray gnome_uris =
        "\nfile:///tmp/a%20b\nfile:///tmp/100%25%3B%27x%27\nfile:///tmp/caf%C3%A9";
    struct form_case {
        bool cut;
        QByteArray gnome, kde, own;
    };
    for (const auto& c : {form_case{false, "copy" + gnome_uris, "0", "NO"},
                          form_case{true, "cut" + gnome_uris, "1", "YES"}}) {
        SCOPED_TRACE(c.cut);
        jup_write_file_clipboard(paths, c.cut);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->data("text/uri-list"), uris);
        EXPECT_EQ(data->data("x-special/gnome-copied-files"), c.gnome);
        EXPECT_EQ(data->data("application/x-kde-cutselection"), c.kde);
        EXPECT_EQ(data->data(c_cut_type), c.own);
        EXPECT_EQ(data->data("text/plain"), "/tmp/a b\n/tmp/100%;'x'\n/tmp/caf\xc3\xa9");
        EXPECT_EQ(data->data("application/x-jup.pasteboard.files"),
                  "%2Ftmp%2Fa%20b\n%2Ftmp%2F100%25%3B%27x%27\n%2Ftmp%2Fcaf%C3%A9\n");
    }

    const auto drag = jup_make_drag_data(paths);
    EXPECT_EQ(drag->data("text/uri-list"), uris);
    EXPECT_EQ(drag->data("text/plain"), "/tmp/a b\n/tmp/100%;'x'\n/tmp/caf\xc3\xa9");
    EXPECT_FALSE(drag->hasFormat(c_cut_type));
}

TEST(file_clipboard, names_that_are_not_utf8_come_back_as_the_same_bytes)
{
    const strings paths{"/tmp/caf\xe9", "/tmp/new\nline", "/tmp/#1?"};
    std::unique_ptr<QMimeData> data(jup_make_clipboard_data(paths, true));
    const jup_clipboard_contents back = jup_read_clipboard_data(data.get());
    EXPECT_EQ(back.paths, paths);
    EXPECT_TRUE(back.cut);
    EXPECT_EQ(jup_dropped_paths(jup_make_drag_data(paths).get()), paths);
}

TEST(file_clipboard, forms_of_other_desktops_are_read)
{
    struct read_case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> formats;
        strings paths;
        bool cut;
    };
    const read_case cases[] = {
        {"gnome_cut", {{"x-special/gnome-copied-files", "cut\nfile:///tmp/a\nfile:///tmp/b\n"}},
         {"/tmp/a", "/tmp/b"}, true},
        {"gnome_copy", {{"x-special/gnome-copied-files", "copy\r\nfile:///tmp/a"}},
         {"/tmp/a"}, false},
        {"kde_cut",
         {{"text/uri-list", "file:///tmp/a\r\n"}, {"application/x-kde-cutselection", "1"}},
         {"/tmp/a"}, true},
        {"kde_copy",
         {{"text/uri-list", "file:///tmp/a\r\n"}, {"application/x-kde-cutselection", "0"}},
         {"/tmp/a"}, false},
        {"own_marker_wins",
         {{"text/uri-list", "file:///tmp/a\r\n"}, {c_cut_type, "NO"},
          {"application/x-kde-cutselection", "1"}},
         {"/tmp/a"}, false},
        {"uri_list_alone_is_a_copy", {{"text/uri-list", "file:///tmp/a\n"}}, {"/tmp/a"}, false},
        {"local_spellings",
         {{"text/uri-list", "# from somewhere\r\nfile://localhost/tmp/x\r\nfile:/tmp/y\r\n"
                            "FILE:///tmp/z%20z\r\n"}},
         {"/tmp/x", "/tmp/y", "/tmp/z z"}, false},
        {"text_is_never_a_file", {{"text/plain", "/etc/passwd"}}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        for (const auto& [type, body] : c.formats)
            data.setData(type, body);
        const jup_clipboard_contents back = jup_read_clipboard_data(&data);
        EXPECT_EQ(back.paths, c.paths);
        EXPECT_EQ(back.cut, c.cut);
        EXPECT_EQ(jup_dropped_paths(&data), c.paths);
    }
}

TEST(file_clipboard, only_local_files_get_through)
{
    const QByteArray refused[] = {
        "http://example.com/a",
        "https://example.com/tmp/a",
        "smb://server/share/a",
        "sftp://host/tmp/a",
        "file://otherhost/tmp/a",
        "file://otherhost",
        "file:tmp/relative",
        "file:///tmp/a%00b",
        "file:///tmp/a?query",
        "file:///tmp/a#fragment",
        "/tmp/bare/path",
        "",
    };
    for (const auto& uri : refused)
        EXPECT_FALSE(jup_local_path_of_uri(uri).has_value()) << uri.toStdString();

    QMimeData mixed;
    QByteArray list;
    for (const auto& uri : refused)
        list += uri + "\r\n";
    mixed.setData("text/uri-list", list + "file:///tmp/kept\r\n");
    EXPECT_EQ(jup_dropped_paths(&mixed), strings{"/tmp/kept"});
    EXPECT_EQ(jup_read_clipboard_data(&mixed).paths, strings{"/tmp/kept"});
}

using jup_test::cursor_view;

// Files of this file system are copied only through it: they have no path another program
// could open.
class promising_filesystem : public wyn::posix::wyn_posix_filesystem {
public:
    std::uint32_t get_flags() const override { return wyn::filesystem_flag_promised_drag; }
};

// Panels over a real folder whose copy and move commands do their work at once.
class clipboard_paste_test : public ::testing::Test {
protected:
    clipboard_paste_test()
    {
        jup_test::test_log();
        for (const char* name : {"source", "target", "third"})
            fs::create_directory(dir / name);
        for (const char* name : {"a.txt", "b.txt"})
            jup_test::write_file(dir / ("source/" + std::string(name)), name);
        for (auto action : {wyn::wyn_action::copy_files, wyn::wyn_action::move_files})
            reg.processor.set_command_factory(
                action, [this](context_ptr context, wyn::wyn_action a,
                               const wyn::wyn_run_details&) {
                    runs.push_back(a);
                    return std::make_shared<transfer_command>(std::move(context), a);
                });
        reg.processor.init();
    }

    struct transfer_command : wyn::command::wyn_command {
        using wyn_command::wyn_command;
        void invoke() override
        {
            for (const auto& file : get_context()->files) {
                const fs::path from = file->path;
                const fs::path to = fs::path(get_context()->target_directory) / from.filename();
                if (get_action() == wyn::wyn_action::move_files)
                    fs::rename(from, to);
                else
                    fs::copy(from, to);
            }
        }
    };

    std::unique_ptr<wyn::wyn_context> panel_at(const std::string& path)
    {
        auto panel = std::make_unique<wyn::wyn_context>(wyn::location_left, true, 4);
        panel->init(&view, nullptr);
        panel->set_current_path(path, 0);
        return panel;
    }

    strings names_in(const std::string& folder) const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / folder))
            names.insert(entry.path().filename().string());
        return {names.begin(), names.end()};
    }

    jup_test::temp_dir dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    std::vector<wyn::wyn_action> runs;
    cursor_view view;
};

TEST_F(clipboard_paste_test, a_cut_moves_once_and_then_pastes_as_a_copy)
{
    jup_write_file_clipboard({dir / "source/a.txt", dir / "source/b.txt"}, true);
    auto target = panel_at(dir / "target");
    ASSERT_TRUE(jup_clipboard_paste(*target));
    EXPECT_EQ(runs, std::vector{wyn::wyn_action::move_files});
    EXPECT_TRUE(names_in("source").empty());
    EXPECT_EQ(names_in("target"), (strings{"a.txt", "b.txt"}));

    // The clipboard now offers the moved files where they are, as a copy.
    const jup_clipboard_contents after = jup_read_file_clipboard();
    EXPECT_EQ(after.paths, (strings{dir / "target/a.txt", dir / "target/b.txt"}));
    EXPECT_FALSE(after.cut);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(c_cut_type), "NO");

    // Pasting again where they are does nothing; elsewhere it copies and leaves them.
    runs.clear();
    EXPECT_FALSE(jup_clipboard_paste(*target));
    EXPECT_TRUE(runs.empty());
    auto third = panel_at(dir / "third");
    ASSERT_TRUE(jup_clipboard_paste(*third));
    EXPECT_EQ(runs, std::vector{wyn::wyn_action::copy_files});
    EXPECT_EQ(names_in("target"), (strings{"a.txt", "b.txt"}));
    EXPECT_EQ(names_in("third"), (strings{"a.txt", "b.txt"}));
}

TEST_F(clipboard_paste_test, a_refused_paste_keeps_the_cut_and_remote_entries_are_skipped)
{
    // Into the folder the files were cut from: refused, and the cut is still on offer.
    jup_write_file_clipboard({dir / "source/a.txt"}, true);
    auto source = panel_at(dir / "source");
    EXPECT_FALSE(jup_clipboard_paste(*source));
    EXPECT_TRUE(jup_read_file_clipboard().cut);

    // Another program's cut naming remote and web files pastes its local file only.
    auto* data = new QMimeData;
    data->setData("x-special/gnome-copied-files",
                  "cut\nsftp://host/home/u/a.txt\nhttp://example.com/b.txt\nfile://" +
                      bytes(dir / "source/b.txt"));
    QGuiApplication::clipboard()->setMimeData(data);
    auto target = panel_at(dir / "target");
    ASSERT_TRUE(jup_clipboard_paste(*target));
    EXPECT_EQ(runs, std::vector{wyn::wyn_action::move_files});
    EXPECT_EQ(names_in("target"), strings{"b.txt"});
    EXPECT_EQ(jup_read_file_clipboard().paths, strings{dir / "target/b.txt"});

    // Nothing of any use on the clipboard: no paste.
    QGuiApplication::clipboard()->setText("/etc/passwd");
    runs.clear();
    EXPECT_FALSE(jup_clipboard_paste(*target));
    EXPECT_TRUE(runs.empty());
}

TEST_F(clipboard_paste_test, panels_put_and_drag_local_files_only)
{
    auto source = panel_at(dir / "source");
    // Rows: "..", a.txt, b.txt. The parent entry is never put or dragged.
    view.current = 0;
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(jup_clipboard_put(*source, false));
    EXPECT_EQ(jup_panel_drag_data(*source), nullptr);
    EXPECT_TRUE(jup_read_file_clipboard().paths.empty());

    view.current = 2;
    ASSERT_TRUE(jup_clipboard_put(*source, true));
    const jup_clipboard_contents put = jup_read_file_clipboard();
    EXPECT_EQ(put.paths, strings{dir / "source/b.txt"});
    EXPECT_TRUE(put.cut);
    const auto drag = jup_panel_drag_data(*source);
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(jup_dropped_paths(drag.get()), strings{dir / "source/b.txt"});

    // Dropped onto another panel: checked first, then copied.
    auto target = panel_at(dir / "target");
    EXPECT_TRUE(jup_drop_onto_panel(*target, drag.get(), -1, true));
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(jup_drop_onto_panel(*target, drag.get(), -1, false));
    EXPECT_EQ(runs, std::vector{wyn::wyn_action::copy_files});
    EXPECT_EQ(names_in("source"), (strings{"a.txt", "b.txt"}));
    QMimeData web;
    web.setData("text/uri-list", "http://example.com/a.txt\r\n");
    EXPECT_FALSE(jup_drop_onto_panel(*target, &web, -1, true));

    // Files of an archive or network panel could only be promised: no drag. They still go
    // on the clipboard, for a paste into a panel of this program.
    auto promising = std::make_shared<promising_filesystem>();
    wyn::wyn_file_list listing{std::make_shared<wyn::wyn_file>(
        promising, dir / "source/a.txt", 1, wyn::c_not_a_date_time, 0, 0)};
    source->set_content(promising, listing, "", false);
    source->change_selection(wyn::select_mode_all);
    EXPECT_EQ(jup_panel_drag_data(*source), nullptr);
    EXPECT_TRUE(jup_clipboard_put(*source, false));
    EXPECT_EQ(jup_read_file_clipboard().paths, strings{dir / "source/a.txt"});
}

TEST(file_clipboard, files_of_any_file_system_travel_in_the_programs_own_list)
{
    const std::string archived = "zip://tmp/p.zip/docs/a b.txt";
    const std::string remote = "sftp://u@127.0.0.1:2222/home/u/caf\xe9 1%.txt";
    const strings paths{"/tmp/a b", archived, remote, "/tmp/new\nline"};
    for (const bool cut : {false, true}) {
        std::unique_ptr<QMimeData> data(jup_make_clipboard_data(paths, cut));
        const jup_clipboard_contents back = jup_read_clipboard_data(data.get());
        EXPECT_EQ(back.paths, paths);
        EXPECT_EQ(back.cut, cut);
        // Other programs get what they can open: the local files and the server's file by
        // its URL; nothing opens an archive's entry.
        EXPECT_EQ(data->data("text/uri-list"),
                  "file:///tmp/a%20b\r\nsftp://u@127.0.0.1:2222/home/u/caf%E9%201%25.txt\r\n"
                  "file:///tmp/new%0Aline\r\n");
        // A drop from another program still brings local files only.
        EXPECT_EQ(jup_dropped_paths(data.get()), (strings{"/tmp/a b", "/tmp/new\nline"}));
    }

    const struct {
        std::string path;
        QByteArray url;
    } urls[] = {
        {"/tmp/x y", "file:///tmp/x%20y"},
        {"ftp://127.0.0.1:21", "ftp://127.0.0.1:21"},
        {"ftps://h/a#b?c", "ftps://h/a%23b%3Fc"},
        {archived, ""},
        {"relative/x", ""},
        {"://x/y", ""},
    };
    for (const auto& c : urls)
        EXPECT_EQ(jup_file_url(c.path), c.url) << c.path;

    // Every program reads the clipboard: a password in a server's URL never gets there.
    const strings with_password{"ftp://u:s3cret@127.0.0.1:21/pub/a", "sftp://u:p@w:d@h/x"};
    std::unique_ptr<QMimeData> data(jup_make_clipboard_data(with_password, false));
    EXPECT_EQ(jup_read_clipboard_data(data.get()).paths,
              (strings{"ftp://u@127.0.0.1:21/pub/a", "sftp://u@h/x"}));
    for (const QString& format : data->formats())
        for (const char* secret : {"s3cret", "p@w", "p%40w"})
            EXPECT_FALSE(data->data(format).contains(secret)) << format.toStdString();
}

}  // namespace

// View, preview, create process, open terminal, open media and unmount, run through the
// processor over a real folder.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "core/commands/wyn_create_process_command.h"
#include "core/commands/wyn_unmount_volume_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "core/services/wyn_viewer_stub.h"
#include "posix/posix_test_support.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using wyn::wyn_action;

// What the recording plug-ins were handed.
std::vector<std::string>& plugin_calls()
{
    // Created on first use and kept for the whole run, because the program creates the plug-ins
    // itself and the tests hold no pointer to them. SetUp empties it, or calls of an earlier test
    // would be counted.
    static std::vector<std::string> calls;
    return calls;
}

// Records each call as one line, such as "view /tmp/x/b.txt", and opens nothing.
class recording_viewer : public wyn::wyn_viewer_plugin {
public:
    void process_idle() override {}
    bool view_file(const std::string& path, const wyn::wyn_view_file_params&) override
    {
        plugin_calls().push_back("view " + path);
        return true;
    }
};

// Records the start file before the colon and the list of files after it, each with a leading
// space. The order is kept, so comparing the line also checks the order of the list.
class recording_preview : public wyn::wyn_preview_plugin {
public:
    bool preview_file(const std::string& path, const std::list<std::string>& selection,
                      const wyn::wyn_preview_file_params&) override
    {
        std::string call = "preview " + path + ":";
        for (const auto& item : selection) call += " " + item;
        plugin_calls().push_back(call);
        return true;
    }
};

int create_viewer(wyn::wyn_bundle_plugin_arg*, std::shared_ptr<wyn::wyn_viewer_plugin>& out)
{
    out = std::make_shared<recording_viewer>();
    return 0;
}

int create_preview(wyn::wyn_bundle_plugin_arg*, std::shared_ptr<wyn::wyn_preview_plugin>& out)
{
    out = std::make_shared<recording_preview>();
    return 0;
}

// Drives the commands through the processor with a panel over a real folder. The files come from
// the real filesystem, while processes, plug-ins and dialogs are replaced by the registry's
// recording services.
class launch_commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        jup_test::test_log().clear();
        plugin_calls().clear();
        std::filesystem::create_directory(dir / "sub");
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) jup_test::write_file(dir / name, name);
        // The plug-in factories are found by these names. The casts to void* drop the function
        // types, so the compiler will not notice if a factory's parameters stop matching what the
        // caller expects.
        reg.system.bundle_entries = {
            {"create_viewer_plugin", reinterpret_cast<void*>(&create_viewer)},
            {"create_preview_plugin", reinterpret_cast<void*>(&create_preview)}};
        panel.init(&view, nullptr);
        panel.set_current_path(dir.path(), 0);
        // The panel must be the active one, because run() passes no arguments and no context; the
        // commands then take folder, cursor and selection from it.
        reg.processor.activate_view(&panel);
    }

    // Finds the row by full path, or by its flag for the parent entry, whatever path that entry
    // carries. A missing name fails the test but does not stop it, and gives -1.
    int row_of(const std::string& name)
    {
        for (int row = 0; row < panel.get_file_count(true); ++row)
            if (panel.get_file(row)->path == path(name) ||
                (name == ".." && (panel.get_file(row)->flags & wyn::file_flag_parent)))
                return row;
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    std::string path(const std::string& name) { return dir / name; }
    void put_cursor(const std::string& name) { view.current = row_of(name); }
    void run(wyn_action action) { reg.processor.run_command(action, {}, {}); }

    // Declared first so that the folder outlives the registry, the view and the panel that work on
    // it. The view likewise comes before the panel that is given its address.
    jup_test::temp_dir dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    jup_test::cursor_view view;
    wyn::wyn_context panel{wyn::location_left, true, 1020};
};

TEST_F(launch_commands, view_opens_files_and_refuses_folders)
{
    for (const char* name : {"..", "sub"}) {
        SCOPED_TRACE(name);
        // Cleared on each turn, or the message for the first folder would satisfy the check for
        // the second.
        jup_test::test_log().clear();
        put_cursor(name);
        run(wyn_action::view_file);
        EXPECT_TRUE(jup_test::test_log().contains("... canceled: target is directory"));
    }
    // The refusal comes before a viewer plug-in is even asked for.
    EXPECT_TRUE(reg.system.plugins_asked.empty());

    put_cursor("b.txt");
    run(wyn_action::view_file);
    EXPECT_EQ(plugin_calls(), (std::vector<std::string>{"view " + path("b.txt")}));
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(launch_commands, preview_takes_the_selection_else_the_panel)
{
    // The start is the file the preview opens on, expected before the colon of the recorded line;
    // listed holds the files it can step through, expected after it.
    struct preview_case {
        const char* name;
        std::vector<std::string> selected;
        std::string cursor;
        std::string start;
        std::vector<std::string> listed;
    };
    // A selection is the list, and the preview starts on the cursor file if that is selected, else
    // on the first selected one: with a.txt and b.txt selected and the cursor on c.txt it starts
    // on a.txt. Without a selection the panel is the list. A cursor on a file leaves folders out;
    // on a folder or the parent entry, sub is listed too. The parent itself is never listed, so a
    // cursor there starts on sub.
    const preview_case cases[] = {
        {"two selected, cursor on a third",
         {"a.txt", "b.txt"},
         "c.txt",
         "a.txt",
         {"a.txt", "b.txt"}},
        {"selection holding the cursor file",
         {"a.txt", "c.txt"},
         "c.txt",
         "c.txt",
         {"a.txt", "c.txt"}},
        {"nothing selected, cursor on a file", {}, "b.txt", "b.txt", {"a.txt", "b.txt", "c.txt"}},
        {"nothing selected, cursor on a folder",
         {},
         "sub",
         "sub",
         {"sub", "a.txt", "b.txt", "c.txt"}},
        {"nothing selected, cursor on the parent",
         {},
         "..",
         "sub",
         {"sub", "a.txt", "b.txt", "c.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plugin_calls().clear();
        // All cases share one panel, so the selection of the previous case has to go first.
        panel.clear_selection();
        for (const auto& name : c.selected) panel.set_file_selected(row_of(name), true);
        put_cursor(c.cursor);
        run(wyn_action::preview_file);
        // Built in the same form as recording_preview writes it, with the paths in panel order.
        std::string expected = "preview " + path(c.start) + ":";
        for (const auto& name : c.listed) expected += " " + path(name);
        EXPECT_EQ(plugin_calls(), std::vector<std::string>{expected});
    }
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(launch_commands, preview_of_an_empty_folder_is_only_logged)
{
    panel.set_current_path(dir / "sub", 0);
    // The folder sub is empty, so the parent entry is the only row the cursor can stand on, and it
    // is nothing to preview.
    put_cursor("..");
    run(wyn_action::preview_file);
    EXPECT_TRUE(plugin_calls().empty());
    EXPECT_TRUE(jup_test::test_log().contains("... canceled: no file is selected"));
}

TEST_F(launch_commands, create_process_failures_are_reported)
{
    struct process_case {
        const char* name;
        bool with_context;
        std::string line;
        bool fails;
        std::string report;
    };
    // The first case sets a line too, but the command gets a null context and never sees it. In
    // the last case context and line are good and only the start of the process fails.
    const process_case cases[] = {
        {"no context", false, "ls", false, "no context for create create process command"},
        {"empty line", true, "", false, "no command line for create process command"},
        {"refused", true, "ls", true, "error during create process command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = std::make_shared<wyn::command::wyn_command_context>();
        context->command_line = c.line;
        context->current_directory = dir.path();
        reg.system.process_fails = c.fails;
        // Built and invoked directly instead of through the processor, so the exception reaches
        // the test and its status and text can be checked.
        wyn::command::wyn_create_process_command command(c.with_context ? context : nullptr);
        try {
            command.invoke();
            ADD_FAILURE() << "no failure";
        } catch (const wyn::wyn_exception& e) {
            // The status is the same for all three failures; only the text tells them apart.
            EXPECT_EQ(e.get_status(), wyn::status_error_internal);
            EXPECT_EQ(std::string(e.what()), c.report);
        }
    }
}

TEST_F(launch_commands, terminal_starts_alone_in_the_folder_or_at_home)
{
    run(wyn_action::run_terminal);
    // An assertion rather than an expectation, since the lines below index into the list.
    ASSERT_EQ(reg.system.processes.size(), 1u);
    // An empty command line means a terminal with nothing started in it.
    EXPECT_EQ(reg.system.processes[0].command, "");
    EXPECT_EQ(reg.system.processes[0].directory, dir.path());
    EXPECT_TRUE(reg.system.processes[0].in_terminal);

    // A folder inside an archive is no working directory.
    auto context = std::make_shared<wyn::command::wyn_command_context>();
    // The context given here overrides the panel's folder. The archive is never created, as the
    // command has only this path to judge by.
    context->current_directory = "zip:/" + path("a.zip") + "/docs";
    reg.processor.run_command(wyn_action::run_terminal, {}, context);
    ASSERT_EQ(reg.system.processes.size(), 2u);
    // HOME may be unset, and then the root folder is expected.
    const char* home = std::getenv("HOME");
    EXPECT_EQ(reg.system.processes[1].directory, home ? home : "/");
    EXPECT_TRUE(
        jup_test::test_log().contains("is not a local folder, starting in the home folder"));

    // Set only now, because the two starts above had to succeed. Run through the processor, the
    // failure ends up as a reported message and is not thrown to the test.
    reg.system.process_fails = true;
    run(wyn_action::run_terminal);
    EXPECT_EQ(reg.dialogs.reported,
              std::vector<std::string>{"error during create terminal command"});
}

TEST_F(launch_commands, open_media_does_nothing_but_records_the_folder)
{
    // The action must pass without starting a process, without reporting an error and without a
    // "not implemented" entry in the log.
    run(wyn_action::open_images);
    run(wyn_action::open_music);
    EXPECT_TRUE(reg.system.processes.empty());
    EXPECT_TRUE(reg.dialogs.reported.empty());
    EXPECT_FALSE(jup_test::test_log().contains("not implemented"));
}

// ------------------------------------------------------------------------------------------
// Unmount

class fake_ejector : public wyn::posix::wyn_volume_ejector {
public:
    // The answer is an errno value: 0 for success, EBUSY for a volume in use.
    explicit fake_ejector(int answer) : answer_(answer) {}
    // Records the mount point and unmounts nothing. Both this and eject() write to the same list,
    // so one entry means a single call, whichever of the two the command chose.
    int unmount(const std::string& mount_point) override
    {
        calls.push_back(mount_point);
        return answer_;
    }
    int eject(const std::string& mount_point) override
    {
        calls.push_back(mount_point);
        return answer_;
    }
    std::vector<std::string> calls;

private:
    int answer_;
};

// What one unmount left behind: the mount points the ejector was asked for, the notices sent, and
// the text of the exception, which is empty if none was thrown.
struct unmount_outcome {
    std::vector<std::string> ejected;
    std::vector<std::shared_ptr<wyn::notify::wyn_notify_info>> notices;
    std::string failure;
};

// Unmounts the volume of `object` with an ejector answering `answer`.
unmount_outcome unmount(const std::string& object, const std::string& current, int answer)
{
    auto local = std::make_shared<wyn::posix::wyn_posix_filesystem>();
    auto ejector = std::make_shared<fake_ejector>(answer);
    local->set_volume_ejector(ejector);
    jup_test::test_registry reg{local};
    unmount_outcome out;
    // Subscribed before the command runs so that its notice is not missed.
    auto connection = reg.registry.subscribe_files_changed(
        [&](wyn::wyn_notify_ptr info) { out.notices.push_back(info); });
    auto context = std::make_shared<wyn::command::wyn_command_context>();
    // This stands outside the try block, so an error in finding the object leaves the helper and
    // is not mistaken for a failed unmount.
    context->object = local->create_file_by_path(object, wyn::throw_error_handler);
    context->current_directory = current;
    context->target_directory = "/";
    // An arbitrary id that the notice has to carry back.
    context->view_id = 7;
    try {
        wyn::command::wyn_unmount_volume_command(context).invoke();
    } catch (const wyn::wyn_exception& e) {
        out.failure = e.what();
    }
    out.ejected = ejector->calls;
    return out;
}

// In a mount namespace of its own: a removable volume under /media, unmounted once willingly
// and once refused as busy. Result 0: all held; 77: could not mount.
int check_unmount_in_namespace()
{
    // The mounts are made private before the first new one; otherwise /media could also change
    // outside this namespace. The tmpfs over /media then gives an empty, writable folder, whatever
    // the machine keeps there.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("jup-test", "/media", "tmpfs", 0, "size=1m") != 0)
        return 77;
    // A second tmpfs makes Stick a volume of its own below /media, and not merely a folder in it.
    const std::string point = "/media/Stick";
    if (::mkdir(point.c_str(), 0755) != 0 ||
        ::mount("jup-usb", point.c_str(), "tmpfs", 0, "size=1m") != 0)
        return 77;
    ::mkdir((point + "/docs").c_str(), 0755);
    jup_test::write_file(point + "/docs/a.txt", "a");

    // The object lies two levels inside the volume, so the command must find the mount point
    // /media/Stick itself.
    const auto done = unmount(point + "/docs/a.txt", point + "/docs", 0);
    // Each failed check has its own number, because the child can tell the parent process nothing
    // but its exit code.
    if (done.ejected != std::vector<std::string>{point} || !done.failure.empty()) return 1;
    if (done.notices.size() != 1) return 2;
    const auto& notice = *done.notices[0];
    if (notice.kind != wyn::notify::notify_removed || notice.view_id != 7 ||
        notice.paths != std::list<std::string>{point})
        return 3;

    // The same volume serves again: the fake ejector answered 0 but left it mounted.
    const auto busy = unmount(point + "/docs/a.txt", point + "/docs", EBUSY);
    if (busy.ejected != std::vector<std::string>{point} || busy.failure.empty()) return 4;
    // A refused unmount must not announce that the volume is gone.
    return busy.notices.empty() ? 0 : 5;
}

TEST(unmount_command, a_removable_volume_goes_with_one_notice_and_a_busy_one_stays)
{
    struct stat media {};
    if (::stat("/media", &media) != 0 || !S_ISDIR(media.st_mode))
        GTEST_SKIP() << "no /media folder";
    // Leaving the mount namespace affects the whole process, so it is done in a child and the
    // other tests keep theirs.
    const auto result = jup_test::run_in_child(check_unmount_in_namespace);
    // Without a result from the child there is nothing to dereference below.
    ASSERT_TRUE(result);
    if (*result == 77) GTEST_SKIP() << "cannot mount in a namespace of its own";
    EXPECT_EQ(*result, 0);
}

TEST(unmount_command, the_root_volume_is_refused_naming_it_and_nothing_is_sent)
{
    jup_test::test_log().clear();
    // The fake ejector answers, so even where /usr is a separate volume nothing is really
    // unmounted before the skip below.
    const auto root = unmount("/usr", "/", 0);
    wyn::posix::wyn_posix_filesystem local;
    // Asked from the filesystem because the message names the mount point and not the given path;
    // with /usr on the root volume it reads "unable to unmount /".
    const std::string mount_point = local.get_volume_mount_point("/usr", wyn::throw_error_handler);
    if (local.can_unmount_volume("/usr", wyn::throw_error_handler))
        GTEST_SKIP() << "/usr is a volume of its own here";
    EXPECT_EQ(root.failure, "unable to unmount " + mount_point);
    // The refusal comes before the ejector is called, so its willing answer of 0 plays no part.
    EXPECT_TRUE(root.ejected.empty());
    EXPECT_TRUE(root.notices.empty());

    // This context has no object, which gives an invalid path and not the refusal checked above.
    auto context = std::make_shared<wyn::command::wyn_command_context>();
    jup_test::test_registry reg;
    try {
        wyn::command::wyn_unmount_volume_command(context).invoke();
        ADD_FAILURE() << "no failure";
    } catch (const wyn::wyn_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_error_invalid_path);
        EXPECT_EQ(std::string(e.what()), "invalid path for unmount");
    }
}

}  // namespace

// The places list (choose-drive dialog): what it lists and preselects, its bookmark mode,
// New, Delete, connecting before going, unmounting from a row, and following the removal
// notices. The network plug-in's stand-in provides saved connections where needed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QPushButton>
#include <QTest>

#include "core/commands/wyn_stub_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/services/wyn_bookmark_shortcut_provider.h"
#include "core/services/wyn_shortcut_man.h"
#include "desktop/dialog_driver.h"
#include "support/fake_services.h"
#include "support/net_stand_in.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialogs/choose_drive.h"
#include "ui/dialogs/shortcut_view.h"
#include "ui/jup_dialog_runners.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

namespace fs = std::filesystem;
using jup_test::when_modal;
using drive_arg = wyn::command::wyn_choose_drive_arg;

// Places whose list the test changes; `connected` ones carry flag 1.
class places : public wyn::wyn_shortcut_provider {
public:
    // Reads paths and connected anew on each call, so a test can change them while the dialog is
    // open and see the change only when the list is asked for again. With connected left empty, no
    // ordinary path gets the flag.
    void add_shortcuts(wyn::wyn_shortcut_list& out) override
    {
        for (const auto& path : paths)
            out.push_back(std::make_shared<wyn::wyn_shortcut>(
                path, "caption", path == connected ? wyn::shortcut_connected : 0u, *this));
    }
    std::string get_name() const override { return "places"; }
    int get_type() const override { return wyn::provider_local; }

    std::vector<std::string> paths;
    std::string connected;
};

// Collects the paths in row order, so comparing the result checks the order of the places as well
// as their presence.
std::vector<std::string> listed(ShortcutView& view)
{
    std::vector<std::string> out;
    for (int row = 0; row < view.rowCount(); ++row)
        out.push_back(view.targetByRow(row)->get_path());
    return out;
}

class places_dialog : public ::testing::Test {
protected:
    places_dialog()
    {
        jup_test::test_log().clear();
        // Local places are registered before bookmarks, and the expected lists show them in that
        // order: "/" first, then the bookmarked folders.
        reg.shortcut_man.register_provider(local);
        reg.shortcut_man.register_provider(bookmarks);
    }

    void add_bookmark(const std::string& name, const std::string& path)
    {
        // The answer is queued first because new_shortcut asks for the bookmark's name and path
        // through the dialog controller; 0 stands for a confirmed dialog.
        reg.dialogs.controller.answer_dialog<wyn::wyn_bookmark>(0, [=](wyn::wyn_bookmark& b) {
            b = {name, path};
        });
        bookmarks->new_shortcut(nullptr, {});
    }
    // Opens the list for `path` and runs `action` on it.
    int open(const std::string& path, bool only_bookmarks, std::function<void(ChooseDrive&)> action,
             drive_arg* out = nullptr)
    {
        // The argument goes in with the panel's path and comes back with the chosen place, which
        // is why it is copied to out only after the runner has returned.
        drive_arg arg{path, {0, 0, 800, 600}, only_bookmarks};
        when_modal<ChooseDrive>(action);
        const int result = run_choose_drive_dialog(*dialog, nullptr, arg);
        if (out) *out = arg;
        return result;
    }

    jup_test::temp_dir dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    std::shared_ptr<places> local = std::make_shared<places>();
    std::shared_ptr<wyn::wyn_bookmark_shortcut_provider> bookmarks =
        std::make_shared<wyn::wyn_bookmark_shortcut_provider>();
    // Declared last, so the dialog is destroyed before the providers, the registry and the
    // temporary folder it was used with.
    std::unique_ptr<ChooseDrive> dialog = std::make_unique<ChooseDrive>();
};

TEST_F(places_dialog, preselects_the_place_holding_the_panel_folder)
{
    // The row expected is that of the deepest place containing the folder, compared by whole path
    // parts. "/mnt/data/projects" lies in "/mnt/data", row 1, while "/mnt/databackup" merely
    // begins with the same letters and falls back to "/", row 0. An empty or relative path also
    // gives row 0.
    local->paths = {"/", "/mnt/data", "/mnt/data/x", "/home"};
    const struct {
        std::string panel;
        int row;
    } cases[] = {
        {"/mnt/data/projects", 1}, {"/mnt/databackup", 0}, {"/home", 3}, {"", 0}, {"relative", 0}};
    for (const auto& c : cases) {
        // Neither a row number nor -1, the value for no selection, so a callback that never ran
        // shows up as a failure.
        int selected = -2;
        bool editable = true;
        open(c.panel, false, [&](ChooseDrive& up) {
            selected = up.view()->selectedRow();
            // Local places can be neither edited nor deleted.
            editable = up.editShortcutButton()->isEnabled() ||
                       up.deleteShortcutButton()->isEnabled();
            up.cancelButton()->click();
        });
        EXPECT_EQ(selected, c.row) << c.panel;
        EXPECT_FALSE(editable) << c.panel;
    }

    // Here "/", "/mnt/data" and "/mnt/data/x" all contain the folder; confirming at once returns
    // the preselected deepest one.
    drive_arg chosen;
    EXPECT_EQ(open(
                  "/mnt/data/x/y", false, [](ChooseDrive& up) { up.okButton()->click(); }, &chosen),
              0);
    EXPECT_EQ(chosen.path, "/mnt/data/x");
}

TEST_F(places_dialog, bookmark_mode_lists_bookmarks_and_new_makes_one)
{
    local->paths = {"/"};
    add_bookmark("docs", dir.path());
    QString title;
    std::vector<std::string> shown;
    open("", true, [&](ChooseDrive& up) {
        title = up.windowTitle();
        // Taken before New is pressed, so it holds the first bookmark alone; the new one is seen
        // through the selection, which moves to it.
        shown = listed(*up.view());
        reg.dialogs.controller.answer_dialog<wyn::wyn_bookmark>(0, [&](wyn::wyn_bookmark& b) {
            b = {"more", "/srv"};
        });
        up.newButton()->click();
        shown.push_back("selected " + up.view()->selectedPath());
        up.cancelButton()->click();
    });
    EXPECT_EQ(title, "Bookmarks");
    EXPECT_EQ(shown, (std::vector<std::string>{dir.path(), "selected /srv"}));

    open("", false, [&](ChooseDrive& up) {
        title = up.windowTitle();
        shown = listed(*up.view());
        // The same button has another meaning in this mode: it asks for a network connection, not
        // a bookmark, so no answer is queued for it.
        up.newButton()->click();
        up.cancelButton()->click();
    });
    EXPECT_EQ(title, "Places and Devices");
    // The bookmark made in the first run is still listed after the dialog was closed and opened
    // again.
    EXPECT_EQ(shown, (std::vector<std::string>{"/", dir.path(), "/srv"}));
    // Without the network plug-in there is nothing to create here.
    EXPECT_TRUE(jup_test::test_log().contains(
        "can't create new connection because no acceptable provider is found"));
}

TEST_F(places_dialog, deleting_rows_selects_the_new_last_one_then_nothing)
{
    add_bookmark("a", "/a");
    add_bookmark("b", "/b");
    std::vector<int> selected;
    bool edit_enabled = true;
    // Bookmark "/b" is in row 1 and is preselected. Deleting it leaves "/a", so the selection
    // moves to row 0; deleting that one empties the list and gives -1, with edit and delete
    // disabled.
    open("/b", true, [&](ChooseDrive& up) {
        selected.push_back(up.view()->selectedRow());
        up.deleteShortcutButton()->click();
        selected.push_back(up.view()->selectedRow());
        up.deleteShortcutButton()->click();
        selected.push_back(up.view()->selectedRow());
        edit_enabled =
            up.editShortcutButton()->isEnabled() || up.deleteShortcutButton()->isEnabled();
        up.cancelButton()->click();
    });
    EXPECT_EQ(selected, (std::vector<int>{1, 0, -1}));
    EXPECT_FALSE(edit_enabled);
    std::list<std::string> left;
    // Deletion must reach the stored options too, or the bookmarks would be back when the options
    // are next read.
    reg.options.get_entries("bookmarks", left);
    EXPECT_TRUE(left.empty());
}

TEST_F(places_dialog, unmount_column_runs_the_unmount_action_on_the_place)
{
    fs::create_directories(dir / "vol");
    local->paths = {"/", dir / "vol"};
    local->connected = dir / "vol";
    std::vector<std::string> unmounted;
    // Replaces the unmount command with a recorder, so nothing is really unmounted; the stub it
    // returns gives the processor a command to run.
    reg.processor.set_command_factory(
        wyn::wyn_action::unmount_volume,
        [&](auto context, wyn::wyn_action action, const wyn::wyn_run_details&) {
            unmounted.push_back(context->object->path + " in " + context->current_directory);
            return std::make_shared<wyn::command::wyn_stub_command>(context, action, false, false);
        });
    bool disconnect_enabled = false;
    open("", false, [&](ChooseDrive& up) {
        ShortcutView& view = *up.view();
        // A place that is not connected offers nothing.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.visualRect(view.model()->index(0, 2)).center());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.visualRect(view.model()->index(1, 2)).center());
        disconnect_enabled = up.disconnectShortcutButton()->isEnabled();
        up.cancelButton()->click();
    });
    // Exactly one entry means the click on row 0 started nothing. The working directory expected
    // is the folder that holds the volume, not the panel's path, which is empty in this run.
    EXPECT_EQ(unmounted, std::vector<std::string>{dir / "vol" + " in " + dir.path()});
    EXPECT_TRUE(disconnect_enabled);
}

TEST_F(places_dialog, a_removal_notice_lists_the_places_again)
{
    local->paths = {"/", "/media/stick"};
    std::vector<std::size_t> counts;
    open("", false, [&](ChooseDrive& up) {
        counts.push_back(listed(*up.view()).size());
        // The list shrinks before either notice is sent. The count stays at 2 after the changed
        // notice, so that kind does not cause a new listing, and drops to 1 after the removed one.
        local->paths = {"/"};
        auto changed = std::make_shared<wyn::notify::wyn_notify_info>();
        changed->kind = wyn::notify::notify_changed;
        reg.registry.notify_changed(changed);
        counts.push_back(listed(*up.view()).size());
        auto removed = std::make_shared<wyn::notify::wyn_notify_info>();
        removed->kind = wyn::notify::notify_removed;
        removed->paths = {"/media/stick"};
        reg.registry.notify_changed(removed);
        counts.push_back(listed(*up.view()).size());
        up.cancelButton()->click();
    });
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 2, 1}));
}

// With the network plug-in's stand-in loaded as "jup_net.so".
class places_with_network : public places_dialog {
protected:
    // A member of the derived fixture, so it is set up after the registry and folder it uses and
    // torn down before them.
    jup_test::net_stand_in network{reg, dir.path()};
};

TEST_F(places_with_network, ok_on_an_offline_connection_connects_first)
{
    local->paths = {"/"};
    drive_arg chosen;
    std::vector<unsigned> flags;
    const int result = open(
        "ftp://127.0.0.1:21", false,
        [&](ChooseDrive& up) {
            // Read before OK is pressed, while the connection is still offline.
            flags.push_back(up.view()->targetByRow(up.view()->selectedRow())->get_flags());
            up.okButton()->click();
        },
        &chosen);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(chosen.path, "ftp://127.0.0.1:21");
    EXPECT_EQ(flags, std::vector<unsigned>{30});
    EXPECT_TRUE(jup_test::test_log().contains("net test: connect call type 1 ftp://127.0.0.1:21"));

    // Online now: OK closes at once.
    jup_test::test_log().clear();
    // The log was cleared just before, so a connect line found now could only come from this
    // second run.
    open("ftp://127.0.0.1:21", false, [](ChooseDrive& up) { up.okButton()->click(); });
    EXPECT_FALSE(jup_test::test_log().contains("net test: connect"));
}

TEST_F(places_with_network, new_in_places_mode_creates_a_connection)
{
    open("", false, [&](ChooseDrive& up) {
        // Only the host is filled in; the scheme and port in the expected log line are not
        // supplied by this answer.
        reg.dialogs.controller.answer_dialog<wyn::net::wyn_net_server_info>(
            0, [](wyn::net::wyn_net_server_info& info) { info.host = "example.org"; });
        up.newButton()->click();
        up.cancelButton()->click();
    });
    EXPECT_TRUE(jup_test::test_log().contains("net test: new_shortcut"));
    EXPECT_TRUE(jup_test::test_log().contains("new shortcut, host: ftp://example.org:21"));
}

}  // namespace

// The open commands through the processor, over real folders: entering directories, archives
// and the parent, the other panel, the root, the visited directories, and files handed to
// the desktop.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/commands/wyn_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/test_support.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace {

namespace fs = std::filesystem;
using wyn::wyn_action;
using context_ptr = std::shared_ptr<wyn::command::wyn_command_context>;

// Takes no part in real file work: `add` ignores what it is given and `run` only notes the path. A
// path in the list therefore shows that the task was both created and run, not merely asked for.
class recording_task : public wyn::wyn_file_task {
public:
    // The list is held by reference and not copied, so it has to outlive the task. The path is the
    // task's own copy.
    recording_task(std::vector<std::string>& runs, std::string path)
        : runs_(runs), path_(std::move(path))
    {
    }
    void add(std::shared_ptr<wyn::wyn_file>, const std::string&) override {}
    void run() override { runs_.push_back(path_); }

private:
    std::vector<std::string>& runs_;
    std::string path_;
};

// The local file system plus archives: a "*.arc" file opens as the folder "arc:/" + its path,
// which holds one file, "inside.txt", whose open task is recorded. The folders above an
// archive's top are no entries of it, as with a real archive plug-in.
class archive_filesystem : public wyn::posix::wyn_posix_filesystem {
public:
    // `rfind` from position 0 can match only at the very start, which makes this a prefix test:
    // "arc:/t/x.arc" passes, "/t/arc:/x.arc" does not.
    static bool in_archive(const std::string& path) { return path.rfind("arc:/", 0) == 0; }
    // The size test has to come first. For a path shorter than `end` the subtraction would wrap
    // round to a huge position and `compare` would throw.
    static bool ends_with(const std::string& path, const std::string& end)
    {
        return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(),
                                                         end) == 0;
    }

    bool is_root_path(const std::string& path, bool, std::string& root) override
    {
        if (in_archive(path) || !ends_with(path, ".arc"))
            return false;
        root = "arc:/" + path;
        return true;
    }
    bool is_path_accepted(const std::string& path) override
    {
        return in_archive(path) || wyn_posix_filesystem::is_path_accepted(path);
    }
    // Inside an archive no disk is read: the one entry is made up from the path, and the handler,
    // call type and shell go unused. Local paths keep the real listing, including its error
    // handling.
    void read_directory(const std::string& path, wyn::wyn_file_list& out, wyn::wyn_call_type type,
                        wyn::wyn_error_handler& handler, wyn::wyn_shell_face* shell) override
    {
        if (!in_archive(path))
            return wyn_posix_filesystem::read_directory(path, out, type, handler, shell);
        out.push_back(entry(path + "/inside.txt", 0));
    }
    std::shared_ptr<wyn::wyn_file> create_file_by_path(const std::string& path,
                                                       wyn::wyn_error_handler& handler) override
    {
        if (!in_archive(path))
            return wyn_posix_filesystem::create_file_by_path(path, handler);
        if (ends_with(path, ".arc"))
            return entry(path, wyn::file_flag_directory);
        if (ends_with(path, ".arc/inside.txt"))
            return entry(path, 0);
        return {};
    }
    // A null task is the answer for local paths and for verbs other than open. This keeps the two
    // ways of opening apart in the tests: local documents turn up in `reg.shell.executed`, archive
    // files in `opened`.
    std::shared_ptr<wyn::wyn_file_task> create_task(wyn::wyn_verb verb, const std::string& path,
                                                    const wyn::wyn_properties&,
                                                    std::shared_ptr<wyn::wyn_progress>,
                                                    wyn::wyn_error_handler&) override
    {
        if (verb != wyn::verb_open || !in_archive(path))
            return {};
        return std::make_shared<recording_task>(opened, path);
    }

    // Paths of the tasks that have run, in the order they ran. The tasks write here through a
    // reference, so this object must live longer than they do.
    std::vector<std::string> opened;

private:
    // Names this file system as the entry's owner. `shared_from_this` needs the object to be held
    // by a `shared_ptr` already, which the fixture sees to with `make_shared`.
    std::shared_ptr<wyn::wyn_file> entry(const std::string& path, std::uint32_t flags)
    {
        return std::make_shared<wyn::wyn_file>(shared_from_this(), path, 1,
                                               wyn::c_not_a_date_time, flags, 0);
    }
};

// Two panels over a small folder tree, with `left` as the one the commands act on unless a test
// activates the other. Each test gets its own tree, registry and panels; the log is reached
// through a function and is cleared by hand.
class open_commands : public ::testing::Test {
protected:
    open_commands()
    {
        jup_test::test_log().clear();
        // `create_directory` makes one level at a time, so "left" has to stand before "left/sub"
        // in the list.
        for (const char* folder : {"left", "left/sub", "right", "a", "b", "c"})
            fs::create_directory(dir / folder);
        jup_test::write_file(dir / "left/doc.txt", "doc");
        jup_test::write_file(dir / "left/x.arc", "archive");
        jup_test::write_file(dir / "b/in_b.txt", "b");
        // The target is stored as written and is resolved from the folder that holds the link:
        // "../b" seen from "a" is the "b" beside it.
        fs::create_directory_symlink("../b", dir / "a/lnk");

        // The tree is complete before the panels are made, so their first listing already has the
        // files. The tests count on the left panel, made last, being the active one and do not
        // call `activate_view` for it.
        right = make_panel(wyn::location_right, 2, right_view, dir / "right");
        left = make_panel(wyn::location_left, 1, left_view, dir / "left");
    }

    // The panel receives the address of `view`, so the view must outlive it. `init` comes before
    // the path is set, so the view is attached when the first folder is shown. The null stands
    // where a search field could be passed.
    std::unique_ptr<wyn::wyn_context> make_panel(wyn::wyn_view_location side, unsigned id,
                                                 jup_test::cursor_view& view, const std::string& path)
    {
        auto panel = std::make_unique<wyn::wyn_context>(side, true, id);
        panel->init(&view, nullptr);
        panel->set_current_path(path, 0);
        return panel;
    }

    // Puts the cursor of `panel` on the row whose file name is `name`.
    static void focus(wyn::wyn_context& panel, jup_test::cursor_view& view, const std::string& name)
    {
        // File names are compared, not whole paths, so a caller can ask for ".." or "sub" without
        // knowing the folder the panel is in.
        for (int row = 0; row < panel.get_file_count(true); ++row) {
            std::string filename;
            wyn::path_api::split_path(panel.get_file(row)->path, nullptr, nullptr, nullptr,
                                      &filename);
            if (filename == name) {
                view.current = row;
                return;
            }
        }
        // `FAIL` returns only from this helper, which is why the helper must return void. The
        // calling test goes on with the cursor where it was.
        FAIL() << "no row " << name;
    }

    // The placeholder lets a comparison fail with readable text when there is no current entry,
    // instead of reading through a null pointer.
    static std::string focused(const wyn::wyn_context& panel)
    {
        const auto file = panel.get_current_file();
        return file ? file->path : "<none>";
    }

    // Lets the view members below get their bounds in their initialisers, before any panel is
    // attached to them.
    static jup_test::cursor_view with_bounds(wyn::wyn_rect bounds)
    {
        jup_test::cursor_view view;
        view.bounds = bounds;
        return view;
    }

    // With no context the tests expect the command to work on the active panel and its cursor. A
    // test passes its own context to open an object that it has built by hand.
    void run(wyn_action action, context_ptr context = {})
    {
        reg.processor.run_command(action, wyn::wyn_run_details{}, std::move(context));
    }

    // The order of the members matters, because they are destroyed from the last to the first: the
    // panels go before the views and the registry they use, and the temp folder goes last of all.
    jup_test::temp_dir dir;
    std::shared_ptr<archive_filesystem> local = std::make_shared<archive_filesystem>();
    jup_test::test_registry reg{local};
    jup_test::cursor_view left_view = with_bounds({100, 200, 500, 700});
    jup_test::cursor_view right_view = with_bounds({100, 200, 500, 700});
    std::unique_ptr<wyn::wyn_context> right;
    std::unique_ptr<wyn::wyn_context> left;
};

TEST_F(open_commands, entries_under_the_cursor_open_in_the_panel_or_with_the_desktop)
{
    // One command on one row of "left", with all that may change because of it. The texts are
    // plain pointers and never null, so testing the first character is enough to tell an empty
    // one.
    struct open_case {
        wyn_action action;
        const char* cursor;
        // Relative to the temp folder; empty: the panel stays in "left".
        const char* shown;
        // The cursor's entry afterwards, relative to the temp folder; empty: not checked.
        const char* focused;
        // Handed to the shell, relative to the temp folder; empty: nothing.
        const char* executed;
    };
    const open_case cases[] = {
        {wyn_action::open_object, "sub", "left/sub", "", ""},
        {wyn_action::open_object, "doc.txt", "", "", "left/doc.txt"},
        // Going deep into a plain folder hands it to the desktop.
        {wyn_action::open_deep, "sub", "", "", "left/sub"},
        {wyn_action::open_object, "..", "", "left", ""},
        {wyn_action::open_parent, "doc.txt", "", "left", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(wyn::print::print_action(c.action)) + " on " + c.cursor);
        // An earlier case may have moved the panel, so it is brought back before `focus` looks for
        // its row. Clearing `executed` lets the whole list be compared below instead of only its
        // last element.
        left->set_current_path(dir / "left", 0);
        reg.shell.executed.clear();
        focus(*left, left_view, c.cursor);

        run(c.action);

        // Three outcomes: a named folder is expected as it is; with none named but an entry to
        // check, the panel has gone up to the temp folder; otherwise it is still in "left". For
        // ".." `shown` is empty and `focused` is "left", so the temp folder is expected with the
        // cursor on the folder just left.
        const std::string expected_path =
            *c.shown ? dir / c.shown : (*c.focused ? dir.path() : dir / "left");
        EXPECT_EQ(left->get_current_path(), expected_path);
        if (*c.focused) {
            EXPECT_EQ(focused(*left), dir / c.focused);
        }
        const std::vector<std::string> executed =
            *c.executed ? std::vector<std::string>{dir / c.executed} : std::vector<std::string>{};
        EXPECT_EQ(reg.shell.executed, executed);
        // Whatever the left panel does, the other one must not follow.
        EXPECT_EQ(right->get_current_path(), dir / "right");
    }
    // Checked once after the loop, so a report made by any of the cases fails here.
    EXPECT_TRUE(reg.dialogs.reported.empty());
    // The panel stores the folder it entered as its path.
    EXPECT_EQ(reg.options.get_string("view1.path", ""), dir.path());
    // `/` binds tighter than `+`, so the full path is put together first and then set between the
    // quotes.
    EXPECT_TRUE(jup_test::test_log().contains("open_object: open directory, path = \"" +
                                              dir / "left/sub" + "\""));
}

TEST_F(open_commands, a_package_opens_with_the_desktop_unless_opened_deep)
{
    for (const wyn_action action : {wyn_action::open_object, wyn_action::open_deep}) {
        left->set_current_path(dir / "left", 0);
        reg.shell.executed.clear();
        auto context = reg.processor.make_command_context();
        // The flags are given by hand because "left/sub" is a plain folder on disk. Only the
        // object in the context says it is a package, so the command has to go by the object's
        // flags.
        context->object = std::make_shared<wyn::wyn_file>(
            local, dir / "left/sub", 0, wyn::c_not_a_date_time,
            wyn::file_flag_directory | wyn::file_flag_package, 0);

        run(action, context);

        // The reverse of a plain folder, which `open_object` enters and `open_deep` hands to the
        // desktop. Here `open_object` makes one shell call and leaves the panel alone, while
        // `open_deep` enters the folder and makes none.
        const bool deep = action == wyn_action::open_deep;
        EXPECT_EQ(left->get_current_path(), dir / (deep ? "left/sub" : "left"));
        EXPECT_EQ(reg.shell.executed.size(), deep ? 0u : 1u);
    }
}

TEST_F(open_commands, files_open_like_documents_and_are_never_run)
{
    // Would leave a marker if anything ran it.
    const std::string script = dir / "left/make_marker.sh";
    jup_test::write_file(script, "#!/bin/sh\ntouch '" + dir / "marker" + "'\n");
    // The execute bits are what makes this file a candidate for running. Without them the test
    // would prove nothing, hence the assert.
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    // The constructor listed "left" before the script was written; the folder has to be read again
    // for the script to get a row.
    left->set_current_path(dir / "left", 0);

    for (const char* name : {"make_marker.sh", "doc.txt"}) {
        focus(*left, left_view, name);
        run(wyn_action::open_object);
    }
    // Shows that the panel did know the script as executable. Otherwise the false flags below
    // could simply mean that nobody had noticed.
    focus(*left, left_view, "make_marker.sh");
    ASSERT_TRUE(left->get_current_file()->flags & wyn::file_flag_executable);

    EXPECT_EQ(reg.shell.executed, (std::vector<std::string>{script, dir / "left/doc.txt"}));
    // One flag for each of the two calls above: the script is passed on just as the text document
    // is, without a request to run it.
    EXPECT_EQ(reg.shell.executable_flags, (std::vector<bool>{false, false}));
    EXPECT_TRUE(reg.system.processes.empty());
    EXPECT_FALSE(fs::exists(dir / "marker"));
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(open_commands, a_file_the_desktop_cannot_open_is_reported)
{
    // Set before the command runs, so the fake shell refuses the first and only file handed to it.
    reg.shell.exec_fails = true;
    focus(*left, left_view, "doc.txt");

    run(wyn_action::open_object);

    ASSERT_EQ(reg.dialogs.reported.size(), 1u);
    // Only the path is looked for, which leaves the wording of the message free to change.
    EXPECT_NE(reg.dialogs.reported[0].find(dir / "left/doc.txt"), std::string::npos);
    EXPECT_EQ(left->get_current_path(), dir / "left");
}

TEST_F(open_commands, a_relative_link_leads_from_its_own_folder)
{
    // The link a/lnk -> ../b among the results of a search from the temp folder: ../b
    // from the panel's folder would be a folder beside the temp folder.
    left->set_current_path(dir.path(), 0);
    const auto link = local->create_file_by_path(dir / "a/lnk", wyn::throw_error_handler);
    // The link itself has to count as a folder; as a plain file it would take the document route
    // and the test would not reach the link's target.
    ASSERT_TRUE(link && (link->flags & wyn::file_flag_directory));
    left->append_files({link}, "", wyn::append_as_results);
    // The link is the only result appended, and the test takes row 0 to be it.
    left_view.current = 0;

    run(wyn_action::open_object);

    EXPECT_TRUE(reg.dialogs.reported.empty());
    // The panel ends up in the real folder "b", with neither the link's name nor ".." left in its
    // path.
    EXPECT_EQ(left->get_current_path(), dir / "b");
    EXPECT_TRUE(jup_test::test_log().contains("... reparse directory: \"" + dir / "a/lnk" +
                                              "\" -> \"" + dir / "b" + "\""));
}

TEST_F(open_commands, archives_open_as_folders_and_going_up_lands_on_the_archive_file)
{
    const std::string root = "arc:/" + dir / "left/x.arc";
    focus(*left, left_view, "x.arc");

    run(wyn_action::open_object);
    // These two are asserts because the next command opens whatever is under the cursor. The test
    // has not moved the cursor itself: entering the archive has to leave it on "inside.txt".
    ASSERT_EQ(left->get_current_path(), root);
    ASSERT_EQ(focused(*left), root + "/inside.txt");

    // A file inside opens through its file system's task, not the desktop.
    run(wyn_action::open_object);
    EXPECT_EQ(local->opened, std::vector<std::string>{root + "/inside.txt"});
    EXPECT_TRUE(reg.shell.executed.empty());

    // Opening the inner file left the panel at the archive's top, so one step up leaves the
    // archive. The way back leads to the local folder holding the archive file, not to a shortened
    // "arc:/" path.
    run(wyn_action::open_parent);
    EXPECT_EQ(left->get_current_path(), dir / "left");
    EXPECT_EQ(focused(*left), dir / "left/x.arc");
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(open_commands, the_other_panel_shows_what_is_under_the_cursor)
{
    // What the right panel should show for one row of the left. A folder shows itself and a file
    // shows the folder it lies in, so "doc.txt" leads to "left".
    struct target_case {
        wyn_action action;
        const char* cursor;
        // Relative to the temp folder; "=" for the archive's root.
        const char* right_shows;
    };
    const target_case cases[] = {
        {wyn_action::open_right, "sub", "left/sub"},
        {wyn_action::open_right, "doc.txt", "left"},
        {wyn_action::open_right, "..", ""},
        {wyn_action::open_right, "x.arc", "="},
        // The left panel is active: open_left has no other panel to change.
        {wyn_action::open_left, "sub", "right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(wyn::print::print_action(c.action)) + " on " + c.cursor);
        // Only the right panel is put back for each case. The left one is never reset, since no
        // case may move it.
        right->set_current_path(dir / "right", 0);
        focus(*left, left_view, c.cursor);
        // Taken before the command, because the cursor must still be on the same entry afterwards
        // even though the other panel has changed.
        const std::string cursor_before = focused(*left);

        run(c.action);

        // "=" is the archive's root, a name is a folder below the temp folder, and an empty text
        // is the temp folder itself, as for "..".
        const std::string expected = std::string(c.right_shows) == "="
                                         ? "arc:/" + dir / "left/x.arc"
                                         : (*c.right_shows ? dir / c.right_shows : dir.path());
        EXPECT_EQ(right->get_current_path(), expected);
        EXPECT_EQ(left->get_current_path(), dir / "left");
        EXPECT_EQ(focused(*left), cursor_before);
    }
    EXPECT_EQ(reg.processor.get_active_view(), left.get());
    EXPECT_TRUE(reg.dialogs.reported.empty());

    // From the right side, open_left changes the left panel.
    reg.processor.activate_view(right.get());
    // The last case left this panel in "right", whose parent is the temp folder. The left panel is
    // still in "left", so its change can be seen.
    focus(*right, right_view, "..");
    run(wyn_action::open_left);
    EXPECT_EQ(left->get_current_path(), dir.path());

    // The parent entry at the top of an archive stands for the folder that holds it.
    right->set_current_path("arc:/" + dir / "left/x.arc", 0);
    auto context = reg.processor.make_command_context();
    // The object's path is just "..", which names no folder by itself. The command has to work out
    // the target from where the right panel is, and the left panel, now in the temp folder, must
    // move to show it.
    context->object = std::make_shared<wyn::wyn_file>(
        local, "..", 0, wyn::c_not_a_date_time, wyn::file_flag_directory | wyn::file_flag_parent,
        0);
    run(wyn_action::open_left, context);
    EXPECT_EQ(left->get_current_path(), dir / "left");
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(open_commands, root_is_shown_and_read_again_when_already_there)
{
    run(wyn_action::open_root);
    ASSERT_EQ(left->get_current_path(), "/");

    // The path is "/" both before and after, so a growing number of view changes is the only sign
    // that the folder was read again.
    const auto changes = left_view.changes.size();
    run(wyn_action::open_root);
    EXPECT_EQ(left->get_current_path(), "/");
    EXPECT_GT(left_view.changes.size(), changes);
    EXPECT_TRUE(jup_test::test_log().contains("...success, root path = \"/\""));

    // Above the root there is nothing: the listing and the cursor stay.
    left_view.current = 2;
    // The count is taken afresh, since the second `open_root` has added to it. Row 2 is used
    // because a cursor thrown back to the start would then be noticed.
    const auto before_parent = left_view.changes.size();
    run(wyn_action::open_parent);
    EXPECT_EQ(left->get_current_path(), "/");
    EXPECT_EQ(left_view.changes.size(), before_parent);
    EXPECT_EQ(left_view.current, 2);
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(open_commands, visited_directories_offer_the_history_and_open_the_choice)
{
    reg.options.set_values("history.visited_dirs", {dir / "b", dir / "c"}, 30);
    wyn::command::wyn_visited_dirs_arg shown;
    reg.dialogs.controller.answer_dialog<wyn::command::wyn_visited_dirs_arg>(
        0, [&](wyn::command::wyn_visited_dirs_arg& arg) {
            // Copied before the choice is written, so `shown` keeps what the command offered. The
            // answer is set up ahead of `run`, and the variables it captures live until the test
            // ends.
            shown = arg;
            arg.current = dir / "c";
        });

    run(wyn_action::visited_dirs);

    // The menu starts from the folder the panel is in, although that folder is not part of the
    // stored history.
    EXPECT_EQ(shown.current, dir / "left");
    EXPECT_EQ(shown.dirs, (std::list<std::string>{dir / "b", dir / "c"}));
    // The menu is placed by the bounds of the active panel's view.
    EXPECT_EQ(shown.rect.left, left_view.bounds.left);
    EXPECT_EQ(shown.rect.top, left_view.bounds.top);
    EXPECT_EQ(left->get_current_path(), dir / "c");

    // Closing the menu without a choice changes nothing.
    reg.dialogs.controller.answer_dialog(1);
    run(wyn_action::visited_dirs);
    EXPECT_EQ(left->get_current_path(), dir / "c");
    EXPECT_TRUE(jup_test::test_log().contains("... canceled by user"));
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(open_commands, an_empty_history_offers_its_placeholder_which_opens_nothing)
{
    std::list<std::string> offered;
    reg.dialogs.controller.answer_dialog<wyn::command::wyn_visited_dirs_arg>(
        0, [&](wyn::command::wyn_visited_dirs_arg& arg) {
            offered = arg.dirs;
            // Accepts the first line, as a user could. `front` needs a list that is not empty, so
            // the placeholder has to be there for the choice to be made at all.
            arg.current = arg.dirs.front();
        });

    run(wyn_action::visited_dirs);

    // Exactly one line is offered, in the localised text. Choosing it is not an error either:
    // nothing is reported and the panel stays.
    EXPECT_EQ(offered, std::list<std::string>{reg.localize.load_string("IDS_NO_DIRECTORY")});
    EXPECT_EQ(left->get_current_path(), dir / "left");
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(open_commands, a_missing_directory_is_reported_and_the_panel_stays)
{
    focus(*left, left_view, "sub");
    // Removed after the cursor is placed, so the panel still shows a row for a folder that has
    // gone. `remove` is enough because "sub" is empty.
    fs::remove(dir / "left/sub");
    const auto changes = left_view.changes.size();

    run(wyn_action::open_object);

    ASSERT_EQ(reg.dialogs.reported.size(), 1u);
    EXPECT_EQ(reg.dialogs.calls(), std::vector<std::string>{"report_error"});
    EXPECT_EQ(left->get_current_path(), dir / "left");
    // An equal count means that the failed attempt did not redraw or empty the listing; the stale
    // row even keeps the cursor.
    EXPECT_EQ(left_view.changes.size(), changes);
    EXPECT_EQ(focused(*left), dir / "left/sub");
}

TEST_F(open_commands, without_a_panel_or_an_entry_the_commands_report_what_is_missing)
{
    // `text` is a part of the expected message, not the whole of it.
    struct missing_case {
        wyn_action action;
        const char* text;
    };
    const missing_case cases[] = {
        {wyn_action::open_object, "open/no active view"},
        {wyn_action::open_root, "open/no active view"},
        {wyn_action::visited_dirs, "visited dirs/no active view"},
    };
    // Destroying both panels leaves the processor without an active view, which is the state the
    // three commands are tried in.
    left.reset();
    right.reset();
    for (const auto& c : cases)
        run(c.action);
    // The commands ran in the order of the table, so report number i belongs to case i. The size
    // is asserted first to keep the indexing within range.
    ASSERT_EQ(reg.dialogs.reported.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NE(reg.dialogs.reported[i].find(cases[i].text), std::string::npos);

    // A panel with nothing under the cursor has nothing to open.
    left = make_panel(wyn::location_left, 1, left_view, dir / "left");
    // Appending an empty set of results leaves no entries to open, and -1 puts the cursor on no
    // row. The panel still has "left" as its path, which is what `open_parent` goes by further
    // down.
    left->append_files({}, "", wyn::append_as_results);
    left_view.current = -1;
    run(wyn_action::open_object);
    ASSERT_EQ(reg.dialogs.reported.size(), std::size(cases) + 1);
    EXPECT_NE(reg.dialogs.reported.back().find("open/no file is selected"), std::string::npos);
    // Going up needs no entry under the cursor.
    run(wyn_action::open_parent);
    // The count is the same as before the command, so going up added no report.
    EXPECT_EQ(reg.dialogs.reported.size(), std::size(cases) + 1);
    EXPECT_EQ(left->get_current_path(), dir.path());
}

}  // namespace

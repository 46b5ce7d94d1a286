// Panel input over a real folder: the panel's keys and marks, clicks, select all and invert,
// in-place rename, drops, drags and what a cut or copy takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/commands/wyn_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using rows = std::set<int>;
using strings = std::list<std::string>;
using context_ptr = std::shared_ptr<wyn::command::wyn_command_context>;

// Feeds keys, clicks, drops, drags and renames to a panel showing a real temporary folder, and
// checks marks, cursor and started commands. The view below holds the cursor row that the panel
// reads and moves, while the marks live in the panel. Copy, move and open commands are replaced by
// ones that do nothing, and their action, details and context are kept in runs. The files
// therefore stay in place and one table of cases can reuse the same rows, provided each case first
// sets the cursor and marks it needs and clears old records.
class input_view : public wyn::wyn_view_ctrl {
public:
    // The panel names the row the cursor should take after new content, and the fake simply obeys,
    // so loading a folder also moves the cursor.
    void fire_content_changed(wyn::wyn_content_change_type, int row) override { current = row; }
    void fire_row_changed(int) override {}
    int get_current_row() override { return current; }
    void set_current_row(int row) override { current = row; }
    void set_focus() override {}
    void set_brief_mode(bool value) override { brief = value; }
    bool is_brief_mode() override { return brief; }
    int get_brief_page() override { return page; }
    void get_bounds(wyn::wyn_rect&) override {}
    void inplace_rename(int row) override { renamed.push_back(row); }

    // No cursor row until the panel or a test sets one.
    int current = -1;
    bool brief = false;
    // Rows that Left and Right jump in brief mode: from row 1 to row 4.
    int page = 3;
    std::vector<int> renamed;
};

// Files of this file system are copied only through it: drags of them are promises.
class promising_filesystem : public wyn::posix::wyn_posix_filesystem {
public:
    // Returns this flag alone, in place of whatever the base class reports.
    std::uint32_t get_flags() const override { return wyn::filesystem_flag_promised_drag; }
};

// The context is shared, so it can still be examined after the command that received it is gone.
struct run_record {
    wyn::wyn_action action;
    wyn::wyn_run_details details;
    context_ptr context;
};

// The panel is declared after the registry, the view and the folder it uses, so it is destroyed
// before them.
class context_input_test : public ::testing::Test {
protected:
    // The panel shows "..", then the folder "sub", then the files a.txt to e.txt: rows 0-6.
    context_input_test()
    {
        jup_test::test_log();
        fs::create_directory(dir / "panel");
        fs::create_directory(dir / "panel/sub");
        // Lies beside the panel's folder and supplies files to drop from outside. Its file "y" has
        // no extension, which the promised drag needs.
        fs::create_directory(dir / "other");
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            jup_test::write_file(dir / ("panel/" + std::string(name)), name);
        for (const char* name : {"x.txt", "y"})
            jup_test::write_file(dir / ("other/" + std::string(name)), name);
        // One factory serves all three actions, so the record keeps the action it was called with.
        for (auto action : {wyn::wyn_action::copy_files, wyn::wyn_action::move_files,
                            wyn::wyn_action::open_object}) {
            reg.processor.set_command_factory(action, [this](context_ptr context,
                                                             wyn::wyn_action a,
                                                             const wyn::wyn_run_details& d) {
                // Copies the context pointer before the next line moves it away.
                runs.push_back({a, d, context});
                return std::make_shared<noop_command>(std::move(context), a);
            });
        }
        reg.processor.init();
        panel = make_panel(dir / "panel");
    }

    struct noop_command : wyn::command::wyn_command {
        using wyn_command::wyn_command;
        void invoke() override {}
    };

    // Every panel made here gets the id 7 and shares the one view, so a second panel can move the
    // cursor of the first. The tests that need an inactive panel make it last.
    std::unique_ptr<wyn::wyn_context> make_panel(const std::string& path, bool active = true)
    {
        auto p = std::make_unique<wyn::wyn_context>(wyn::location_left, active, 7);
        p->init(&view, nullptr);
        p->set_current_path(path, 0);
        return p;
    }

    // Row 0 is looked at too, so a mark on the parent entry would show up in the result.
    rows selected() const
    {
        rows out;
        for (int row = 0; row < panel->get_file_count(true); ++row)
            if (panel->get_file_selected(row))
                out.insert(row);
        return out;
    }

    // Clears first, so marks left by the previous case do not leak into the next one.
    void select(const rows& marked)
    {
        panel->clear_selection();
        for (int row : marked)
            panel->set_file_selected(row, true);
    }

    std::string row_path(int row) const { return panel->get_file(row)->path; }

    // Keeps the order of the files, so comparisons check the order as well as the names.
    static strings paths_of(const wyn::wyn_file_list& files)
    {
        strings out;
        for (const auto& file : files)
            out.push_back(file->path);
        return out;
    }

    jup_test::temp_dir dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    input_view view;
    std::unique_ptr<wyn::wyn_context> panel;
    std::vector<run_record> runs;
};

// The row numbers in all the tables rest on this layout: "sub" is row 1, a.txt row 2, b.txt row 3,
// e.txt row 6. The assertion on the count stops the test before it would ask for a row that does
// not exist.
TEST_F(context_input_test, layout_of_the_test_folder)
{
    ASSERT_EQ(panel->get_file_count(true), 7);
    EXPECT_EQ(row_path(1), dir / "panel/sub");
    EXPECT_EQ(row_path(6), dir / "panel/e.txt");
}

TEST_F(context_input_test, panel_keys_move_the_cursor_and_mark)
{
    struct key_case {
        const char* name;
        // Key in the low 16 bits, modifiers above them: 0x12F700 is 0x100000 (Command) plus
        // 0x20000 (Shift) plus 0xF700 (Up).
        std::uint32_t key;
        int scheme;
        bool brief;
        int cursor;
        rows before;
        // False hands the key on to the next handler. It does not mean that nothing happened:
        // Space marks the row and still reports false.
        bool used;
        int cursor_after;
        rows after;
        std::vector<int> renamed;
    };
    // With Shift, the state of the cursor row decides for the whole range. From row 5 with marks
    // {3, 5, 6}, Shift+Control+Home finds row 5 marked and so unmarks rows 5 to 1, leaving {6}.
    // The row landed on keeps its state: Shift+Right from 1 goes to 1 + 3 = 4 and marks 1 to 3.
    // When the jump is cut short at the end, 5 + 3 becoming 6, the last row is marked as well.
    // Star and plus change nothing on the last row, where the cursor cannot move on.
    const key_case cases[] = {
        {"Space marks, key goes on", 0x20, 1, false, 2, {}, false, 2, {2}, {}},
        {"Space unmarks", 0x20, 1, false, 2, {2, 4}, false, 2, {4}, {}},
        {"Space under scheme 2", 0x20, 2, false, 2, {}, false, 2, {}, {}},
        {"Shift+Up", 0x2F700, 1, false, 3, {}, true, 2, {3}, {}},
        {"Shift+Up on row 0", 0x2F700, 1, false, 0, {}, false, 0, {}, {}},
        {"Shift+Down", 0x2F701, 1, false, 3, {3}, true, 4, {}, {}},
        {"Shift+Down on the last row", 0x2F701, 1, false, 6, {}, true, 6, {6}, {}},
        {"Shift+Command+Up", 0x12F700, 1, false, 5, {}, true, 0, {1, 2, 3, 4, 5}, {}},
        {"Shift+Control+Home unmarks", 0x6F729, 1, false, 5, {3, 5, 6}, true, 0, {6}, {}},
        {"Shift+Control+End", 0x6F72B, 1, false, 2, {}, true, 6, {2, 3, 4, 5, 6}, {}},
        {"Shift+Command+Down", 0x12F701, 1, false, 4, {}, true, 6, {4, 5, 6}, {}},
        {"Shift+Right in brief mode", 0x2F703, 1, true, 1, {}, true, 4, {1, 2, 3}, {}},
        {"Shift+Right near the end", 0x2F703, 1, true, 5, {}, true, 6, {5, 6}, {}},
        {"Shift+Right in full mode", 0x2F703, 1, false, 1, {}, false, 1, {}, {}},
        {"Shift+Left in brief mode", 0x2F702, 1, true, 5, {}, true, 2, {3, 4, 5}, {}},
        {"Shift+Left on row 0", 0x2F702, 1, true, 0, {}, true, 0, {}, {}},
        {"Shift+Left in full mode", 0x2F702, 1, false, 5, {}, false, 5, {}, {}},
        {"star flips", 0x2A, 1, false, 2, {2}, true, 3, {}, {}},
        {"star on the last row", 0x2A, 1, false, 6, {}, false, 6, {}, {}},
        {"plus", 0x2B, 1, false, 2, {2}, true, 3, {2}, {}},
        {"plus on the last row", 0x2B, 1, false, 6, {}, false, 6, {}, {}},
        {"minus", 0x2D, 1, false, 2, {2, 3}, true, 3, {3}, {}},
        {"Left in full mode", 0xF702, 1, false, 4, {}, true, 0, {}, {}},
        {"Right in full mode", 0xF703, 1, false, 1, {}, true, 6, {}, {}},
        {"Left in brief mode", 0xF702, 1, true, 5, {}, true, 2, {}, {}},
        {"Right in brief mode", 0xF703, 1, true, 5, {}, true, 6, {}, {}},
        {"Shift+F6 renames", 0x2F709, 1, false, 3, {}, true, 3, {}, {3}},
        {"Shift+F6 under scheme 2", 0x2F709, 2, false, 3, {}, false, 3, {}, {}},
        {"Return renames under scheme 2", 0x0D, 2, false, 3, {}, true, 3, {}, {3}},
        {"Return under scheme 1", 0x0D, 1, false, 3, {}, false, 3, {}, {}},
        {"other key", 'x', 1, false, 3, {}, false, 3, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The scheme belongs to the shared keyboard manager and stays set, so each case sets its
        // own.
        reg.keyboard_manager.set_scheme(static_cast<wyn::wyn_keyboard_scheme>(c.scheme));
        view.brief = c.brief;
        view.current = c.cursor;
        view.renamed.clear();
        select(c.before);
        EXPECT_EQ(panel->process_view_key(c.key), c.used);
        EXPECT_EQ(view.current, c.cursor_after);
        EXPECT_EQ(selected(), c.after);
        EXPECT_EQ(view.renamed, c.renamed);
    }
}

// Follows one key through on_key_pressed: the panel's own keys first, then the keyboard manager,
// then the command line. The last result is false only if all three decline. An inactive panel
// refuses even the letter that the active one just passed on.
TEST_F(context_input_test, unused_keys_go_to_the_keyboard_manager_then_the_command_line)
{
    reg.keyboard_manager.set_scheme(wyn::keyboard_scheme_1);
    view.current = 3;
    // Return: not the panel's under scheme 1; the keyboard manager opens.
    EXPECT_TRUE(panel->on_key_pressed(0x0D));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].action, wyn::wyn_action::open_object);
    // A letter: nobody else's; the command line takes it (and has no field to show it in).
    EXPECT_TRUE(panel->on_key_pressed('q'));
    // '+' on the last row: nobody uses it.
    view.current = 6;
    EXPECT_FALSE(panel->on_key_pressed('+'));

    auto other = make_panel(dir / "other", false);
    EXPECT_FALSE(other->on_key_pressed('q'));
}

// process_row_click changes marks only and is told the cursor row, so view.current plays no part
// here.
TEST_F(context_input_test, clicks_mark_with_shift_or_command_and_keep_a_marked_drag)
{
    struct click_case {
        const char* name;
        int row;
        int cursor;
        std::uint32_t modifiers;
        rows before;
        rows after;
    };
    // Shift adds the range between cursor and clicked row to the existing marks: rows 2 to 5 join
    // the marked 6. Command flips the clicked row alone. A plain click on an unmarked row drops
    // all marks without marking that row; on a marked row it keeps them, since the click may be
    // the start of a drag of all marked files.
    const click_case cases[] = {
        {"Shift below the cursor", 6, 2, 0x20000, {}, {2, 3, 4, 5, 6}},
        {"Shift above the cursor", 2, 5, 0x20000, {6}, {2, 3, 4, 5, 6}},
        {"Shift up to the parent entry", 0, 2, 0x20000, {}, {1, 2}},
        {"Command marks", 3, 2, 0x100000, {}, {3}},
        {"Command unmarks", 3, 2, 0x100000, {3, 4}, {4}},
        {"plain on an unmarked row", 5, 2, 0, {2, 3}, {}},
        {"plain on a marked row", 3, 2, 0, {2, 3}, {2, 3}},
        {"plain without marks", 3, 2, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.before);
        EXPECT_TRUE(panel->process_row_click(c.row, c.cursor, c.modifiers));
        EXPECT_EQ(selected(), c.after);
    }
}

TEST_F(context_input_test, parent_entry_is_never_marked)
{
    panel->change_selection(wyn::select_mode_all);
    EXPECT_EQ(selected(), (rows{1, 2, 3, 4, 5, 6}));
    select({2, 3});
    // Of rows 1 to 6 with 2 and 3 marked, 1, 4, 5 and 6 remain; row 0 is not turned on by the
    // inversion.
    panel->change_selection(wyn::select_mode_invert);
    EXPECT_EQ(selected(), (rows{1, 4, 5, 6}));
    panel->change_selection(wyn::select_mode_none);
    EXPECT_EQ(selected(), rows{});

    wyn::wyn_file_list files;
    view.current = 0;
    // Without marks the cursor file is taken instead, and the parent entry does not count as one.
    // On row 4 the call also marks the file it returns.
    panel->get_selected_files(files, true);
    EXPECT_TRUE(files.empty());
    view.current = 4;
    panel->get_selected_files(files, true);
    EXPECT_EQ(paths_of(files), strings{dir / "panel/c.txt"});
    EXPECT_EQ(selected(), rows{4});
}

TEST_F(context_input_test, in_place_rename_runs_a_move_within_the_folder)
{
    view.current = 3;
    // The new name travels as the target directory, relative to current_directory, so the move
    // command needs no field of its own for it. Dialogs are off because the name was already typed
    // in the panel.
    panel->complete_inplace_rename("renamed.txt");
    ASSERT_EQ(runs.size(), 1u);
    const run_record& run = runs[0];
    EXPECT_EQ(run.action, wyn::wyn_action::move_files);
    EXPECT_TRUE(run.details.no_dialog);
    EXPECT_EQ(run.context->current_directory, dir / "panel");
    EXPECT_EQ(paths_of(run.context->files), strings{dir / "panel/b.txt"});
    EXPECT_EQ(run.context->target_directory, "renamed.txt");
    EXPECT_EQ(run.context->source_filesystem, panel->get_filesystem());
    EXPECT_EQ(run.context->active_view, panel.get());
    EXPECT_EQ(run.context->target_view, panel.get());
    EXPECT_EQ(run.context->view_id, 7u);
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(context_input_test, in_place_rename_that_changes_nothing_or_leaves_the_folder)
{
    struct rename_case {
        int cursor;
        std::string name;
        bool reported;
    };
    // An unchanged or empty name, the parent entry and a missing cursor file end quietly. A name
    // with a slash, or "." and "..", would be read as a path by the move and take the file
    // elsewhere, so these are reported.
    const rename_case cases[] = {
        {3, "b.txt", false},  // unchanged
        {3, "", false},
        {0, "up", false},     // the parent entry
        {-1, "x", false},     // no cursor file
        {3, "a/b", true},
        {3, "../b.txt", true},
        {3, "/tmp/b.txt", true},
        {3, "..", true},
        {3, ".", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reg.dialogs.reported.clear();
        view.current = c.cursor;
        panel->complete_inplace_rename(c.name);
        // runs is not cleared between cases, so a command started by any of them fails this check.
        EXPECT_TRUE(runs.empty());
        EXPECT_EQ(reg.dialogs.reported.size(), c.reported ? 1u : 0u);
        // Looks for one word only, so the rest of the message can be reworded.
        if (c.reported)
            EXPECT_NE(reg.dialogs.reported[0].find("cannot"), std::string::npos);
    }
    // Emptied first, so the line found below must come from this cancel.
    jup_test::test_log().clear();
    panel->cancel_inplace_rename();
    EXPECT_TRUE(jup_test::test_log().contains("inplace edit: canceled"));
    EXPECT_TRUE(runs.empty());
}

TEST_F(context_input_test, drops_pick_the_target_from_the_row)
{
    const strings dropped = {dir / "other/x.txt", dir / "other/y"};
    struct drop_case {
        const char* name;
        int row;
        bool move;
        wyn::wyn_action action;
        std::string target;
    };
    // Row 0 stands for the parent folder, which is dir itself. A file cannot hold other files, so
    // a drop on its row goes to the panel's folder, like a drop below the rows.
    const drop_case cases[] = {
        {"onto a directory row", 1, false, wyn::wyn_action::copy_files, dir / "panel/sub"},
        {"onto the parent row", 0, false, wyn::wyn_action::copy_files, dir.path()},
        {"onto a file row", 4, false, wyn::wyn_action::copy_files, dir / "panel"},
        {"below the rows", -1, true, wyn::wyn_action::move_files, dir / "panel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runs.clear();
        // The last argument asks for the answer only, as needed while the mouse still hovers: the
        // drop is accepted but no command may start. The second call, with false, does the work.
        EXPECT_TRUE(panel->on_drop_files(dropped, c.row, c.move, true));
        EXPECT_TRUE(runs.empty());
        EXPECT_TRUE(panel->on_drop_files(dropped, c.row, c.move, false));
        ASSERT_EQ(runs.size(), 1u);
        const run_record& run = runs[0];
        EXPECT_EQ(run.action, c.action);
        EXPECT_TRUE(run.details.no_dialog);
        EXPECT_EQ(run.context->target_directory, c.target);
        // The folder the files come from, taken from the dropped paths and not from the panel that
        // receives them.
        EXPECT_EQ(run.context->current_directory, dir / "other");
        EXPECT_EQ(paths_of(run.context->files), dropped);
        EXPECT_EQ(run.context->target_view, panel.get());
        EXPECT_EQ(run.context->active_view, nullptr);
        EXPECT_NE(run.context->source_filesystem, nullptr);
    }
}

TEST_F(context_input_test, drops_that_would_do_nothing_or_harm_are_refused)
{
    // Missing files are skipped; with none left nothing runs.
    EXPECT_TRUE(panel->on_drop_files(strings{dir / "gone", dir / "other/x.txt"}, -1, false,
                                     false));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(paths_of(runs[0].context->files), strings{dir / "other/x.txt"});
    runs.clear();

    struct refused_case {
        const char* name;
        strings paths;
        std::string target;
    };
    // Dropping a file where it already lies would do nothing, and a trailing slash must not hide
    // that. A folder put into itself or below itself would have to contain itself.
    const refused_case cases[] = {
        {"nothing", {}, dir / "panel"},
        {"only missing files", {dir / "gone"}, dir / "panel"},
        {"into their own folder", {dir / "panel/a.txt"}, dir / "panel"},
        {"into their own folder, spelled with a slash", {dir / "panel/a.txt"}, dir / "panel/"},
        {"a folder into itself", {dir / "panel/sub"}, dir / "panel/sub"},
        {"a folder into its own subfolder", {dir / "panel"}, dir / "panel/sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This overload takes the target folder itself instead of a row. Both the question and the
        // real drop have to say no, otherwise the pointer would promise something the drop does
        // not do.
        EXPECT_FALSE(panel->on_drop_files(c.paths, c.target, false, true));
        EXPECT_FALSE(panel->on_drop_files(c.paths, c.target, false, false));
    }
    EXPECT_TRUE(runs.empty());
    // A sibling whose name starts like the folder is no subfolder.
    fs::create_directory(dir / "panel/sub2");
    EXPECT_TRUE(panel->on_drop_files(strings{dir / "panel/sub"}, dir / "panel/sub2", false, true));

    // These files could go into this folder; the panel refuses because it is not active.
    auto inactive = make_panel(dir / "other", false);
    EXPECT_FALSE(inactive->on_drop_files(strings{dir / "panel/a.txt"}, -1, false, true));
}

TEST_F(context_input_test, drags_carry_the_marked_files_or_the_cursor_file)
{
    wyn::wyn_drag_contents drag;
    view.current = 0;
    EXPECT_FALSE(panel->get_drag_contents(drag));

    view.current = 3;
    ASSERT_TRUE(panel->get_drag_contents(drag));
    EXPECT_EQ(drag.paths, strings{dir / "panel/b.txt"});
    EXPECT_FALSE(drag.promise);
    // Dragging the cursor file marks it as well.
    EXPECT_EQ(selected(), rows{3});

    // The cursor is still on row 3, but once there are marks only they count. The same drag object
    // is filled again and must not keep b.txt from the call before.
    select({1, 5});
    ASSERT_TRUE(panel->get_drag_contents(drag));
    EXPECT_EQ(drag.paths, (strings{dir / "panel/sub", dir / "panel/d.txt"}));
}

TEST_F(context_input_test, drags_of_promised_files_name_their_extensions_and_copy_on_demand)
{
    auto promising = std::make_shared<promising_filesystem>();
    wyn::wyn_file_list listing;
    for (const std::string name : {"x.txt", "y"})
        listing.push_back(std::make_shared<wyn::wyn_file>(promising, dir / ("other/" + name), 1,
                                                          wyn::c_not_a_date_time, 0, 0));
    // The listing is handed over directly, so that its files belong to the promising file system
    // and not to the one the registry was built with.
    panel->set_content(promising, listing, "", false);
    panel->change_selection(wyn::select_mode_all);

    wyn::wyn_drag_contents drag;
    ASSERT_TRUE(panel->get_drag_contents(drag));
    EXPECT_TRUE(drag.promise);
    // Extensions come without the dot, each once; "y" has none and gives an empty string.
    EXPECT_EQ(drag.extensions, (std::set<std::string>{"", "txt"}));

    // The target folder becomes known only at the drop. The answer is the bare file names, while
    // the copy into that folder is started as an ordinary command.
    EXPECT_EQ(panel->drop_promised_files(dir / "panel"), (strings{"x.txt", "y"}));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].action, wyn::wyn_action::copy_files);
    EXPECT_EQ(runs[0].context->target_directory, dir / "panel");
}

// Unlike get_selected_files and a drag, which mark the cursor file they take, this leaves the
// marks untouched. With marks on rows 2 and 6 the cursor file on row 4 is left out.
TEST_F(context_input_test, clipboard_takes_the_marks_else_the_cursor_file_unmarked)
{
    wyn::wyn_file_list files;
    view.current = 0;
    panel->get_clipboard_files(files);
    EXPECT_TRUE(files.empty());

    view.current = 4;
    panel->get_clipboard_files(files);
    EXPECT_EQ(paths_of(files), strings{dir / "panel/c.txt"});
    EXPECT_EQ(selected(), rows{});

    files.clear();
    select({2, 6});
    panel->get_clipboard_files(files);
    EXPECT_EQ(paths_of(files), (strings{dir / "panel/a.txt", dir / "panel/e.txt"}));
}

}  // namespace

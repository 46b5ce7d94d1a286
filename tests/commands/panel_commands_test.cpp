// Selection, group selection, comparing the panels, the options and about actions, quick
// search and sorting, run through the processor over real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/commands/wyn_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/test_support.h"
#include "wyn_path_api.h"

namespace {

namespace fs = std::filesystem;
using wyn::wyn_action;
using select_arg = wyn::command::wyn_select_arg;

// Stands in for the search field without any window: it keeps the last text it was given and
// counts the requests for focus, so both can be read back directly.
class fake_searcher : public wyn::wyn_search_ctrl {
public:
    explicit fake_searcher(wyn::wyn_service* registry) : wyn::wyn_search_ctrl(registry) {}
    void set_text(const std::string& value) override { text = value; }
    void set_focus() override { ++focused; }

    std::string text;
    int focused = 0;
};

// Each file holds its own name, so files of the same name in two folders also have the same size:
// "same" is 4 bytes in both. Only their times can then tell them apart. Missing parent folders are
// made too.
void make_files(const std::string& dir, const std::vector<std::string>& names)
{
    fs::create_directories(dir);
    for (const auto& name : names) jup_test::write_file(dir + "/" + name, name);
}

// The clock is read on each call, so two files given the same age still differ by the moment
// between the calls. The ages used, 500 and 900, lie much further apart than that.
void set_age(const std::string& path, int seconds_ago)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

// Gives bare names in a set, so the sorting of the panel does not matter to the comparison.
std::set<std::string> selected_names(const wyn::wyn_context& view)
{
    std::set<std::string> names;
    for (int row = 0; row < view.get_file_count(true); ++row) {
        const auto file = view.get_file(row);
        if (file && view.is_file_selected(file)) {
            std::string name;
            wyn::path_api::split_path(file->path, nullptr, nullptr, nullptr, &name);
            names.insert(name);
        }
    }
    return names;
}

// Everything the panel lists, selected or not. The parent entry counts as well, so callers that
// don't want it have to erase "..".
std::set<std::string> shown_names(const wyn::wyn_context& view)
{
    std::set<std::string> names;
    for (int row = 0; row < view.get_file_count(true); ++row) {
        std::string name;
        wyn::path_api::split_path(view.get_file(row)->path, nullptr, nullptr, nullptr, &name);
        names.insert(name);
    }
    return names;
}

// One registry with two panels, the left one active. Fixtures that need other folders derive from
// it and replace `SetUp` completely, so they get the members but none of the files made here.
class panel_commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        jup_test::test_log().clear();
        // The names are picked for the mask tests: two have no dot, two extensions are in
        // capitals, and one file has a double extension.
        make_files(dir / "left", {"report.pdf", "notes.txt", "README", "photo_old", "a.tar.gz",
                                  "b.TMP", "c.tmp", "guide.PDF"});
        fs::create_directories(dir / "right");
        left.init(&left_view, &left_searcher);
        left.set_current_path(dir / "left", 0);
        right.init(&right_view, nullptr);
        right.set_current_path(dir / "right", 0);
        // The right panel was set up last, so the left one is made active explicitly. Commands run
        // without a context then act on it.
        reg.processor.activate_view(&left);
    }

    // `key` matters to the typed search commands; the others are run with 0.
    void run(wyn_action action, std::uint32_t key = 0)
    {
        reg.processor.run_command(action, {key, false}, {});
    }
    // Compares whole paths, built as the "left" folder plus the name. When no row matches, the
    // cursor simply stays where it was and nothing fails.
    void focus(const std::string& name)
    {
        for (int row = 0; row < left.get_file_count(true); ++row)
            if (left.get_file(row)->path == dir / "left/" + name) left_view.current = row;
    }
    // Runs group select answering with `mask` and `select`; returns the proposed mask.
    std::string group_select(const std::string& mask, bool select)
    {
        // Remains if no dialog is shown. An empty text would not do, because that is a proposal
        // the command can really make.
        std::string proposed = "(not asked)";
        reg.dialogs.controller.answer_dialog<select_arg>(0, [&](select_arg& arg) {
            // The proposal is read before the mask is overwritten with the answer. The captured
            // locals are still alive, since the command runs before this function returns.
            proposed = arg.mask;
            arg.mask = mask;
            arg.select = select;
        });
        run(wyn_action::select_group);
        return proposed;
    }

    // Members are destroyed from the last to the first, so both panels go before the searcher, the
    // views and the registry they point to, and the temp folder goes last.
    jup_test::temp_dir dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    jup_test::cursor_view right_view;
    jup_test::cursor_view left_view;
    fake_searcher left_searcher{&reg.registry};
    wyn::wyn_context right{wyn::location_right, true, 1024};
    wyn::wyn_context left{wyn::location_left, true, 1020};
};

TEST_F(panel_commands, select_modes_mark_all_invert_and_clear)
{
    const std::set<std::string> all = {"report.pdf", "notes.txt", "README", "photo_old",
                                       "a.tar.gz",   "b.TMP",     "c.tmp",  "guide.PDF"};
    run(wyn_action::select_all);
    // `all` has no "..": selecting everything must leave out the parent entry.
    EXPECT_EQ(selected_names(left), all);
    run(wyn_action::select_single);
    EXPECT_TRUE(selected_names(left).empty());

    left.set_file_selected(1, true);
    const auto before = selected_names(left);
    run(wyn_action::select_invert);
    // With one of the eight files marked, inverting leaves seven. The parent entry is not counted,
    // and a second inversion must bring back the first state exactly.
    EXPECT_EQ(selected_names(left).size(), all.size() - before.size());
    run(wyn_action::select_invert);
    EXPECT_EQ(selected_names(left), before);
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(panel_commands, group_select_proposes_the_cursor_extension)
{
    // The proposal is the extension of the entry under the cursor, or "*.*" for a name without
    // one, such as "README". The answer "*.none" fits no file, so no round selects anything.
    const struct {
        std::string focused;
        std::string proposed;
    } cases[] = {{"report.pdf", "*.pdf"}, {"README", "*.*"}, {"..", "*.*"}};
    for (const auto& c : cases) {
        focus(c.focused);
        EXPECT_EQ(group_select("*.none", true), c.proposed) << c.focused;
    }
    // With no row under the cursor there is no extension to offer, and the proposed mask is empty.
    left_view.current = -1;
    EXPECT_EQ(group_select("*.none", true), "");
}

TEST_F(panel_commands, group_select_matches_masks_as_globs_ignoring_case)
{
    // Case is ignored, so "*.pdf" takes "guide.PDF" too, and "?" stands for exactly one character.
    // In the last row "README" has the letter e but no dot, and "b.TMP" has a dot but no e, so
    // neither is selected.
    const struct {
        std::string mask;
        std::set<std::string> selected;
    } cases[] = {
        {"*.pdf", {"report.pdf", "guide.PDF"}},
        {"*.*",
         {"report.pdf", "notes.txt", "README", "photo_old", "a.tar.gz", "b.TMP", "c.tmp",
          "guide.PDF"}},
        {"*old", {"photo_old"}},
        {"*.tar.gz", {"a.tar.gz"}},
        {"?.tmp", {"b.TMP", "c.tmp"}},
        // Only "*.*" itself stands for every name; this one needs a dot.
        {"*e*.*", {"report.pdf", "notes.txt", "guide.PDF"}},
    };
    for (const auto& c : cases) {
        // Group select adds to what is already marked, so the selection is cleared first;
        // otherwise the files of the previous mask would still be counted.
        run(wyn_action::select_single);
        group_select(c.mask, true);
        EXPECT_EQ(selected_names(left), c.selected) << c.mask;
    }
    EXPECT_TRUE(jup_test::test_log().contains("group selection: select files by mask: \"*old\""));
}

TEST_F(panel_commands, group_deselect_leaves_other_entries_as_they_were)
{
    run(wyn_action::select_all);
    group_select("*.tmp", false);
    // From all eight files the mask takes away "b.TMP" and "c.tmp", and the other six stay marked.
    // Starting from a full selection shows that files outside the mask are not touched.
    EXPECT_EQ(selected_names(left), (std::set<std::string>{"report.pdf", "notes.txt", "README",
                                                           "photo_old", "a.tar.gz", "guide.PDF"}));
    EXPECT_TRUE(
        jup_test::test_log().contains("group selection: deselect files by mask: \"*.tmp\""));

    const auto before = selected_names(left);
    // Answer 1 cancels the dialog. The six marked files must come through unchanged.
    reg.dialogs.controller.answer_dialog(1);
    run(wyn_action::select_group);
    EXPECT_EQ(selected_names(left), before);
    EXPECT_TRUE(jup_test::test_log().contains("group selection is cancelled"));
}

// Two folders with three names in common and one more on each side.
class compare_panels : public panel_commands {
protected:
    void SetUp() override
    {
        jup_test::test_log().clear();
        make_files(dir / "l", {"same", "newer_left", "newer_right", "only_left"});
        make_files(dir / "r", {"same", "newer_left", "newer_right", "only_right"});
        // The common names start with the same age on both sides. The two calls after the loop
        // then make one copy older: "newer_left" is 500 seconds old on the left and 900 on the
        // right. They have to follow the loop, which would otherwise set the age back to 500.
        for (const auto& name : {"same", "newer_left", "newer_right"}) {
            set_age(dir / "l/" + name, 500);
            set_age(dir / "r/" + name, 500);
        }
        set_age(dir / "r/newer_left", 900);
        set_age(dir / "l/newer_right", 900);
        left.init(&left_view, nullptr);
        // The folders are read only after the ages are set, so the listings hold the final times.
        left.set_current_path(dir / "l", 0);
        right.init(&right_view, nullptr);
        right.set_current_path(dir / "r", 0);
        reg.processor.activate_view(&left);
    }
};

TEST_F(compare_panels, newer_and_lone_names_are_selected_on_their_side)
{
    run(wyn_action::compare_dirs);
    // A name is marked where its newer copy is, or where it exists alone. "same" is marked on
    // neither side, and the older copies stay unmarked too.
    EXPECT_EQ(selected_names(left), (std::set<std::string>{"newer_left", "only_left"}));
    EXPECT_EQ(selected_names(right), (std::set<std::string>{"newer_right", "only_right"}));
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(compare_panels, hide_same_narrows_both_panels_to_the_differences)
{
    run(wyn_action::compare_dirs_hide_same);
    // The parent entries share their times only by chance; leave them out of the check.
    auto left_shown = shown_names(left);
    auto right_shown = shown_names(right);
    left_shown.erase("..");
    right_shown.erase("..");
    // Differing is enough to stay visible: both copies of "newer_left" and "newer_right" remain,
    // even on the side where they are older and not selected. Only "same" disappears.
    EXPECT_EQ(left_shown, (std::set<std::string>{"newer_left", "newer_right", "only_left"}));
    EXPECT_EQ(right_shown, (std::set<std::string>{"newer_left", "newer_right", "only_right"}));
}

TEST_F(compare_panels, equal_folders_select_nothing)
{
    // Both panels show one folder, so names, sizes and times agree exactly. All four files are
    // hidden, and at most the parent entry is left.
    right.set_current_path(dir / "l", 0);
    run(wyn_action::compare_dirs_hide_same);
    EXPECT_TRUE(selected_names(left).empty());
    EXPECT_TRUE(selected_names(right).empty());
    auto shown = shown_names(left);
    shown.erase("..");
    EXPECT_TRUE(shown.empty());
}

TEST_F(panel_commands, failures_name_what_is_missing)
{
    {
        // A second registry, to which no panel is added, so its commands find no view and no
        // search field. The fixture's own registry and panels are used again after this block.
        jup_test::test_registry bare;
        const struct {
            wyn_action action;
            const char* text;
        } cases[] = {
            {wyn_action::select_all, "no target view for select command"},
            {wyn_action::compare_dirs, "no from view for compare command"},
            {wyn_action::action_sort_by_size, "sort: no active view"},
            {wyn_action::search_activate, "no searcher field for activate"},
            {wyn_action::action_bookmark_list, "bookmark list: no active view"},
            {wyn_action::action_bookmark_add, "bookmark add: no active view"},
            {wyn_action::action_bookmark_delete, "bookmark remove: no active view"},
        };
        // Each command adds its report at the end, so the last one is checked. The expected texts
        // all differ, so a report left from an earlier case cannot pass for the present one.
        for (const auto& c : cases) {
            bare.processor.run_command(c.action, {}, {});
            ASSERT_FALSE(bare.dialogs.reported.empty()) << c.text;
            EXPECT_NE(bare.dialogs.reported.back().find(c.text), std::string::npos)
                << bare.dialogs.reported.back();
        }
        // Group select without a panel does nothing.
        const auto reported = bare.dialogs.reported.size();
        bare.processor.run_command(wyn_action::select_group, {}, {});
        EXPECT_EQ(bare.dialogs.reported.size(), reported);
    }

    // Compare needs the other panel too.
    auto context = reg.processor.make_command_context();
    // Only the target is taken away. The source panel is still there, so the command gets past its
    // first check and reports the other side.
    context->target_view = nullptr;
    reg.processor.run_command(wyn_action::compare_dirs, {}, context);
    ASSERT_FALSE(reg.dialogs.reported.empty());
    EXPECT_NE(reg.dialogs.reported.back().find("no target view for compare command"),
              std::string::npos);
}

TEST_F(panel_commands, options_and_about_open_their_windows)
{
    run(wyn_action::options);
    run(wyn_action::show_about);
    const auto calls = reg.dialogs.calls();
    // Looks for each name anywhere in the calls, so neither their order nor other calls matter.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "run_options"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "show_about"), calls.end());
}

// The names start with three different letters, é, ж and a, two of which take more than one byte.
// The first letter typed is then enough to single out one file.
class quick_search : public panel_commands {
protected:
    void SetUp() override
    {
        jup_test::test_log().clear();
        make_files(dir / "q", {"\xc3\xa9t\xc3\xa9.txt", "\xd0\xb6\xd1\x83\xd0\xba", "abc"});
        left.init(&left_view, &left_searcher);
        left.set_current_path(dir / "q", 0);
        reg.processor.activate_view(&left);
    }
};

TEST_F(quick_search, typed_letters_reach_the_filter_as_utf8)
{
    // The key is a code point, not a byte: 0xE9 becomes the two bytes C3 A9. The filter of the
    // panel and the text of the search field must both receive them.
    run(wyn_action::search_append, 0xE9);  // é
    EXPECT_EQ(left.get_filter(), "\xc3\xa9");
    EXPECT_EQ(left_searcher.text, "\xc3\xa9");
    run(wyn_action::search_append, 't');
    EXPECT_EQ(left_searcher.text, "\xc3\xa9t");

    // The filter and the fake field hold separate texts, so both are emptied. Otherwise the next
    // letter would be added to "ét", which no file goes on with.
    left.apply_filter("", false);
    left_searcher.text.clear();
    run(wyn_action::search_append, 0x0436);  // ж
    EXPECT_EQ(left.get_filter(), "\xd0\xb6");
    EXPECT_EQ(left_searcher.text, "\xd0\xb6");
}

TEST_F(quick_search, refused_and_untyped_keys_keep_the_text)
{
    // "abc" matches, so "a" is accepted. The cases below start from this text.
    run(wyn_action::search_append, 'a');
    ASSERT_EQ(left_searcher.text, "a");
    const struct {
        std::uint32_t key;
        const char* what;
    } cases[] = {{'z', "no name goes on"},
                 {0xD800, "half a surrogate pair"},
                 {0x08, "a control character"},
                 {0x0085, "a C1 control"}};
    // Nothing is reset between the cases: a refused key leaves "a" behind, which is just what the
    // next one needs. 'z' is an ordinary letter, but "az" begins no name here.
    for (const auto& c : cases) {
        run(wyn_action::search_append, c.key);
        EXPECT_EQ(left_searcher.text, "a") << c.what;
        EXPECT_EQ(left.get_filter(), "a") << c.what;
    }
    run(wyn_action::search_activate);
    // The count is exactly one, so the typed keys before it did not ask for focus.
    EXPECT_EQ(left_searcher.focused, 1);
}

TEST_F(panel_commands, sort_by_size_leaves_brief_mode_and_repeats_reverse)
{
    left.set_brief_mode(true, false);
    // Sorting by name keeps brief mode, unlike the sorts by size and time below.
    run(wyn_action::action_sort_by_name);
    EXPECT_TRUE(left.is_brief_mode());

    run(wyn_action::action_sort_by_size);
    EXPECT_FALSE(left.is_brief_mode());
    EXPECT_EQ(left.get_sorting_attribute(), wyn::attribute_size);
    // The first direction is only remembered and not fixed by the test; what counts is that
    // repeating the same sort turns it round.
    const auto order = left.get_sorting_order();
    run(wyn_action::action_sort_by_size);
    EXPECT_NE(left.get_sorting_order(), order);

    // Brief mode is switched on again because the sort by size ended it; without this the check
    // after the sort by time would pass by itself.
    left.set_brief_mode(true, false);
    run(wyn_action::action_sort_by_time);
    EXPECT_FALSE(left.is_brief_mode());
    EXPECT_EQ(left.get_sorting_attribute(), wyn::attribute_date);
    run(wyn_action::action_sort_by_ext);
    EXPECT_EQ(left.get_sorting_attribute(), wyn::attribute_ext);
}

}  // namespace

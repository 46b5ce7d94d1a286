// Tabs: the strips' ids, limits and moves, the panel sets that store each side's tabs, and the
// tab commands, over a main-window stand-in that joins them as the desktop does.
#include <gtest/gtest.h>

#include "core/panel/wyn_context.h"
#include "core/panel/wyn_tab_sides.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using ids = std::vector<unsigned>;
using wyn::location_left;
using wyn::location_right;

// ------------------------------------------------------------------------------------------
// Tab strips

TEST(tab_strips_test, new_tabs_count_from_1020_in_steps_of_4_whatever_the_side)
{
    wyn::wyn_tab_strips strips;
    // An id of 0 asks the strips to pick one. Both sides draw from the same counter, so an id is
    // not repeated across them: left takes 1020, right 1024, left 1028.
    EXPECT_EQ(strips.add_tab(location_left, 0), 1020u);
    EXPECT_EQ(strips.add_tab(location_right, 0), 1024u);
    EXPECT_EQ(strips.add_tab(location_left, 0), 1028u);
    EXPECT_EQ(strips.get_tabs(location_left), (ids{1020, 1028}));
    EXPECT_EQ(strips.get_tabs(location_right), (ids{1024}));
}

TEST(tab_strips_test, restored_ids_are_kept_and_the_counter_moves_past_them)
{
    wyn::wyn_tab_strips strips;
    EXPECT_EQ(strips.add_tab(location_left, 1040), 1040u);
    EXPECT_EQ(strips.add_tab(location_left, 1020), 1020u);
    // The fresh id lies above 1040, the highest restored id, even though the smaller 1020 was
    // restored after it.
    EXPECT_EQ(strips.add_tab(location_right, 0), 1048u);
    // An id that a tab holds already would give two panels one set of options.
    EXPECT_EQ(strips.add_tab(location_right, 1040), 1052u);
    // Tabs stay in the order they were added and are not sorted by id.
    EXPECT_EQ(strips.get_tabs(location_left), (ids{1040, 1020}));
    EXPECT_EQ(strips.get_tabs(location_right), (ids{1048, 1052}));
}

TEST(tab_strips_test, a_side_holds_eight_tabs_and_refuses_the_ninth)
{
    // The log outlives a single strip object, so it is emptied first; the line looked for below
    // must then come from this test.
    jup_test::test_log().clear();
    wyn::wyn_tab_strips strips;
    for (int i = 0; i < 8; ++i) ASSERT_NE(strips.add_tab(location_left, 0), 0u);
    // A refused tab is answered with 0, which is no tab's id, and the strip keeps its eight.
    EXPECT_EQ(strips.add_tab(location_left, 0), 0u);
    EXPECT_EQ(strips.get_tabs(location_left).size(), 8u);
    EXPECT_TRUE(jup_test::test_log().contains("too many tabs for tab view: 0"));
    // The limit counts per side: with the left full, the right still accepts a tab.
    EXPECT_NE(strips.add_tab(location_right, 0), 0u);
}

TEST(tab_strips_test, next_and_previous_wrap_round)
{
    struct move {
        std::size_t tabs;
        unsigned start;
        bool forward;
        unsigned expected;
    };
    const move moves[] = {
        {3, 1028, true, 1020},   // from the last to the first
        {3, 1020, false, 1028},  // from the first to the last
        {3, 1024, true, 1028},  {3, 1024, false, 1020},
        {1, 1020, true, 1020},  // one tab stays selected either way
        {1, 1020, false, 1020},
    };
    for (const auto& m : moves) {
        wyn::wyn_tab_strips strips;
        for (std::size_t i = 0; i < m.tabs; ++i) strips.add_tab(location_left, 0);
        // Adding leaves the last tab selected, so the starting tab has to be chosen explicitly.
        // With three tabs the ids are 1020, 1024 and 1028.
        ASSERT_TRUE(strips.select_tab(location_left, m.start));
        EXPECT_EQ(strips.select_next_tab(location_left, m.forward), m.expected)
            << m.tabs << " tabs from " << m.start << (m.forward ? " forward" : " back");
        EXPECT_EQ(strips.get_selected_tab(location_left), m.expected);
    }
    wyn::wyn_tab_strips empty;
    // A side without tabs has nothing to move to and answers 0 rather than failing.
    EXPECT_EQ(empty.select_next_tab(location_right, true), 0u);
    EXPECT_EQ(empty.get_selected_tab(location_right), 0u);
}

TEST(tab_strips_test, a_new_tab_is_selected_and_a_closed_one_hands_the_selection_on)
{
    wyn::wyn_tab_strips strips;
    strips.add_tab(location_left, 0);  // 1020
    strips.add_tab(location_left, 0);  // 1024
    strips.add_tab(location_left, 0);  // 1028
    EXPECT_EQ(strips.get_selected_tab(location_left), 1028u);

    strips.select_tab(location_left, 1024);
    EXPECT_TRUE(strips.remove_tab(1024));
    // Closing the selected 1024 hands the selection to its right neighbour, 1028. When 1028 then
    // closes there is none to the right, so it falls back to 1020 on the left.
    EXPECT_EQ(strips.get_selected_tab(location_left), 1028u);
    EXPECT_TRUE(strips.remove_tab(1028));
    EXPECT_EQ(strips.get_selected_tab(location_left), 1020u);

    // The last tab of a side stays; an unknown id changes nothing.
    EXPECT_FALSE(strips.can_remove_tab(1020));
    EXPECT_FALSE(strips.remove_tab(1020));
    EXPECT_FALSE(strips.remove_tab(4711));
    EXPECT_EQ(strips.get_tabs(location_left), (ids{1020}));
    // 1020 exists, but on the left; a tab can be selected only through the side that holds it.
    EXPECT_FALSE(strips.select_tab(location_right, 1020));
}

// ------------------------------------------------------------------------------------------
// Panel sets over a main-window stand-in

// Does for the tab operations of the dialogs service what the main window does: makes and
// removes the pages (here just their panels) around the core's record of both sides.
class tab_window : public wyn::macos::jup_scripted_dialogs_controller {
public:
    unsigned create_tab(wyn::wyn_view_location location, unsigned view_id, bool) override
    {
        created_requests.push_back(view_id);
        // May return another id than the one asked for: 0 asks for a fresh one, and a refusal
        // comes back as 0. The panel must be built with the returned id, or it would not belong to
        // the tab just opened.
        const unsigned id = tabs.open_tab(location, view_id);
        if (id != 0) tabs.attach_panel(std::make_shared<wyn::wyn_context>(location, true, id));
        return id;
    }
    void remove_tab(unsigned view_id) override
    {
        // The side is looked up before closing, because a closed tab no longer belongs to one. If
        // the id is unknown or the close is refused, nothing is focused; otherwise the tab that
        // took over the selection is treated as newly selected.
        const auto location = tabs.strips().find_side(view_id);
        if (location && tabs.close_tab(view_id)) page_selected(tabs.get_active_tab(*location));
    }
    void activate_next_tab(wyn::wyn_view_location location, bool forward) override
    {
        // The tab record has moved the selection already, so the window just brings the focus
        // along.
        focus(tabs.next_tab(location, forward));
    }
    void activate_tab(wyn::wyn_view_location location, unsigned view_id) override
    {
        // Recorded even if the selection below fails, so tests see what was asked for and not
        // merely what succeeded.
        activated_requests.push_back(view_id);
        if (tabs.select_tab(location, view_id)) focus(view_id);
    }
    unsigned get_active_tab(wyn::wyn_view_location location) override
    {
        return tabs.get_active_tab(location);
    }

    // Reads the ids from the panel set, not from the strip. The two are separate records of one
    // side, and tests that check both notice when they drift apart.
    ids listed(wyn::wyn_view_location location)
    {
        ids out;
        for (const auto& view : tabs.view_set(location).get_views())
            out.push_back(view->get_view_id());
        return out;
    }
    unsigned selected(wyn::wyn_view_location location)
    {
        return tabs.strips().get_selected_tab(location);
    }

    wyn::wyn_tab_sides tabs;
    ids created_requests;
    ids activated_requests;

private:
    // A selected page's panel takes the focus, which makes it the active panel.
    void focus(unsigned id)
    {
        // With no panel for the id, including 0, the active panel stays as it was.
        if (const auto panel = tabs.panel_of(id))
            wyn::get_services()->processor.activate_view(panel.get());
    }
    void page_selected(unsigned id)
    {
        // The panel is made active before the tab record hears of the selection.
        focus(id);
        tabs.tab_selected(id);
    }
};

class view_set_test : public ::testing::Test {
protected:
    view_set_test() { fixture.dialogs.set_controller(&window); }
    // The service holds a plain pointer to the window. As window is declared after fixture it is
    // destroyed first, so the pointer is cleared here while both still exist.
    ~view_set_test() override { fixture.dialogs.set_controller(nullptr); }

    void store_entries(const std::string& entry, std::list<std::string> values, int active)
    {
        // A side is stored as two values under its entry name: the list of tab ids in ".entries"
        // and the active id in ".active".
        fixture.options.set_values(entry + ".entries", values, 0xFFFFFFFF);
        fixture.options.set_value_int(entry + ".active", active);
    }
    std::list<std::string> entries(const std::string& entry)
    {
        std::list<std::string> out;
        fixture.options.get_values(entry + ".entries", out);
        return out;
    }
    int active(const std::string& entry)
    {
        // The default of -1 tells a value that was not written from a real id.
        return fixture.options.get_value_int(entry + ".active", -1);
    }

    jup_test::test_registry fixture;
    tab_window window;
};

TEST_F(view_set_test, entry_names_by_side)
{
    EXPECT_EQ(window.tabs.view_set(location_left).get_profile_entry(), "left_view_set");
    EXPECT_EQ(window.tabs.view_set(location_right).get_profile_entry(), "right_view_set");
}

TEST_F(view_set_test, first_start_makes_one_tab_with_an_id_of_the_window)
{
    window.tabs.load();
    // With nothing stored, each side asks for one tab with id 0. The left side asks first, hence
    // 1020 for it and 1024 for the right.
    EXPECT_EQ(window.created_requests, (ids{0, 0}));
    // A new tab is selected as it is made, so no separate activation is needed.
    EXPECT_TRUE(window.activated_requests.empty());
    EXPECT_EQ(window.listed(location_left), (ids{1020}));
    EXPECT_EQ(window.listed(location_right), (ids{1024}));
    // The ids are written at once, so the next start restores these same tabs.
    EXPECT_EQ(entries("left_view_set"), (std::list<std::string>{"1020"}));
    EXPECT_EQ(active("left_view_set"), 1020);
    EXPECT_EQ(entries("right_view_set"), (std::list<std::string>{"1024"}));
    EXPECT_EQ(active("right_view_set"), 1024);
}

TEST_F(view_set_test, restore_keeps_stored_ids_and_order_and_selects_the_stored_active_tab)
{
    // The active tab is deliberately not the last one: adding 1040 and then 1020 leaves 1020
    // selected, so the result depends on the stored active id being applied afterwards.
    store_entries("right_view_set", {"1040", "1020"}, 1040);
    window.tabs.view_set(location_right).load();
    EXPECT_EQ(window.listed(location_right), (ids{1040, 1020}));
    EXPECT_EQ(window.activated_requests, (ids{1040}));
    EXPECT_EQ(window.selected(location_right), 1040u);
    EXPECT_EQ(active("right_view_set"), 1040);
    EXPECT_EQ(fixture.processor.get_active_view()->get_view_id(), 1040u);

    window.tabs.view_set(location_left).load();
    // The left side has nothing stored, and its fresh id must avoid those just restored on the
    // right, which share the counter.
    EXPECT_EQ(window.listed(location_left), (ids{1048}));
}

TEST_F(view_set_test, invalid_and_repeated_entries_are_skipped_with_a_log_line)
{
    struct restore_case {
        std::list<std::string> stored;
        // 0 stands for no usable active tab; the tab added last then stays selected.
        int active;
        ids tabs;
        unsigned skipped;
    };
    // The rows skip text that is no number, a repeated id, and then an empty entry, a negative
    // one, the largest 32-bit value, one too big for 32 bits and one with a trailing space. Where
    // nothing usable is left, the side gets a single fresh tab, 1020, as on a first start.
    const restore_case cases[] = {
        {{"4", "x", "12"}, 12, {4, 12}, 1},
        {{"12", "4", "12"}, 0, {12, 4}, 1},
        {{"", "-3", "4294967295", "99999999999", "7 "}, 0, {1020}, 5},
        {{"x"}, 0, {1020}, 1},
    };
    const std::string line = "load tab config: skip invalid index for left view";
    for (const auto& c : cases) {
        // Each row gets its own options and window, so fresh ids count from 1020 again and no
        // stored tabs carry over.
        jup_test::test_registry registry;
        tab_window stand_in;
        registry.dialogs.set_controller(&stand_in);
        registry.options.set_values("left_view_set.entries", c.stored, 0xFFFFFFFF);
        registry.options.set_value_int("left_view_set.active", c.active);
        // Cleared right before loading, so the count below covers this row alone.
        jup_test::test_log().clear();

        stand_in.tabs.view_set(location_left).load();

        EXPECT_EQ(stand_in.listed(location_left), c.tabs) << c.stored.size() << " entries";
        unsigned logged = 0;
        for (const auto& text : jup_test::test_log().lines())
            logged += text.find(line) != std::string::npos;
        EXPECT_EQ(logged, c.skipped) << c.stored.size() << " entries";
        // For the first row this is the stored 12; for the second, with 0 stored, it is 4, the
        // last tab restored.
        const unsigned selected = c.active != 0 ? c.active : c.tabs.back();
        EXPECT_EQ(stand_in.selected(location_left), selected);
        // stand_in is destroyed before registry at the end of the round, so the service must let
        // go of it first.
        registry.dialogs.set_controller(nullptr);
    }
}

TEST_F(view_set_test, every_change_writes_the_tabs_and_the_active_one)
{
    window.tabs.view_set(location_left).load();  // 1020
    window.create_tab(location_left, 0, true);   // 1024, selected
    EXPECT_EQ(entries("left_view_set"), (std::list<std::string>{"1020", "1024"}));
    EXPECT_EQ(active("left_view_set"), 1024);

    window.activate_tab(location_left, 1020);
    // Choosing another tab rewrites the active id without a tab being added or removed.
    EXPECT_EQ(active("left_view_set"), 1020);

    window.remove_tab(1020);
    EXPECT_EQ(entries("left_view_set"), (std::list<std::string>{"1024"}));
    // The removed tab was the active one, so the stored active id has to move to the remaining
    // tab; left at 1020 it would name a tab that is gone.
    EXPECT_EQ(active("left_view_set"), 1024);
}

TEST_F(view_set_test, removing_a_panel_of_no_tab_writes_nothing)
{
    window.tabs.view_set(location_left).load();
    // Planted values that differ from the real state, one tab 1020: if removal saved the set, it
    // would overwrite them.
    store_entries("left_view_set", {"marker"}, 77);
    // It belongs to the same side but has an id that no tab holds, so the side alone must not be
    // enough to match it.
    auto stranger = std::make_shared<wyn::wyn_context>(location_left, false, 4711);
    window.tabs.view_set(location_left).remove_view(stranger);
    window.tabs.view_set(location_left).remove_view(nullptr);
    EXPECT_EQ(entries("left_view_set"), (std::list<std::string>{"marker"}));
    EXPECT_EQ(active("left_view_set"), 77);
    EXPECT_EQ(window.listed(location_left), (ids{1020}));
}

TEST_F(view_set_test, closing_the_last_tab_of_a_side_does_nothing)
{
    window.tabs.view_set(location_left).load();
    window.remove_tab(1020);
    // The panel set, the stored entries and the strip are checked separately, since a refusal that
    // reached just one of them would leave the side inconsistent.
    EXPECT_EQ(window.listed(location_left), (ids{1020}));
    EXPECT_EQ(entries("left_view_set"), (std::list<std::string>{"1020"}));
    EXPECT_EQ(window.tabs.strips().get_tabs(location_left), (ids{1020}));
}

// ------------------------------------------------------------------------------------------
// Tab commands

class tab_command_test : public view_set_test {
protected:
    void run(wyn::wyn_action action)
    {
        // Goes through the processor as a real command does; no side is passed, so the command
        // must take it from the active panel.
        fixture.processor.run_command(action, wyn::wyn_run_details{}, {});
    }
    // Needs an active panel, as the result is used without a null check.
    unsigned active_panel() { return fixture.processor.get_active_view()->get_view_id(); }
};

TEST_F(tab_command_test, create_and_delete_act_on_the_active_panels_side)
{
    window.tabs.view_set(location_left).load();   // 1020
    window.tabs.view_set(location_right).load();  // 1024, the active side now
    run(wyn::wyn_action::action_create_tab);
    EXPECT_EQ(window.listed(location_right), (ids{1024, 1028}));
    EXPECT_EQ(window.selected(location_right), 1028u);

    window.activate_tab(location_left, 1020);
    run(wyn::wyn_action::action_create_tab);
    // The new id is 1032 and not 1024, because the right side has used 1024 and 1028 from the
    // shared counter.
    EXPECT_EQ(window.listed(location_left), (ids{1020, 1032}));

    window.activate_tab(location_right, 1024);
    run(wyn::wyn_action::action_delete_tab);
    EXPECT_EQ(window.listed(location_right), (ids{1028}));
    // Closing the active tab also moves the focus to its successor; otherwise the next command
    // would act on a panel that is gone.
    EXPECT_EQ(active_panel(), 1028u);
    EXPECT_EQ(entries("right_view_set"), (std::list<std::string>{"1028"}));

    // The side's last tab stays.
    run(wyn::wyn_action::action_delete_tab);
    EXPECT_EQ(window.listed(location_right), (ids{1028}));
    // Refusing to close the last tab is silent: the user gets no error message.
    EXPECT_TRUE(fixture.dialogs.reported.empty());
}

TEST_F(tab_command_test, next_and_previous_tab_wrap_on_the_active_side)
{
    window.tabs.view_set(location_left).load();
    window.create_tab(location_left, 0, true);
    window.create_tab(location_left, 0, true);  // 1020 1024 1028, the last selected
    run(wyn::wyn_action::action_activate_next_tab);
    // From 1028, the last tab, next wraps to 1020; previous wraps back to 1028 and then steps to
    // 1024.
    EXPECT_EQ(active_panel(), 1020u);
    run(wyn::wyn_action::action_activate_prev_tab);
    EXPECT_EQ(active_panel(), 1028u);
    run(wyn::wyn_action::action_activate_prev_tab);
    EXPECT_EQ(active_panel(), 1024u);
    EXPECT_EQ(active("left_view_set"), 1024);
}

TEST_F(tab_command_test, without_an_active_panel_each_reports_its_failure)
{
    // No set has been loaded, so there is no active panel to take a side from.
    for (const auto action :
         {wyn::wyn_action::action_create_tab, wyn::wyn_action::action_delete_tab,
          wyn::wyn_action::action_activate_next_tab, wyn::wyn_action::action_activate_prev_tab})
        run(action);
    // One message per command, four in all, and the check below shows that the window was not
    // asked to create a tab.
    EXPECT_EQ(fixture.dialogs.reported, std::vector<std::string>(4, "no target view for command"));
    EXPECT_TRUE(window.created_requests.empty());
}

}  // namespace

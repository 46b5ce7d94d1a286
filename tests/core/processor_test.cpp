// The processor: the panels of both sides, command contexts, the action table, the running
// list, shutdown and the update schedule.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/commands/wyn_command.h"
#include "core/commands/wyn_make_directory_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using context_ptr = std::shared_ptr<wyn::command::wyn_command_context>;

// What a test command saw and how it behaves; shared with the test.
struct command_script {
    bool need_files = false;
    bool visited = false;
    std::atomic<bool> running{false};
    bool stop_on_cancel = true;
    bool throw_wyn = false;
    bool throw_std = false;
    int made = 0;
    int invoked = 0;
    std::atomic<int> cancelled{0};
    context_ptr context;
};

class script_command : public wyn::command::wyn_command {
public:
    script_command(context_ptr context, wyn::wyn_action action, command_script& script)
        : wyn_command(std::move(context), action), script_(script)
    {
    }
    bool need_files() const override { return script_.need_files; }
    bool is_visited_action() const override { return script_.visited; }
    bool is_running() override { return script_.running; }
    void invoke() override
    {
        ++script_.invoked;
        script_.context = context_;
        if (script_.throw_wyn)
            throw wyn::wyn_exception(wyn::status_error_internal, "reload: no active panel");
        if (script_.throw_std)
            throw std::runtime_error("boom");
    }
    void cancel() override
    {
        ++script_.cancelled;
        if (script_.stop_on_cancel)
            script_.running = false;
    }

private:
    command_script& script_;
};

class processor_test : public ::testing::Test {
protected:
    processor_test()
    {
        jup_test::test_log();
        for (const char* name : {"a.txt", "b.txt"})
            jup_test::write_file(left_dir / name, name);
        jup_test::write_file(right_dir / "r.txt", "r");
    }

    std::unique_ptr<wyn::wyn_context> panel(wyn::wyn_view_location side, unsigned id,
                                            jup_test::cursor_view& view, const std::string& path)
    {
        auto p = std::make_unique<wyn::wyn_context>(side, true, id);
        p->init(&view, nullptr);
        p->set_current_path(path, 0);
        return p;
    }

    void script(wyn::wyn_action action, command_script& s)
    {
        processor.set_command_factory(action, [&s](context_ptr c, wyn::wyn_action a,
                                                   const wyn::wyn_run_details&) {
            ++s.made;
            return std::make_shared<script_command>(std::move(c), a, s);
        });
    }

    void run(wyn::wyn_action action, context_ptr context = {}, std::uint32_t key = 0)
    {
        processor.run_command(action, wyn::wyn_run_details{key, false}, std::move(context));
    }

    jup_test::temp_dir left_dir;
    jup_test::temp_dir right_dir;
    jup_test::test_registry fixture{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    wyn::wyn_processor& processor = fixture.processor;
    jup_test::cursor_view left_view;
    jup_test::cursor_view right_view;
};

TEST_F(processor_test, panels_of_both_sides_and_the_active_side)
{
    EXPECT_EQ(processor.get_active_view(), nullptr);
    EXPECT_EQ(processor.get_target_view(), nullptr);
    auto left = panel(wyn::location_left, 1, left_view, left_dir.path());
    auto left2 = panel(wyn::location_left, 3, left_view, left_dir.path());
    auto right = panel(wyn::location_right, 2, right_view, right_dir.path());
    EXPECT_EQ(processor.get_active_view(), right.get());
    EXPECT_EQ(processor.get_target_view(), left2.get());

    processor.activate_view(left.get());
    EXPECT_EQ(processor.get_active_view(), left.get());
    EXPECT_EQ(processor.get_target_view(), right.get());
    EXPECT_TRUE(jup_test::test_log().contains("processor view is activated: 1, location = 0"));

    // A panel the processor does not know only switches the side.
    wyn::wyn_context stranger(wyn::location_right, false, 9);
    processor.activate_view(&stranger);
    EXPECT_EQ(processor.get_active_view(), right.get());

    right.reset();
    EXPECT_EQ(processor.get_active_view(), nullptr);
    EXPECT_EQ(processor.get_target_view(), left.get());
}

TEST_F(processor_test, context_is_filled_from_the_active_and_target_panels)
{
    auto empty = processor.make_command_context();
    EXPECT_EQ(empty->active_view, nullptr);
    EXPECT_TRUE(empty->current_directory.empty());
    EXPECT_EQ(empty->object, nullptr);

    auto right = panel(wyn::location_right, 2, right_view, right_dir.path());
    auto left = panel(wyn::location_left, 1, left_view, left_dir.path());
    left_view.current = 2;
    auto context = processor.make_command_context();
    EXPECT_EQ(context->active_view, left.get());
    EXPECT_EQ(context->target_view, right.get());
    EXPECT_EQ(context->current_directory, left_dir.path());
    EXPECT_EQ(context->target_directory, right_dir.path());
    EXPECT_EQ(context->view_id, 1u);
    EXPECT_EQ(context->source_filesystem, left->get_filesystem());
    ASSERT_NE(context->object, nullptr);
    EXPECT_EQ(context->object->path, left_dir / "b.txt");
    EXPECT_TRUE(context->files.empty());
}

TEST_F(processor_test, file_command_gets_cursor_file_and_clears_that_panels_selection)
{
    auto right = panel(wyn::location_right, 2, right_view, right_dir.path());
    auto left = panel(wyn::location_left, 1, left_view, left_dir.path());
    left_view.current = 1;
    command_script s;
    s.need_files = true;
    s.visited = true;
    s.running = true;
    script(wyn::wyn_action::delete_files, s);

    run(wyn::wyn_action::delete_files);
    ASSERT_EQ(s.invoked, 1);
    ASSERT_EQ(s.context->files.size(), 1u);
    EXPECT_EQ(s.context->files.front()->path, left_dir / "a.txt");
    EXPECT_TRUE(left->get_file_selected(1));
    EXPECT_EQ(processor.running_count(), 1u);
    std::list<std::string> visited;
    fixture.options.get_values("history.visited_dirs", visited);
    EXPECT_EQ(visited, std::list<std::string>{left_dir.path()});

    // Another panel becomes active meanwhile; the one the command came from is cleared.
    processor.activate_view(right.get());
    right->set_file_selected(1, true);
    processor.process_idle();
    EXPECT_EQ(processor.running_count(), 1u);
    EXPECT_EQ(left->get_selection_count(), 1u);
    s.running = false;
    processor.process_idle();
    EXPECT_EQ(processor.running_count(), 0u);
    EXPECT_EQ(left->get_selection_count(), 0u);
    EXPECT_EQ(right->get_selection_count(), 1u);
    EXPECT_TRUE(jup_test::test_log().contains("delete_files: removed, say goodbye..."));
    EXPECT_TRUE(jup_test::test_log().contains("  ... file action, need to clear selection"));

    // With a selection, the selection is what the command gets, not the cursor file.
    processor.activate_view(left.get());
    left->set_file_selected(2, true);
    left->set_file_selected(1, true);
    left_view.current = 0;
    run(wyn::wyn_action::delete_files);
    ASSERT_EQ(s.context->files.size(), 2u);
    EXPECT_EQ(s.context->files.front()->path, left_dir / "a.txt");
    EXPECT_EQ(s.context->files.back()->path, left_dir / "b.txt");
    s.running = false;
    processor.process_idle();
}

// The mark the processor puts on the cursor file goes with a command that ends at once
// (cancelled at its dialog, not available, failing); marks the user made stay.
TEST_F(processor_test, a_mark_made_for_the_user_goes_however_the_command_ends)
{
    auto left = panel(wyn::location_left, 1, left_view, left_dir.path());
    command_script s;
    s.need_files = true;
    script(wyn::wyn_action::copy_files, s);
    const struct {
        const char* name;
        bool throws;
    } endings[] = {{"ended in its dialog", false}, {"failed", true}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        s.throw_wyn = ending.throws;
        left_view.current = 1;
        run(wyn::wyn_action::copy_files);
        ASSERT_EQ(s.context->files.size(), 1u);
        EXPECT_EQ(left->get_selection_count(), 0u);

        left->set_file_selected(2, true);
        run(wyn::wyn_action::copy_files);
        EXPECT_TRUE(left->get_file_selected(2));
        EXPECT_EQ(left->get_selection_count(), 1u);
        left->clear_selection();
    }
    // A command that is not available yet.
    left_view.current = 1;
    run(wyn::wyn_action::change_files_attr);
    EXPECT_EQ(left->get_selection_count(), 0u);
}

TEST_F(processor_test, closed_panel_is_not_touched_when_its_command_ends)
{
    auto left = panel(wyn::location_left, 1, left_view, left_dir.path());
    left_view.current = 1;
    command_script s;
    s.need_files = true;
    s.running = true;
    script(wyn::wyn_action::copy_files, s);
    run(wyn::wyn_action::copy_files);
    ASSERT_EQ(processor.running_count(), 1u);

    left.reset();
    const int changes = left_view.changes.size();
    s.running = false;
    processor.process_idle();
    EXPECT_EQ(processor.running_count(), 0u);
    EXPECT_EQ(left_view.changes.size(), changes);
}

TEST_F(processor_test, caller_context_is_used_unchanged)
{
    auto left = panel(wyn::location_left, 1, left_view, left_dir.path());
    left_view.current = 1;
    command_script s;
    s.need_files = true;
    script(wyn::wyn_action::delete_files, s);
    auto mine = std::make_shared<wyn::command::wyn_command_context>();
    mine->active_view = left.get();
    run(wyn::wyn_action::delete_files, mine);
    EXPECT_EQ(s.context, mine);
    EXPECT_TRUE(mine->files.empty());
    EXPECT_EQ(left->get_selection_count(), 0u);
}

TEST_F(processor_test, actions_outside_the_table_are_internal_errors)
{
    command_script s;
    script(wyn::wyn_action::search_append, s);
    run(static_cast<wyn::wyn_action>(0));
    run(static_cast<wyn::wyn_action>(54));
    run(wyn::wyn_action::search_append, {}, 0);
    EXPECT_EQ(fixture.dialogs.reported,
              std::vector<std::string>(3, "command_processor/make_command"));
    EXPECT_EQ(s.made, 0);
    EXPECT_EQ(processor.running_count(), 0u);

    run(wyn::wyn_action::search_append, {}, 0x61);
    EXPECT_EQ(s.invoked, 1);
}

TEST_F(processor_test, failing_commands_are_reported_and_never_kept)
{
    command_script s;
    s.running = true;
    s.throw_wyn = true;
    script(wyn::wyn_action::reload, s);
    run(wyn::wyn_action::reload);
    EXPECT_EQ(fixture.dialogs.reported, std::vector<std::string>{"reload: no active panel"});
    EXPECT_TRUE(jup_test::test_log().contains("wyn::exception: reload: no active panel"));
    EXPECT_EQ(processor.running_count(), 0u);

    s.throw_wyn = false;
    s.throw_std = true;
    run(wyn::wyn_action::reload);
    EXPECT_EQ(fixture.dialogs.reported.size(), 1u);
    EXPECT_TRUE(jup_test::test_log().contains("std::exception: boom"));
    EXPECT_EQ(processor.running_count(), 0u);
}

TEST_F(processor_test, actions_without_a_command_log_and_carry_their_flags)
{
    jup_test::test_log().clear();
    // Without panels a file action still runs, with an empty file list.
    run(wyn::wyn_action::change_files_attr);
    EXPECT_TRUE(jup_test::test_log().contains("change_files_attr called"));
    EXPECT_TRUE(jup_test::test_log().contains("... canceled: no file is selected"));

    auto left = panel(wyn::location_left, 1, left_view, left_dir.path());
    left_view.current = 2;
    run(wyn::wyn_action::change_files_attr);
    // It got the cursor file; the mark made for it went with it.
    EXPECT_FALSE(left->get_file_selected(2));
    std::list<std::string> visited;
    fixture.options.get_values("history.visited_dirs", visited);
    EXPECT_EQ(visited, std::list<std::string>{left_dir.path()});
    EXPECT_EQ(processor.running_count(), 0u);
    EXPECT_TRUE(fixture.dialogs.reported.empty());
}

TEST_F(processor_test, make_directory_without_a_panel_fails_and_with_one_focuses_the_result)
{
    using wyn::command::wyn_make_directory_arg;
    auto type_name = [&](const std::string& name) {
        fixture.dialogs.controller.answer_dialog<wyn_make_directory_arg>(
            0, [name](wyn_make_directory_arg& arg) { arg.name = name; });
    };
    type_name("fresh");
    run(wyn::wyn_action::create_directory);
    EXPECT_EQ(fixture.dialogs.reported, std::vector<std::string>{"make directory: no filesystem"});
    EXPECT_EQ(processor.running_count(), 0u);

    auto left = panel(wyn::location_left, 1, left_view, left_dir.path());
    type_name("fresh");
    run(wyn::wyn_action::create_directory);
    // The worker may already have ended and left the running list.
    EXPECT_LE(processor.running_count(), 1u);
    EXPECT_TRUE(jup_test::pump_until(fixture, [&] {
        processor.process_idle();
        return processor.running_count() == 0;
    }));
    fixture.traverse_queue.process_idle();
    EXPECT_TRUE(std::filesystem::is_directory(left_dir / "fresh"));
    ASSERT_NE(left->get_current_file(), nullptr);
    EXPECT_EQ(left->get_current_file()->path, left_dir / "fresh");
    std::list<std::string> visited;
    fixture.options.get_values("history.visited_dirs", visited);
    EXPECT_EQ(visited, std::list<std::string>{left_dir.path()});
    EXPECT_EQ(fixture.dialogs.reported.size(), 1u);
}

TEST_F(processor_test, shutdown_cancels_and_waits_for_workers)
{
    command_script stops;
    stops.running = true;
    stops.stop_on_cancel = false;
    script(wyn::wyn_action::copy_files, stops);
    run(wyn::wyn_action::copy_files);
    // The worker notices the cancel a little later, as a real one does.
    std::thread worker([&] {
        while (stops.cancelled == 0)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(30ms);
        stops.running = false;
    });
    EXPECT_TRUE(processor.shutdown(5000));
    worker.join();
    EXPECT_EQ(stops.cancelled, 1);

    command_script stuck;
    stuck.running = true;
    stuck.stop_on_cancel = false;
    script(wyn::wyn_action::move_files, stuck);
    run(wyn::wyn_action::move_files);
    EXPECT_FALSE(processor.shutdown(30));
    EXPECT_EQ(stuck.cancelled, 1);
    stuck.running = false;
    processor.process_idle();
}

TEST_F(processor_test, update_check_after_start_up_delay_and_then_daily)
{
    wyn::wyn_time now{std::chrono::seconds(1'000'000)};
    processor.get_update_sheduller().set_clock([&] { return now; });
    command_script s;
    script(wyn::wyn_action::check_update, s);

    struct step {
        std::chrono::seconds advance;
        int checks;
    };
    const step steps[] = {
        {5s, 0},            // exactly the start-up delay: not yet
        {1s, 1},            // the first idle call after it
        {1s, 1},
        {24h - 1s, 1},      // exactly a day after the last check: not yet
        {1s, 2},
        {24h, 2},
        {1s, 3},
    };
    for (const auto& st : steps) {
        now += st.advance;
        processor.process_idle();
        EXPECT_EQ(s.invoked, st.checks) << "at " << now.time_since_epoch().count();
    }
    ASSERT_NE(s.context, nullptr);
    EXPECT_TRUE(jup_test::test_log().contains("sheduler: check for update on startup..."));
    EXPECT_TRUE(jup_test::test_log().contains("sheduler: check for update once per day..."));
}

}  // namespace

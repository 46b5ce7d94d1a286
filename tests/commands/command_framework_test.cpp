// The life of a long command: its worker, its progress row, its cancel and its failures.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/commands/wyn_command_error_handler.h"
#include "core/commands/wyn_thread_command.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using wyn::command::wyn_command_context;

// Works until cancelled, then records that its closing step ran. `failure` picks what
// ends the work instead of the cancel.
class endless_command : public wyn::command::wyn_command_with_progress {
public:
    enum class failure { none, unknown, standard };

    explicit endless_command(failure how = failure::none)
        : wyn_command_with_progress(std::make_shared<wyn_command_context>(),
                                    wyn::wyn_action::copy_files),
          how_(how)
    {
    }

    void invoke() override { run_background_operation(); }
    std::shared_ptr<wyn::wyn_progress> shown_progress() const { return progress(); }

    std::atomic<bool> working{false};
    std::atomic<bool> closed{false};

protected:
    void do_work() override
    {
        if (how_ == failure::unknown)
            throw 42;
        run_reporting_failures([this] {
            if (how_ == failure::standard)
                throw std::runtime_error("disk on fire");
            for (unsigned percent = 0;; percent = (percent + 1) % 100) {
                progress()->set_progress(percent);
                working = true;
                std::this_thread::yield();
            }
        });
        closed = true;
    }

private:
    failure how_;
};

class command_framework : public ::testing::Test {
protected:
    void SetUp() override { jup_test::test_log(); }

    bool run_to_end(endless_command& command)
    {
        if (!jup_test::pump_until(reg, [&] { return !command.is_running(); }))
            return false;
        // What the worker posted last runs at the next idle.
        reg.traverse_queue.process_idle();
        return true;
    }

    jup_test::test_registry reg;
};

enum class cancel_way { progress_window, command_hook };

class command_cancel : public command_framework,
                       public ::testing::WithParamInterface<cancel_way> {};

TEST_P(command_cancel, ShowsTheRowReportsTheBreakOnceAndRemovesTheRow)
{
    auto command = std::make_shared<endless_command>();
    command->invoke();
    EXPECT_TRUE(command->is_running());
    ASSERT_TRUE(jup_test::pump_until(reg, [&] {
        return command->working.load() && !reg.dialogs.controller.progresses.empty();
    }));
    EXPECT_EQ(reg.dialogs.calls(), (std::vector<std::string>{"show_progress on"}));
    ASSERT_EQ(reg.dialogs.controller.progresses.front(), command->shown_progress());

    if (GetParam() == cancel_way::progress_window)
        reg.dialogs.controller.progresses.front()->set_cancelled();
    else
        command->cancel();
    ASSERT_TRUE(run_to_end(*command));

    EXPECT_TRUE(command->closed);
    EXPECT_EQ(reg.dialogs.reported, (std::vector<std::string>{"break of execution"}));
    EXPECT_EQ(reg.dialogs.calls(), (std::vector<std::string>{"show_progress on", "report_error",
                                                             "show_progress off"}));
}

INSTANTIATE_TEST_SUITE_P(ways, command_cancel,
                         ::testing::Values(cancel_way::progress_window, cancel_way::command_hook));

TEST_F(command_framework, CancelBeforeTheWorkerMadeItsProgressStillStopsIt)
{
    auto command = std::make_shared<endless_command>();
    command->cancel();
    command->invoke();
    ASSERT_TRUE(run_to_end(*command));
    EXPECT_EQ(reg.dialogs.reported, (std::vector<std::string>{"break of execution"}));
}

TEST_F(command_framework, FailuresOfEveryKindStillRemoveTheRow)
{
    struct expected {
        endless_command::failure how;
        std::vector<std::string> reported;
        const char* logged;
    };
    const expected cases[] = {
        {endless_command::failure::standard, {}, "std::exception: disk on fire"},
        {endless_command::failure::unknown, {}, "unknown exception"},
    };
    for (const auto& c : cases) {
        reg.dialogs.controller.progresses.clear();
        reg.dialogs.reported.clear();
        jup_test::test_log().clear();
        auto command = std::make_shared<endless_command>(c.how);
        command->invoke();
        ASSERT_TRUE(run_to_end(*command));
        EXPECT_EQ(reg.dialogs.reported, c.reported);
        EXPECT_TRUE(jup_test::test_log().contains(c.logged)) << c.logged;
        ASSERT_GE(reg.dialogs.calls().size(), 2u);
        EXPECT_EQ(reg.dialogs.calls().back(), "show_progress off");
    }
}

TEST_F(command_framework, TheWorkerKeepsItsCommandAliveAfterTheOwnerDropsIt)
{
    auto command = std::make_shared<endless_command>();
    command->invoke();
    ASSERT_TRUE(jup_test::pump_until(reg, [&] { return command->working.load(); }));
    std::weak_ptr<endless_command> watch = command;
    command->cancel();
    command.reset();
    EXPECT_TRUE(jup_test::pump_until(reg, [&] { return watch.expired(); }));
    reg.traverse_queue.process_idle();
    EXPECT_EQ(reg.dialogs.calls().back(), "show_progress off");
}

TEST_F(command_framework, WaitStoppedReturnsOnceTheWorkerHasLeft)
{
    auto command = std::make_shared<endless_command>();
    EXPECT_TRUE(command->wait_stopped(std::chrono::milliseconds(0)));
    command->invoke();
    command->cancel();
    EXPECT_TRUE(command->wait_stopped(std::chrono::minutes(1)));
    EXPECT_FALSE(command->is_running());
    // Left for good: the worker holds the command no more, so whoever waited for the end may
    // take away what the command reaches.
    EXPECT_EQ(command.use_count(), 1);
}

TEST_F(command_framework, AQuestionOnTheMainThreadIsAskedDirectly)
{
    reg.dialogs.answers.push_back(wyn::action_skip);
    wyn::command::wyn_command_error_handler handler;
    const wyn::wyn_file_exception failure(wyn::status_error_access_denied,
                                          wyn::place_open_file, "/x", "open", 13);
    EXPECT_EQ(handler.process_error(failure, wyn::action_abort | wyn::action_skip),
              wyn::action_skip);
    EXPECT_EQ(reg.dialogs.calls(), (std::vector<std::string>{"show_error"}));
}

}  // namespace

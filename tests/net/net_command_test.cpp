// The command base and the command queue over a scripted line server: order, waiting,
// nesting, cancelling, time-outs, composites, and what reaches the progress and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "packers/jup_net/wyn_net_command.h"
#include "packers/jup_net/wyn_net_command_queue.h"
#include "packers/jup_net/wyn_net_print.h"
#include "packers/jup_net/wyn_net_progress.h"
#include "tests/net/net_test_support.h"

namespace {

using namespace wyn::net;
using jup_test::test_log;
using jup_test::wait_until;

// Sends one line; the first reply line other than the greeting ends it: "5.." fails it with
// bad_ftp_response, anything else completes it.
class line_command : public wyn_net_command {
public:
    line_command(std::shared_ptr<wyn_net_connection> connection, wyn::wyn_call_type call_type,
                 std::shared_ptr<wyn_net_progress> progress, std::string line,
                 std::string name = "LINE")
        : wyn_net_command(std::move(connection), call_type, std::move(progress)),
          line_(std::move(line)),
          name_(std::move(name))
    {
    }
    std::string get_name() const override { return name_; }
    void send_command() override { send(line_ + "\r\n"); }
    void on_recv(const std::string& data) override
    {
        if (!is_running())
            return;
        buffer_ += data;
        for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
            const std::string reply = buffer_.substr(0, end + 1);
            buffer_.erase(0, end + 1);
            progress_from_data(reply, wyn::progress_entry_reply);
            if (reply.rfind("220 ", 0) == 0)
                continue;
            if (reply[0] == '5')
                report_error({net_bad_ftp_response, {}});
            else
                finalize();
            return;
        }
    }

private:
    std::string line_, name_, buffer_;
};

// Two line commands in a chain, as the protocol composites are built.
class pair_command : public wyn_net_command {
public:
    pair_command(std::shared_ptr<wyn_net_connection> connection, const std::string& first,
                 const std::string& second)
        : wyn_net_command(connection, wyn::call_async, nullptr),
          first_(std::make_shared<line_command>(connection, wyn::call_nested, nullptr, first)),
          second_(std::make_shared<line_command>(connection, wyn::call_nested, nullptr, second))
    {
    }
    std::string get_name() const override { return "*PAIR"; }
    void on_recv(const std::string&) override {}
    void set_callback(complete_callback complete, error_callback error) override
    {
        wyn_net_command::set_callback(std::move(complete), std::move(error));
        auto self = std::static_pointer_cast<pair_command>(shared_from_this());
        auto relay = [self](const wyn_net_result& result) { self->on_error(result); };
        first_->set_callback([self] { self->second_->invoke("on_first_complete"); }, relay);
        second_->set_callback([self] { self->finalize(); }, relay);
    }
    void do_invoke() override { first_->invoke("do_invoke"); }

private:
    std::shared_ptr<line_command> first_, second_;
};

// What the callbacks of commands saw.
struct outcomes {
    wyn_net_command::complete_callback complete(int id)
    {
        return [this, id] {
            std::lock_guard lock(mutex);
            completed.push_back(id);
        };
    }
    wyn_net_command::error_callback error(int id)
    {
        return [this, id](const wyn_net_result& result) {
            std::lock_guard lock(mutex);
            failed.push_back({id, result.status});
        };
    }
    std::vector<int> completed_ids()
    {
        std::lock_guard lock(mutex);
        return completed;
    }
    std::vector<std::pair<int, int>> failures()
    {
        std::lock_guard lock(mutex);
        return failed;
    }
    std::mutex mutex;
    std::vector<int> completed;
    std::vector<std::pair<int, int>> failed;
};

using jup_test::recording_progress;

std::size_t log_lines_with(const std::string& text)
{
    std::size_t count = 0;
    for (const auto& line : test_log().messages())
        count += line.find(text) != std::string::npos;
    return count;
}

class NetCommand : public ::testing::Test {
protected:
    NetCommand() : server("lines")
    {
        test_log().clear();
        connection = net.make_connection();
        std::atomic<bool> up{false};
        connection->connect("127.0.0.1", static_cast<std::uint16_t>(server.port), false,
                            [&up] { up = true; });
        EXPECT_TRUE(wait_until([&] { return up.load(); }));
    }
    ~NetCommand() override { connection->disconnect(); }

    std::shared_ptr<line_command> make(const std::string& line, int id,
                                       wyn::wyn_call_type type = wyn::call_async,
                                       std::shared_ptr<wyn_net_progress> progress = nullptr)
    {
        auto command = std::make_shared<line_command>(connection, type, progress, line);
        command->set_callback(results.complete(id), results.error(id));
        return command;
    }
    // Runs the queue's steps on this thread, as the idle pass does, until `done`.
    bool step_until(const std::function<bool()>& done)
    {
        return wait_until([&] {
            queue.on_idle();
            return done();
        });
    }

    jup_test::net_fixture net;
    jup_test::line_server server;
    std::shared_ptr<wyn_net_connection> connection;
    wyn_net_command_queue queue;
    outcomes results;
};

TEST_F(NetCommand, QueueRunsCommandsOneAtATimeInSchedulingOrder)
{
    std::vector<std::shared_ptr<line_command>> commands;
    std::vector<int> next_state_at_completion;
    for (int id = 0; id < 3; ++id)
        commands.push_back(make("PING", id));
    for (int id = 0; id < 3; ++id) {
        commands[id]->set_callback(
            [this, id, &commands, &next_state_at_completion] {
                results.complete(id)();
                if (id < 2)
                    next_state_at_completion.push_back(commands[id + 1]->get_state());
            },
            results.error(id));
        queue.run_command(commands[id], "test");
    }
    EXPECT_EQ(log_lines_with("NET: command is scheduled: command = " +
                             print::print_command(*commands[0]) + ", async from test"),
              1u);
    ASSERT_TRUE(step_until([&] { return queue.empty(); }));
    EXPECT_EQ(results.completed_ids(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(next_state_at_completion,
              (std::vector<int>{wyn_net_command::state_new, wyn_net_command::state_new}));
    for (const auto& command : commands) {
        EXPECT_EQ(command->get_state(), wyn_net_command::state_complete);
        EXPECT_EQ(log_lines_with("NET: command is invoked: command = " +
                                 print::print_command(*command) + " from on_idle"),
                  1u);
        EXPECT_EQ(log_lines_with("NET: complete command is removed: command: " +
                                 print::print_command(*command)),
                  1u);
    }
}

TEST_F(NetCommand, SynchronousCommandRunsTheQueueItselfAndNestedRunsAtOnce)
{
    auto first = make("PING", 1);
    queue.run_command(first, "test");
    auto nested = make("PING", 2, wyn::call_nested);
    queue.run_command(nested, "test");
    EXPECT_NE(nested->get_state(), wyn_net_command::state_new);
    EXPECT_EQ(first->get_state(), wyn_net_command::state_new);
    ASSERT_TRUE(wait_until([&] { return nested->is_finished(); }));

    auto sync = make("PING", 3, wyn::call_sync);
    queue.run_command(sync, "test");
    EXPECT_EQ(first->get_state(), wyn_net_command::state_complete);
    EXPECT_EQ(sync->get_state(), wyn_net_command::state_complete);
    EXPECT_EQ(results.completed_ids(), (std::vector<int>{2, 1, 3}));
}

TEST_F(NetCommand, CancelOnErrorEndsEveryQueuedCommandWithoutCallbacks)
{
    std::vector<std::shared_ptr<line_command>> commands;
    for (int id = 0; id < 3; ++id) {
        commands.push_back(make("QUIET", id));
        queue.run_command(commands.back(), "test");
    }
    queue.on_idle();
    EXPECT_EQ(commands[0]->get_state(), wyn_net_command::state_running);
    // A synchronous caller on a worker waits for the last one.
    auto waited = make("QUIET", 9, wyn::call_sync);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        queue.run_command(waited, "worker");
        returned = true;
    });
    ASSERT_TRUE(wait_until([&] { return log_lines_with("sync from worker") == 1; }));
    // The line is written just before the command joins the list.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    queue.cancel_on_error(commands[0]);
    ASSERT_TRUE(step_until([&] { return queue.empty(); }));
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(log_lines_with("NET: failed command is removed"), 4u);
    // Cancelled once as the given command and once more from the list, unless the worker's
    // step removed it in between.
    const auto cancels = log_lines_with("NET: command is cancelled: command = " +
                                        print::print_command(*commands[0]));
    EXPECT_TRUE(cancels == 1u || cancels == 2u) << cancels;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(results.completed_ids().empty());
    EXPECT_TRUE(results.failures().empty());
}

TEST_F(NetCommand, CancelFromTheProgressAndSilenceFromTheServer)
{
    auto progress = std::make_shared<recording_progress>();
    auto cancelled = make("QUIET", 1, wyn::call_async, progress);
    queue.run_command(cancelled, "test");
    queue.on_idle();
    progress->cancelled = true;
    queue.on_idle();
    EXPECT_EQ(cancelled->get_state(), wyn_net_command::state_failed);
    EXPECT_TRUE(results.failures().empty());

    // Still running when the read time-out comes: error_reading, and the waiter returns.
    auto silent = make("QUIET", 2, wyn::call_sync);
    queue.run_command(silent, "test");
    EXPECT_EQ(silent->get_state(), wyn_net_command::state_failed);
    EXPECT_EQ(results.failures(), (std::vector<std::pair<int, int>>{{2, net_error_reading}}));
    EXPECT_TRUE(results.completed_ids().empty());
}

TEST_F(NetCommand, CompositeWhoseSecondStepFailsReportsOnce)
{
    auto pair = std::make_shared<pair_command>(connection, "PING", "FAIL");
    pair->set_callback(results.complete(1), results.error(1));
    queue.run_command(pair, "test");
    ASSERT_TRUE(step_until([&] { return queue.empty(); }));
    EXPECT_EQ(pair->get_state(), wyn_net_command::state_failed);
    EXPECT_EQ(results.failures(), (std::vector<std::pair<int, int>>{{1, net_bad_ftp_response}}));
    EXPECT_TRUE(results.completed_ids().empty());
    EXPECT_EQ(log_lines_with("COMMAND: error happens during *PAIR"), 1u);
}

TEST_F(NetCommand, CommandOnAConnectionThatIsNotConnectedFailsAtOnce)
{
    auto idle_connection = net.make_connection();
    auto command = std::make_shared<line_command>(idle_connection, wyn::call_async, nullptr,
                                                  "PING");
    command->invoke("test");
    EXPECT_EQ(command->get_state(), wyn_net_command::state_failed);
    EXPECT_EQ(log_lines_with("NET: error is reported: command = " +
                             print::print_command(*command)),
              1u);
    EXPECT_EQ(log_lines_with("NET: no error callback is specified"), 1u);
}

TEST_F(NetCommand, CancelRacingTheReplyEndsACommandExactlyOnce)
{
    std::vector<std::shared_ptr<line_command>> commands;
    for (int id = 0; id < 40; ++id) {
        auto command = make("PING", id, wyn::call_nested);
        // Each waits for the one before, so every reply belongs to its command.
        queue.run_command(command, "test");
        if (id % 2)
            command->cancel();
        ASSERT_TRUE(wait_until([&] { return command->is_finished(); }));
        commands.push_back(command);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::map<int, int> ends;
    for (int id : results.completed_ids())
        ++ends[id];
    for (const auto& [id, status] : results.failures())
        ++ends[id];
    for (int id = 0; id < 40; ++id) {
        const bool cancelled = commands[id]->get_state() == wyn_net_command::state_failed;
        EXPECT_EQ(ends[id], cancelled ? 0 : 1) << id;
        if (id % 2 == 0) {
            EXPECT_FALSE(cancelled) << id;
        }
    }
}

TEST(NetProgress, ProgressFromData)
{
    const struct {
        std::string text;
        std::vector<std::pair<std::string, int>> expected;
    } rows[] = {
        {"230 ok\r\n", {{"230 ok\r", 4}}},
        {"a\n\n", {{"a\n", 4}}},
        {"", {}},
    };
    jup_test::net_fixture net;
    for (const auto& row : rows) {
        auto progress = std::make_shared<recording_progress>();
        line_command command(net.make_connection(), wyn::call_async, progress, "x");
        command.progress_from_data(row.text, wyn::progress_entry_reply);
        EXPECT_EQ(progress->entries, row.expected) << row.text;
    }
    line_command without(net.make_connection(), wyn::call_async, nullptr, "x");
    without.progress_from_data("text\n", wyn::progress_entry_reply);
}

TEST_F(NetCommand, ProgressWindowShowsTheProtocolLogWithThePasswordMasked)
{
    auto adapter = std::make_shared<wyn_net_progress_adapter>();
    const auto host_progress = adapter->progress();
    auto login = make("PASS s3cret-word", 1, wyn::call_sync, adapter);
    queue.run_command(login, "test");
    EXPECT_EQ(results.completed_ids(), std::vector<int>{1});

    net.registry.registry.process_idle();
    queue.on_idle();
    ASSERT_TRUE(queue.empty());
    // The connection lets the finished command go on the reactor thread.
    ASSERT_TRUE(wait_until([&] { return login.use_count() == 1; }));
    login.reset();
    adapter.reset();
    net.registry.registry.process_idle();
    const auto calls = net.registry.dialogs.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "show_progress on"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "show_progress off"), 1);

    std::vector<std::pair<std::string, int>> entries;
    for (const auto& entry : host_progress->get_entries())
        entries.push_back({entry.text, entry.type});
    // The greeting kept by the connection reaches the command on the reactor thread while
    // the command sends on this one: the two entries come in either order.
    ASSERT_EQ(entries.size(), 4u);
    // The session's mark (no text: nothing for the user to read).
    EXPECT_EQ(entries.front(), (std::pair<std::string, int>{"", 0}));
    EXPECT_EQ(entries.back(), (std::pair<std::string, int>{"230 logged in\r", 4}));
    std::sort(entries.begin() + 1, entries.end() - 1);
    EXPECT_EQ(entries[1], (std::pair<std::string, int>{"220 ready\r", 4}));
    EXPECT_EQ(entries[2], (std::pair<std::string, int>{"PASS ***", 3}));
    EXPECT_EQ(log_lines_with("s3cret"), 0u);
    EXPECT_NE(server.received().find("PASS s3cret-word"), std::string::npos);
}

}  // namespace

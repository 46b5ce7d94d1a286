// Exceptions, the shared error handlers, the top-level reports and the error questions.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_services.h"
#include "support/test_support.h"
#include "wyn_exception.h"

namespace {

using jup_test::test_log;

std::vector<std::string> messages()
{
    return jup_test::test_log().messages();
}

TEST(file_exception, text_names_operation_status_path_and_system_code)
{
    struct text_case {
        wyn::wyn_status status;
        const char* operation;
        const char* path;
        unsigned system_error;
        const char* text;
    };
    const text_case cases[] = {
        {wyn::status_error_invalid_path, "look_for_filesystem", "/a", 0,
         "error happens during look_for_filesystem\n"
         " - status is status_error_invalid_path\n"
         " - file is: \"/a\""},
        {wyn::status_error_invalid_path, "look_for_filesystem", "/a", 13,
         "error happens during look_for_filesystem\n"
         " - status is status_error_invalid_path\n"
         " - file is: \"/a\"\n"
         " - system-specific error code is: 13"},
        {wyn::wyn_status(4), "open file", "/b c", 0,
         "error happens during open file\n"
         " - status is unknown_error_0004\n"
         " - file is: \"/b c\""},
        {wyn::status_error_access_denied, "read directory", "ftp://ann:secret@host/dir", 0,
         "error happens during read directory\n"
         " - status is status_error_access_denied\n"
         " - file is: \"ftp://ann:***@host/dir\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const wyn::wyn_file_exception e(c.status, wyn::place_open_file, c.path, c.operation,
                                        c.system_error);
        EXPECT_STREQ(e.what(), c.text);
        EXPECT_EQ(wyn::wyn_file_exception::format(c.status, c.path, c.operation,
                                                  c.system_error),
                  c.text);
        EXPECT_EQ(e.get_status(), c.status);
        EXPECT_EQ(e.get_place(), wyn::place_open_file);
        // The path itself is kept as given; only the text masks a password.
        EXPECT_EQ(e.get_path(), c.path);
    }
}

class handlers : public ::testing::Test {
protected:
    void SetUp() override { test_log().clear(); }

    jup_test::test_registry services;
    const wyn::wyn_file_exception failure{wyn::status_error_read_only, wyn::place_write, "/f",
                                          "write file", 30};
};

TEST_F(handlers, throw_handler_raises_a_copy)
{
    try {
        wyn::throw_error_handler.process_error(failure, wyn::action_abort | wyn::action_retry);
        FAIL() << "nothing was thrown";
    } catch (const wyn::wyn_file_exception& e) {
        EXPECT_NE(&e, &failure);
        EXPECT_EQ(e.get_status(), failure.get_status());
        EXPECT_EQ(e.get_place(), failure.get_place());
        EXPECT_EQ(e.get_path(), failure.get_path());
        EXPECT_STREQ(e.what(), failure.what());
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(handlers, ignore_and_silent_handlers_answer_ignore)
{
    struct handler_case {
        const char* name;
        wyn::wyn_error_handler& handler;
        std::vector<std::string> logged;
    };
    const handler_case cases[] = {
        {"ignore", wyn::ignore_error_handler,
         {std::string("wyn::exception: ") + failure.what()}},
        {"silent", wyn::silent_error_handler, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_log().clear();
        wyn::wyn_properties properties{{wyn::property_password, std::string("kept")}};
        EXPECT_EQ(c.handler.process_error(failure, wyn::action_abort | wyn::action_ignore),
                  wyn::action_ignore);
        // The second form answers the same and leaves the properties alone.
        EXPECT_EQ(c.handler.process_error2(failure, wyn::action_ignore, properties),
                  wyn::action_ignore);
        ASSERT_EQ(properties.size(), 1u);
        EXPECT_EQ(std::any_cast<std::string>(properties[wyn::property_password]), "kept");

        std::vector<std::string> expected = c.logged;
        expected.insert(expected.end(), c.logged.begin(), c.logged.end());
        EXPECT_EQ(messages(), expected);
    }
    // Neither shows anything.
    EXPECT_TRUE(services.dialogs.calls().empty());
}

TEST_F(handlers, std_exception_is_logged_and_not_shown)
{
    wyn::process_std_exception(std::runtime_error("disk on fire"));
    EXPECT_EQ(messages(), (std::vector<std::string>{"std::exception: disk on fire"}));
    EXPECT_TRUE(services.dialogs.calls().empty());
}

TEST_F(handlers, wyn_exception_is_shown_on_request_and_always_logged)
{
    const wyn::wyn_exception shown(wyn::status_error_internal, "shown");
    const wyn::wyn_exception hidden(wyn::status_error_internal, "hidden");
    wyn::process_wyn_exception(shown, true);
    wyn::process_wyn_exception(hidden, false);
    EXPECT_EQ(services.dialogs.reported, (std::vector<std::string>{"shown"}));
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"wyn::exception: shown", "wyn::exception: hidden"}));
}

TEST_F(handlers, worker_report_waits_for_the_idle_pass)
{
    std::thread worker([&] {
        // The original dies with the worker's frame; the posted copy must not need it.
        const wyn::wyn_file_exception gone(wyn::status_error_not_found, wyn::place_open_file,
                                           "/gone", "open file", 2);
        wyn::process_wyn_exception_thread(gone, true);
    });
    worker.join();
    EXPECT_TRUE(services.dialogs.calls().empty());
    EXPECT_TRUE(messages().empty());

    services.traverse_queue.process_idle();

    const std::string text = wyn::wyn_file_exception::format(
        wyn::status_error_not_found, "/gone", "open file", 2);
    EXPECT_EQ(services.dialogs.reported, (std::vector<std::string>{text}));
    EXPECT_EQ(messages(), (std::vector<std::string>{"wyn::exception: " + text}));
}

// ------------------------------------------------------------------------------------------
// Error questions

class error_questions : public ::testing::Test {
protected:
    void TearDown() override { wyn::wyn_error::reset_quitting(); }

    std::shared_ptr<wyn::wyn_error> question(unsigned allowed)
    {
        return std::make_shared<wyn::wyn_error>(
            wyn::wyn_file_exception(wyn::status_need_password, wyn::place_password,
                                    "/a.zip", "extract", 0),
            allowed);
    }
};

TEST_F(error_questions, answer_set_before_waiting_returns_at_once)
{
    auto error = question(wyn::action_abort | wyn::action_skip);
    EXPECT_EQ(error->get_decision(), wyn::action_none);
    error->set_decision(wyn::action_skip);
    EXPECT_EQ(error->wait_decision(), wyn::action_skip);
    EXPECT_EQ(error->allowed_actions, unsigned(wyn::action_abort | wyn::action_skip));
    EXPECT_EQ(error->exception.get_path(), "/a.zip");
}

TEST_F(error_questions, worker_waits_and_main_thread_answers_with_properties)
{
    wyn::wyn_traverse_queue queue;
    std::shared_ptr<wyn::wyn_error> asked;
    std::promise<void> posted;

    auto worker = std::async(std::launch::async, [&] {
        auto error = question(wyn::action_abort | wyn::action_retry);
        queue.schedule([&asked, error] { asked = error; });
        posted.set_value();
        const auto decision = error->wait_decision();
        return std::make_pair(decision, error->get_properties());
    });

    posted.get_future().wait();
    queue.process_idle();
    ASSERT_TRUE(asked);
    asked->set_decision(wyn::action_retry,
                        {{wyn::property_password, std::string("open sesame")}});

    const auto [decision, properties] = worker.get();
    EXPECT_EQ(decision, wyn::action_retry);
    ASSERT_EQ(properties.count(wyn::property_password), 1u);
    EXPECT_EQ(std::any_cast<std::string>(properties.at(wyn::property_password)), "open sesame");
}

TEST_F(error_questions, quitting_answers_waiting_and_later_questions_with_abort)
{
    auto answered = question(wyn::action_abort | wyn::action_retry);
    answered->set_decision(wyn::action_retry);

    std::vector<std::future<wyn::wyn_error_action>> workers;
    std::vector<std::shared_ptr<wyn::wyn_error>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(question(wyn::action_abort | wyn::action_retry));
        workers.push_back(std::async(std::launch::async,
                                     [error = waiting.back()] { return error->wait_decision(); }));
    }

    // Whether a worker is already waiting or only about to, it gets abort.
    wyn::wyn_error::abort_pending_questions();
    for (auto& worker : workers)
        EXPECT_EQ(worker.get(), wyn::action_abort);

    // A question asked after quitting began does not wait at all.
    auto late = question(wyn::action_abort | wyn::action_skip);
    EXPECT_EQ(late->wait_decision(), wyn::action_abort);
    // An answer given before quitting stands.
    EXPECT_EQ(answered->wait_decision(), wyn::action_retry);

    wyn::wyn_error::reset_quitting();
    auto after_reset = question(wyn::action_abort | wyn::action_skip);
    after_reset->set_decision(wyn::action_skip);
    EXPECT_EQ(after_reset->wait_decision(), wyn::action_skip);
}

}  // namespace

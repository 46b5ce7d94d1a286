// Answers to the file systems' questions: asked on the main thread, remembered for all.
#include <gtest/gtest.h>

#include <any>
#include <future>
#include <thread>

#include "core/commands/wyn_command_error_handler.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using wyn::command::try_rename_error_handler;
using wyn::command::wyn_command_error_handler;

constexpr unsigned c_open_answers =
    wyn::action_abort | wyn::action_retry | wyn::action_skip | wyn::action_skip_all;
constexpr unsigned c_create_answers = wyn::action_abort | wyn::action_skip |
                                      wyn::action_skip_all | wyn::action_overwrite |
                                      wyn::action_overwrite_all;
constexpr unsigned c_denied_answers =
    wyn::action_abort | wyn::action_skip | wyn::action_skip_all;

wyn::wyn_file_exception failure(wyn::wyn_status status, wyn::wyn_error_place place)
{
    return wyn::wyn_file_exception(status, place, "/data/file", "operation", 0);
}

class command_error_handler : public ::testing::Test {
protected:
    void SetUp() override { jup_test::test_log(); }

    // Asks from a worker thread, as commands do, while this thread runs the queue.
    template <class Handler>
    wyn::wyn_error_action ask_from_worker(Handler& handler, const wyn::wyn_file_exception& e,
                                          unsigned allowed)
    {
        auto answer = std::async(std::launch::async,
                                 [&] { return handler.process_error(e, allowed); });
        EXPECT_TRUE(jup_test::pump_until(reg, [&] {
            return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        return answer.get();
    }

    std::size_t questions()
    {
        std::lock_guard lock(reg.dialogs.mutex);
        return reg.dialogs.questions.size();
    }

    jup_test::test_registry reg;
};

TEST_F(command_error_handler, AnswersForAllAreRememberedPerPlaceAndKindAndOnlyWhereAllowed)
{
    struct step {
        wyn::wyn_error_place place;
        wyn::wyn_status status;
        unsigned allowed;
        bool asked;
        wyn::wyn_error_action answer;
    };
    struct scenario {
        const char* name;
        std::vector<wyn::wyn_error_action> user;
        std::vector<step> steps;
    };
    const scenario scenarios[] = {
        {"skip all asks once per kind of failure",
         {wyn::action_skip_all, wyn::action_abort},
         {{wyn::place_open_file, wyn::status_error_access_denied, c_open_answers, true,
           wyn::action_skip},
          {wyn::place_open_file, wyn::status_error_access_denied, c_open_answers, false,
           wyn::action_skip},
          {wyn::place_open_file, wyn::status_error_hardware_fault, c_open_answers, true,
           wyn::action_abort}}},
        {"overwrite all does not answer a question that cannot overwrite",
         {wyn::action_overwrite_all, wyn::action_abort},
         {{wyn::place_create, wyn::status_error_path_is_exist, c_create_answers, true,
           wyn::action_overwrite},
          {wyn::place_create, wyn::status_error_access_denied, c_denied_answers, true,
           wyn::action_abort},
          {wyn::place_create, wyn::status_error_path_is_exist, c_create_answers, false,
           wyn::action_overwrite}}},
        {"another place is asked",
         {wyn::action_skip_all, wyn::action_retry},
         {{wyn::place_read, wyn::status_error_read_data_fault, c_open_answers, true,
           wyn::action_skip},
          {wyn::place_write, wyn::status_error_write_data_fault, c_open_answers, true,
           wyn::action_retry}}},
        {"a single answer is not remembered",
         {wyn::action_skip, wyn::action_skip},
         {{wyn::place_delete, wyn::status_error_access_denied, c_open_answers, true,
           wyn::action_skip},
          {wyn::place_delete, wyn::status_error_access_denied, c_open_answers, true,
           wyn::action_skip}}},
        {"ignore read-only for all",
         {wyn::action_ignore_ro_all},
         {{wyn::place_delete, wyn::status_error_read_only,
           wyn::action_abort | wyn::action_ignore_ro | wyn::action_ignore_ro_all, true,
           wyn::action_ignore_ro},
          {wyn::place_delete, wyn::status_error_read_only,
           wyn::action_abort | wyn::action_ignore_ro | wyn::action_ignore_ro_all, false,
           wyn::action_ignore_ro}}},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.name);
        {
            std::lock_guard lock(reg.dialogs.mutex);
            reg.dialogs.questions.clear();
            reg.dialogs.answers.assign(s.user.begin(), s.user.end());
        }
        wyn_command_error_handler handler;
        for (const auto& st : s.steps) {
            const std::size_t before = questions();
            EXPECT_EQ(ask_from_worker(handler, failure(st.status, st.place), st.allowed),
                      st.answer);
            EXPECT_EQ(questions() > before, st.asked);
        }
    }
}

TEST_F(command_error_handler, ThePropertiesOfTheAnswerReachTheCaller)
{
    reg.dialogs.answers.push_back(wyn::action_retry);
    reg.dialogs.controller.answer_properties.push_back(
        {{wyn::property_password, std::string("sesame")}});
    wyn_command_error_handler handler;
    wyn::wyn_properties properties;
    const auto e = failure(wyn::status_need_password, wyn::place_password);
    auto answer = std::async(std::launch::async, [&] {
        return handler.process_error2(e, wyn::action_abort | wyn::action_retry, properties);
    });
    ASSERT_TRUE(jup_test::pump_until(reg, [&] {
        return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(answer.get(), wyn::action_retry);
    EXPECT_EQ(std::any_cast<std::string>(properties.at(wyn::property_password)), "sesame");
}

TEST_F(command_error_handler, RenameFallsBackSilentlyOnlyWhenTheFileSystemCannotRename)
{
    struct rename_case {
        wyn::wyn_status status;
        std::vector<wyn::wyn_error_action> user;
        wyn::wyn_error_action answer;
        bool asked;
        bool failed;
        bool skipped;
    };
    const rename_case cases[] = {
        {wyn::status_error_sharing_violation, {}, wyn::action_skip, false, true, false},
        {wyn::status_error_different_filesystems, {}, wyn::action_skip, false, true, false},
        {wyn::status_error_access_denied, {wyn::action_skip}, wyn::action_skip, true, false,
         true},
        {wyn::status_error_access_denied, {wyn::action_abort}, wyn::action_abort, true, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        reg.dialogs.questions.clear();
        reg.dialogs.answers.assign(c.user.begin(), c.user.end());
        wyn_command_error_handler command_handler;
        try_rename_error_handler handler(command_handler);
        EXPECT_EQ(ask_from_worker(handler, failure(c.status, wyn::place_rename), c_open_answers),
                  c.answer);
        EXPECT_EQ(!reg.dialogs.questions.empty(), c.asked);
        EXPECT_EQ(handler.rename_failed(), c.failed);
        EXPECT_EQ(handler.skipped(), c.skipped);
        EXPECT_EQ(handler.renamed(), !c.failed && !c.skipped);
    }
}

TEST_F(command_error_handler, SkipAllGivenToOneRenameHoldsForTheRestOfTheCommand)
{
    reg.dialogs.answers.push_back(wyn::action_skip_all);
    wyn_command_error_handler command_handler;
    const auto denied = failure(wyn::status_error_access_denied, wyn::place_rename);
    for (int file = 0; file < 3; ++file) {
        try_rename_error_handler handler(command_handler);
        EXPECT_EQ(ask_from_worker(handler, denied, c_open_answers), wyn::action_skip);
        EXPECT_TRUE(handler.skipped());
    }
    EXPECT_EQ(questions(), 1u);
}

}  // namespace

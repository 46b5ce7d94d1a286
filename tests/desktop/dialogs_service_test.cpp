// The dialogs service: what it hands the main window controller and what it answers.
#include <gtest/gtest.h>

#include "core/desktop/wyn_macos_dialogs.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using wyn::macos::jup_scripted_dialogs_controller;
using wyn::macos::wyn_macos_dialogs;

// Checks how the service turns a controller's integer answers into dialog results, how it words an
// error report, and what it does when it has no controller. SetUp hands the service a scripted
// controller, which plays back queued answers and records the error texts it is given. The
// controller is declared before the service, so it outlives the service that points to it.
class dialogs_service : public ::testing::Test {
protected:
    void SetUp() override
    {
        jup_test::test_log();
        dialogs.set_controller(&controller);
    }

    jup_test::test_registry reg;
    jup_scripted_dialogs_controller controller;
    wyn_macos_dialogs dialogs;
};

TEST_F(dialogs_service, OnlyZeroFromTheControllerMeansConfirmed)
{
    struct result_case {
        int controller;
        wyn::wyn_dlg_result result;
    };
    // 2 and -1 are there besides the usual cancel code 1, to show that any code but zero in the
    // table counts as a cancel.
    const result_case cases[] = {{0, wyn::dlg_result_ok},
                                 {1, wyn::dlg_result_cancel},
                                 {2, wyn::dlg_result_cancel},
                                 {-1, wyn::dlg_result_cancel}};
    for (const auto& c : cases) {
        // Three answers are queued because three dialogs are run below, one answer for each.
        controller.answer_dialog(c.controller);
        controller.answer_dialog(c.controller);
        controller.answer_dialog(c.controller);
        wyn::command::wyn_make_directory_arg make{"x"};
        wyn::command::wyn_delete_files_arg erase;
        wyn::net::wyn_net_quick_connect_arg connect;
        EXPECT_EQ(dialogs.run_make_directory_dlg(make), c.result) << c.controller;
        EXPECT_EQ(dialogs.run_delete_dlg(erase), c.result) << c.controller;
        EXPECT_EQ(dialogs.run_quick_connect_dlg(connect), c.result) << c.controller;
    }
}

TEST_F(dialogs_service, AnErrorReportShowsTheDescriptionOfTheStatus)
{
    // A localisation that describes statuses, in a registry of its own.
    class describing_localize : public wyn::wyn_localize {
    public:
        std::string get_error_description(wyn::wyn_status status) override
        {
            return "description of " + std::to_string(static_cast<int>(status));
        }
    } localize;
    // Takes its services from the fixture, except for the describing localisation above and the
    // dialogs service under test.
    wyn::wyn_service registry(reg.shortcut_man, reg.formatter_man, reg.filesystem_man,
                              reg.processor, reg.keyboard_manager, localize, reg.traverse_queue,
                              reg.options, reg.default_options, reg.preferences, reg.shell,
                              dialogs, reg.system, reg.terminal, reg.viewer, reg.downloader,
                              reg.security_storage);
    // The service finds the localisation through this global pointer, so it is redirected for the
    // call. It has to be put back before the test ends, since the registry it points to is a local
    // variable.
    wyn::get_services_insance() = &registry;

    const wyn::wyn_file_exception exists(wyn::status_error_path_is_exist, wyn::place_create,
                                         "/a", "create", 0);
    EXPECT_EQ(dialogs.report_error(exists), wyn::dlg_result_ok);
    // 1002 is the number of the status passed in; the report carries the text made from it, not
    // the path or the operation.
    EXPECT_EQ(controller.error_reports, (std::vector<std::string>{"description of 1002"}));
    wyn::get_services_insance() = &reg.registry;
}

TEST_F(dialogs_service, WithoutAControllerDialogsAreCancelledAndQuestionsAborted)
{
    // This one never gets a controller, unlike the fixture's service.
    wyn_macos_dialogs fresh;
    wyn::command::wyn_make_directory_arg make{"proposed"};
    EXPECT_EQ(fresh.run_make_directory_dlg(make), wyn::dlg_result_cancel);
    EXPECT_EQ(make.name, "proposed");
    // Abort and Skip are both on offer, and with nobody to ask the decision has to be Abort, so a
    // caller waiting for an answer gets one that stops the work.
    auto error = std::make_shared<wyn::wyn_error>(
        wyn::wyn_file_exception(wyn::status_error_access_denied, wyn::place_open_file, "/a",
                                "open", 13),
        wyn::action_abort | wyn::action_skip);
    fresh.show_error(error);
    EXPECT_EQ(error->get_decision(), wyn::action_abort);
    wyn::wyn_rect rect;
    // The call succeeds even without a window; the rectangle itself is not checked.
    EXPECT_TRUE(fresh.get_main_window_rect(rect));
}

}  // namespace

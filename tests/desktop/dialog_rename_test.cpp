// The rename dialog: the remembered algorithm, the sorted preview rows and the marks of the
// names that cannot be given.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include "desktop/dialog_driver.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialogs/rename_files_dlg.h"
#include "ui/jup_dialog_runners.h"

namespace {

// Drives the rename dialog as a user would and compares its preview with the expected rows. arg_of
// builds the files; run registers a callback, starts the dialog through run_rename_dialog and
// returns its code, 0 for OK and 1 for Cancel. The callback has to be registered before the runner
// starts, because it is what ends the modal dialog. It copies the rows into the fixture, where the
// tests read them once the dialog has gone.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using jup_test::when_modal;
using row = RenameFilesDlg::row;

// 2024-03-05 12:00 UTC.
constexpr std::int64_t c_march_5 = 1709640000;

wyn::command::wyn_rename_arg arg_of(const std::vector<std::string>& paths)
{
    wyn::command::wyn_rename_arg arg;
    for (const auto& path : paths)
        arg.files.push_back(std::make_shared<wyn::wyn_file>(
            nullptr, path, 0, wyn::wyn_time(std::chrono::seconds(c_march_5)), 0, 0));
    return arg;
}

class rename_dialog_test : public ::testing::Test {
protected:
    rename_dialog_test() { jup_test::test_log().clear(); }

    // Runs the dialog, picks `algorithm` when it is not negative, keeps the rows and ends
    // with OK or Cancel.
    int run(wyn::command::wyn_rename_arg& arg, int algorithm, bool ok)
    {
        when_modal<RenameFilesDlg>([&](RenameFilesDlg& up) {
            opened_with = up.algorithmBox()->currentIndex();
            // A negative value leaves the choice the dialog opened with. The rows are read after
            // the change, so they belong to the chosen algorithm.
            if (algorithm >= 0) up.algorithmBox()->setCurrentIndex(algorithm);
            rows = up.rows();
            table_rows = up.sampleTable()->rowCount();
            (ok ? up.okButton() : up.cancelButton())->click();
        });
        return run_rename_dialog(dialog, nullptr, arg);
    }

    // Declared before the dialog, so it is built first and destroyed last.
    jup_test::test_registry registry;
    RenameFilesDlg dialog;
    int opened_with = -1;
    std::vector<row> rows;
    int table_rows = 0;
};

TEST_F(rename_dialog_test, RowsAreSortedByOldNameAndShowWhatFollowsTheFolder)
{
    auto arg = arg_of({"/d/img2.jpg", "/d/img10.jpg", "/d/img1.jpg"});
    EXPECT_EQ(run(arg, -1, true), 0);
    EXPECT_EQ(opened_with, 0);
    // Numbers are padded to the widest one: 10 has two digits, so 1 becomes 01 and 2 becomes 02.
    // The order is by text, which puts img10 before img2.
    EXPECT_EQ(rows, (std::vector<row>{{"img1.jpg", "img01.jpg", false},
                                      {"img10.jpg", "img10.jpg", false},
                                      {"img2.jpg", "img02.jpg", false}}));
    EXPECT_EQ(table_rows, 3);

    EXPECT_EQ(run(arg, 1, true), 0);
    EXPECT_EQ(arg.renaming_action, 1);
    EXPECT_EQ(rows, (std::vector<row>{{"img1.jpg", "20240305/img1.jpg", false},
                                      {"img10.jpg", "20240305/img10.jpg", false},
                                      {"img2.jpg", "20240305/img2.jpg", false}}));
}

TEST_F(rename_dialog_test, TheLastAlgorithmComesBackAlsoInANewDialog)
{
    auto arg = arg_of({"/d/a1"});
    EXPECT_EQ(run(arg, 1, false), 1);
    // The dialog was cancelled, yet the choice is stored.
    EXPECT_EQ(registry.options.get_value_int("rename.selected_algo", 0), 1);
    RenameFilesDlg fresh;
    int opened = -1;
    when_modal<RenameFilesDlg>([&](RenameFilesDlg& up) {
        opened = up.algorithmBox()->currentIndex();
        up.cancelButton()->click();
    });
    EXPECT_EQ(run_rename_dialog(fresh, nullptr, arg), 1);
    EXPECT_EQ(opened, 1);
}

TEST_F(rename_dialog_test, ClashesAndTooLargeNumbersAreMarked)
{
    auto arg = arg_of({"/d/x1", "/d/x01", "/d/b123456789012", "/d/c5"});
    EXPECT_EQ(run(arg, 0, false), 1);
    // The twelve digits of 123456789012 set the width, so 5 gets eleven zeros. x01 and x1 both
    // hold the number 1 and would get the same name, so both are marked.
    EXPECT_EQ(rows, (std::vector<row>{{"b123456789012", "b123456789012", true},
                                      {"c5", "c000000000005", false},
                                      {"x01", "x000000000001", true},
                                      {"x1", "x000000000001", true}}));
}

}  // namespace

// The make-directory dialog and its runner: the proposed name, and the record written only
// on confirmation.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "desktop/dialog_driver.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialogs/make_directory_dialog.h"
#include "ui/jup_dialog_runners.h"

namespace {

// Drives the make-directory dialog through its runner once for each way of ending it, then
// compares the return code, the text first shown in the name box and the name left in the
// argument. The runner blocks while the dialog is open, so the action for a run is handed to
// when_modal before the runner is called. One dialog object serves the whole table, so a later
// case also shows whether an earlier one left text behind.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using jup_test::when_modal;

class make_directory_test : public ::testing::Test {
protected:
    make_directory_test() { jup_test::test_log().clear(); }

    jup_test::test_registry registry;
    MakeDirectoryDialog dialog;
};

struct end_case {
    const char* name;
    std::string proposed;
    std::function<void(MakeDirectoryDialog&)> end;
    // The runner's return value: 0 when confirmed, 1 when cancelled, escaped or closed.
    int result;
    std::string name_after;
};

TEST_F(make_directory_test, proposes_the_name_and_writes_back_only_when_confirmed)
{
    const end_case cases[] = {
        {"ok_as_proposed", "New Directory",
         [](MakeDirectoryDialog& up) { up.okButton()->click(); }, 0, "New Directory"},
        {"ok_typed", "New Directory",
         [](MakeDirectoryDialog& up) {
             up.nameBox()->setEditText(QStringLiteral("photos 2024"));
             up.okButton()->click();
         },
         0, "photos 2024"},
        {"enter_typed", "New Directory",
         [](MakeDirectoryDialog& up) {
             up.nameBox()->setEditText(QStringLiteral("by enter"));
             // Return goes to the name box and not to the dialog, so the test covers the path from
             // the edit field to confirmation.
             QTest::keyClick(up.nameBox(), Qt::Key_Return);
         },
         0, "by enter"},
        // An empty name is the command's to judge.
        {"ok_emptied", "New Directory",
         [](MakeDirectoryDialog& up) {
             up.nameBox()->setEditText(QString());
             up.okButton()->click();
         },
         0, ""},
        {"cancel_after_typing", "New Directory",
         [](MakeDirectoryDialog& up) {
             up.nameBox()->setEditText(QStringLiteral("typed"));
             up.cancelButton()->click();
         },
         1, "New Directory"},
        {"escape", "report.txt",
         [](MakeDirectoryDialog& up) { QTest::keyClick(&up, Qt::Key_Escape); }, 1,
         "report.txt"},
        {"close", "report.txt", [](MakeDirectoryDialog& up) { up.close(); }, 1, "report.txt"},
        // A name that is not UTF-8 survives when left as it is.
        {"bytes_kept", "caf\xe9", [](MakeDirectoryDialog& up) { up.okButton()->click(); }, 0,
         "caf\xe9"},
    };
    for (const auto& c : cases) {
        wyn::command::wyn_make_directory_arg arg{c.proposed};
        QString shown;
        when_modal<MakeDirectoryDialog>([&](MakeDirectoryDialog& up) {
            shown = up.nameBox()->currentText();
            c.end(up);
        });
        EXPECT_EQ(run_make_directory_dialog(dialog, nullptr, arg), c.result) << c.name;
        // Both sides pass through the same UTF-8 conversion, so the "caf\xe9" case compares equal
        // here even though its last byte cannot be decoded; the check on arg.name below compares
        // the raw bytes.
        EXPECT_EQ(shown, QString::fromStdString(c.proposed)) << c.name;
        EXPECT_EQ(arg.name, c.name_after) << c.name;
        EXPECT_FALSE(dialog.isVisible()) << c.name;
    }
    // An editable combo box by default inserts the typed text as an item on Return, so a count of
    // 0 after "by enter" shows that typed names do not pile up in the list.
    EXPECT_EQ(dialog.nameBox()->count(), 0);
    EXPECT_FALSE(jup_test::test_log().contains("localize not found"));
}

}  // namespace

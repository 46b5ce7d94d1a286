// The password dialog: its two modes, refusals, and that a password is kept nowhere.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "desktop/dialog_driver.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialogs/password_confirm_dialog.h"

namespace {

// Runs the password dialog modally and works its fields and buttons from callbacks armed with
// when_modal, since runModal does not return until the dialog closes. The callbacks store what
// they see in locals, which are checked after runModal has returned together with its result, 0
// for OK and 1 for cancel. A refusal opens a second modal window inside the first, so its answer
// is armed from within the outer callback. The accepted password stays in the dialog until
// getPassword takes it.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using jup_test::when_modal;

class password_test : public ::testing::Test {
protected:
    password_test() { jup_test::test_log().clear(); }

    // Types into the fields and presses OK; answers the refusal alert, if one comes, and
    // tells its text.
    static void type_and_confirm(PasswordConfirmDialog& up, const QString& password,
                                 const QString& confirmation, QString* refusal)
    {
        up.passwordField()->setText(password);
        up.confirmationField()->setText(confirmation);
        if (refusal)
            when_modal<QMessageBox>([refusal](QMessageBox& box) {
                *refusal = box.text();
                // The alert has to be closed here, or the OK click that opened it would not return
                // to the callback.
                box.buttons().front()->click();
            });
        // The handler for the alert must be in place before this click, because the alert runs
        // inside it. With a null refusal none is armed, which suits calls that expect the password
        // to be accepted.
        up.okButton()->click();
    }

    jup_test::test_registry registry;
    PasswordConfirmDialog dialog;
};

TEST_F(password_test, new_password_must_match_its_confirmation)
{
    QString refusal;
    bool open_after_refusal = false;
    QString kept_password;
    QString kept_confirmation;
    when_modal<PasswordConfirmDialog>([&](PasswordConfirmDialog& up) {
        EXPECT_TRUE(up.confirmationField()->isVisible());
        EXPECT_EQ(up.passwordField()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(up.confirmationField()->echoMode(), QLineEdit::Password);
        // Two letters are swapped, so the lengths agree and only a comparison of the text can tell
        // the entries apart.
        type_and_confirm(up, QStringLiteral("alpha"), QStringLiteral("alpah"), &refusal);
        open_after_refusal = up.isVisible();
        kept_password = up.passwordField()->text();
        kept_confirmation = up.confirmationField()->text();
        // After the refusal the password is still there but the confirmation has been emptied;
        // both are set again here, and this time they match, so the dialog closes with 0.
        type_and_confirm(up, QStringLiteral("alpha"), QStringLiteral("alpha"), nullptr);
    });
    EXPECT_EQ(dialog.runModal(nullptr, PasswordConfirmDialog::mode_new_password), 0);
    EXPECT_EQ(refusal, QStringLiteral("The passwords do not match."));
    EXPECT_TRUE(open_after_refusal);
    EXPECT_EQ(kept_password, QStringLiteral("alpha"));
    EXPECT_TRUE(kept_confirmation.isEmpty());

    // Handed out once, and gone from the dialog.
    EXPECT_EQ(dialog.getPassword(), QStringLiteral("alpha"));
    // Taking the password empties the store, so a caller that needs it twice must keep its own
    // copy of the first answer.
    EXPECT_TRUE(dialog.getPassword().isEmpty());
    EXPECT_TRUE(dialog.passwordField()->text().isEmpty());
    EXPECT_TRUE(dialog.confirmationField()->text().isEmpty());
    // The log was cleared in the fixture's constructor, so this covers the refused attempt as well
    // as the accepted one.
    EXPECT_FALSE(jup_test::test_log().contains("alpha"));
    EXPECT_FALSE(jup_test::test_log().contains("localize not found"));
}

TEST_F(password_test, empty_password_is_refused_in_both_modes)
{
    for (const int mode : {PasswordConfirmDialog::mode_new_password,
                           PasswordConfirmDialog::mode_password_only}) {
        QString refusal;
        bool open_after_refusal = false;
        when_modal<PasswordConfirmDialog>([&](PasswordConfirmDialog& up) {
            type_and_confirm(up, QString(), QString(), &refusal);
            open_after_refusal = up.isVisible();
            // The refusal leaves the dialog open, so the callback has to end it itself; this
            // cancel is where the result 1 comes from.
            up.cancelButton()->click();
        });
        EXPECT_EQ(dialog.runModal(nullptr, mode), 1) << mode;
        EXPECT_EQ(refusal, QStringLiteral("The password must not be empty.")) << mode;
        EXPECT_TRUE(open_after_refusal) << mode;
    }
}

TEST_F(password_test, password_only_accepts_any_text_without_confirmation)
{
    // Starts as true so that the check below fails if the callback never runs.
    bool confirmation_shown = true;
    when_modal<PasswordConfirmDialog>([&](PasswordConfirmDialog& up) {
        confirmation_shown = up.confirmationField()->isVisible();
        // A single space counts as a password: it is neither trimmed nor taken for empty, and
        // getPassword returns it unchanged.
        type_and_confirm(up, QStringLiteral(" "), QString(), nullptr);
    });
    EXPECT_EQ(dialog.runModal(nullptr, PasswordConfirmDialog::mode_password_only), 0);
    EXPECT_FALSE(confirmation_shown);
    EXPECT_EQ(dialog.getPassword(), QStringLiteral(" "));
}

TEST_F(password_test, fields_are_empty_each_time_the_dialog_opens)
{
    struct run {
        int mode;
        bool confirm;
    };
    // The order matters: the second run follows a cancelled one and the third a confirmed one
    // whose password nobody fetched, so both ways of leaving text behind are tried.
    const run runs[] = {{PasswordConfirmDialog::mode_new_password, false},
                        {PasswordConfirmDialog::mode_password_only, true},
                        {PasswordConfirmDialog::mode_new_password, true}};
    for (const auto& [mode, confirm] : runs) {
        // A placeholder that is not empty, so the checks below cannot pass unless the callback
        // really read the fields.
        QString found_password = QStringLiteral("unset");
        QString found_confirmation = QStringLiteral("unset");
        when_modal<PasswordConfirmDialog>([&](PasswordConfirmDialog& up) {
            found_password = up.passwordField()->text();
            found_confirmation = up.confirmationField()->text();
            up.passwordField()->setText(QStringLiteral("left behind"));
            // Same text as in the password field, so that the confirmed run in new-password mode
            // is not refused and no alert needs an answer.
            up.confirmationField()->setText(QStringLiteral("left behind"));
            (confirm ? up.okButton() : up.cancelButton())->click();
        });
        dialog.runModal(nullptr, mode);
        EXPECT_TRUE(found_password.isEmpty()) << mode;
        EXPECT_TRUE(found_confirmation.isEmpty()) << mode;
    }
    // A cancelled run leaves no password to hand out, nor does a later cancel keep one.
    EXPECT_EQ(dialog.getPassword(), QStringLiteral("left behind"));
    when_modal<PasswordConfirmDialog>(
        [](PasswordConfirmDialog& up) { up.cancelButton()->click(); });
    EXPECT_EQ(dialog.runModal(nullptr, PasswordConfirmDialog::mode_password_only), 1);
    EXPECT_TRUE(dialog.getPassword().isEmpty());
}

}  // namespace

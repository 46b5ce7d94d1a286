// Error questions: the answer buttons, every way out of the dialog answering, the password
// question, and the error alert.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "desktop/dialog_driver.h"
#include "ui/dialogs/error_report_dlg.h"
#include "ui/dialogs/password_confirm_dialog.h"
#include "ui/jup_dialog_runners.h"

namespace {

// Puts error questions to the dialogs and checks which answer ends up in the error object. The
// question runs modally and blocks the test, so each test first arms an action with when_modal and
// then asks; the action runs inside the dialog's event loop, notes what is shown and presses a
// button. Once the call has returned, the test reads the decision and properties from the error,
// and compares the noted texts.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using jup_test::when_modal;

// The mask holds the answers on offer, one bit each. The status matters as well:
// status_need_password brings up the password dialog, the other statuses used here the error
// dialog.
std::shared_ptr<wyn::wyn_error> make_error(wyn::wyn_status status, unsigned mask,
                                           const std::string& path = "/home/u/report.txt")
{
    const wyn::wyn_file_exception e(status, wyn::place_read, path, "read", 5);
    return std::make_shared<wyn::wyn_error>(e, mask);
}

// Keeps the order of answerButtons(), so that comparing two lists checks the order of the answers
// along with their texts.
QStringList captions(const ErrorReportDlg& dialog)
{
    QStringList texts;
    for (const ErrorButton* button : dialog.answerButtons())
        texts << button->text();
    return texts;
}

// Both dialogs live as long as the test, so a test that asks several times reuses them and would
// notice anything left over from the question before. The registry is declared first and therefore
// outlives the dialogs.
class error_question_test : public ::testing::Test {
protected:
    error_question_test() { jup_test::test_log().clear(); }

    void ask(const std::shared_ptr<wyn::wyn_error>& error)
    {
        // Returns only once the question is answered. An action armed after this call would come
        // too late, as nothing would be there to press a button.
        run_error_question(dialog, password, nullptr, error);
    }

    jup_test::test_registry registry;
    ErrorReportDlg dialog;
    PasswordConfirmDialog password;
};

struct mask_case {
    const char* name;
    unsigned mask;
    QStringList captions;
    // The answer pressed, by its place in the row.
    int pressed;
    wyn::wyn_error_action answer;
};

TEST_F(error_question_test, buttons_follow_the_mask_lowest_bit_leftmost)
{
    const mask_case cases[] = {
        {"abort_retry", wyn::action_abort | wyn::action_retry, {"Abort", "Retry"}, 0,
         wyn::action_abort},
        {"skip_row", wyn::action_abort | wyn::action_skip | wyn::action_skip_all,
         {"Abort", "Skip", "Skip All"}, 2, wyn::action_skip_all},
        {"connect", wyn::action_connect, {"Connect"}, 0, wyn::action_connect},
        {"overwrite", wyn::action_overwrite | wyn::action_overwrite_all | wyn::action_ignore_ro,
         {"Overwrite", "Overwrite All", "Ignore Read-Only"}, 1, wyn::action_overwrite_all},
    };
    for (const auto& c : cases) {
        const auto error = make_error(wyn::status_error_access_denied, c.mask);
        QStringList shown;
        // The left edges show where the buttons really stand; the order of the list alone would
        // not prove that the lowest bit is leftmost.
        std::vector<int> lefts;
        when_modal<ErrorReportDlg>([&](ErrorReportDlg& up) {
            shown = captions(up);
            for (const ErrorButton* button : up.answerButtons())
                lefts.push_back(button->geometry().left());
            // The click ends the modal run. For skip_row, place 2 is the third button, "Skip All",
            // so the decision must be action_skip_all.
            up.answerButtons()[static_cast<std::size_t>(c.pressed)]->click();
        });
        ask(error);
        EXPECT_EQ(shown, c.captions) << c.name;
        EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end())) << c.name;
        EXPECT_EQ(error->get_decision(), c.answer) << c.name;
        EXPECT_FALSE(dialog.isVisible()) << c.name;
    }
    // Every control of the dialog found its translation.
    EXPECT_FALSE(jup_test::test_log().contains("localize not found"));
}

TEST_F(error_question_test, many_answers_widen_the_window_and_the_next_question_starts_anew)
{
    const int initial_width = dialog.initialWindowSize().width();
    int wide = 0;
    when_modal<ErrorReportDlg>([&](ErrorReportDlg& up) {
        wide = up.width();
        // 0x3ff has its ten lowest bits set, and each must give a button.
        EXPECT_EQ(up.answerButtons().size(), 10u);
        up.answerButtons().back()->click();
    });
    ask(make_error(wyn::status_error_read_only, 0x3ff));
    EXPECT_GT(wide, initial_width);

    int narrow = 0;
    QStringList shown;
    when_modal<ErrorReportDlg>([&](ErrorReportDlg& up) {
        narrow = up.width();
        shown = captions(up);
        up.answerButtons().front()->click();
    });
    ask(make_error(wyn::status_error_read_only, wyn::action_abort | wyn::action_retry));
    // The same dialog object was widened by the ten answers just before, so its width and its row
    // of buttons must both have been reset for this question.
    EXPECT_EQ(narrow, initial_width);
    EXPECT_EQ(shown, QStringList({"Abort", "Retry"}));
}

TEST_F(error_question_test, closing_or_escape_answers_abort_and_wakes_the_worker)
{
    const std::pair<const char*, std::function<void(ErrorReportDlg&)>> ways_out[] = {
        {"close", [](ErrorReportDlg& up) { up.close(); }},
        {"escape", [](ErrorReportDlg& up) { QTest::keyClick(&up, Qt::Key_Escape); }},
    };
    for (const auto& [name, leave] : ways_out) {
        // Abort is not among the offered answers, yet leaving the dialog must still give abort: it
        // is the way out that does not depend on the mask.
        const auto error = make_error(wyn::status_error_sharing_violation,
                                      wyn::action_retry | wyn::action_skip);
        wyn::wyn_error_action seen_by_worker = wyn::action_none;
        // Stands for the thread that met the error and sleeps until a decision is set. It writes
        // seen_by_worker, which is read here only after join(), so the two threads do not touch it
        // at once.
        std::thread worker([&] { seen_by_worker = error->wait_decision(); });
        when_modal<ErrorReportDlg>(leave);
        ask(error);
        // Taken before the fallback below can set a decision; otherwise action_skip would be
        // checked as if the dialog had given it.
        const wyn::wyn_error_action answered = error->get_decision();
        // Releases the worker of a faulty dialog, so that the test fails instead of hanging.
        if (answered == wyn::action_none)
            error->set_decision(wyn::action_skip);
        worker.join();
        EXPECT_EQ(answered, wyn::action_abort) << name;
        EXPECT_EQ(seen_by_worker, wyn::action_abort) << name;
        EXPECT_EQ(dialog.result(), 1) << name;
    }
}

TEST_F(error_question_test, question_arriving_while_another_is_open_gets_its_own_dialog)
{
    const auto first = make_error(wyn::status_error_access_denied,
                                  wyn::action_abort | wyn::action_retry);
    const auto second = make_error(wyn::status_error_device_full,
                                   wyn::action_skip | wyn::action_skip_all);
    const auto third = make_error(wyn::status_need_password, wyn::action_abort);
    QStringList first_after;
    // Everything in this action happens inside the event loop of the first question, which stays
    // open until the last click. The locals captured by reference stay valid because ask(first)
    // does not return before that.
    when_modal<ErrorReportDlg>([&](ErrorReportDlg& up) {
        // As the idle routine would, while the first question is up.
        when_modal<ErrorReportDlg>(
            [](ErrorReportDlg& other) { other.answerButtons().back()->click(); }, &up);
        // The action for this question was given the open dialog as the one to pass over. Without
        // that, the poll could find the first dialog, still the active modal window, and answer
        // the wrong question.
        ask(second);
        // No window needs to be passed over here: the error dialog underneath is of another type,
        // so the poll does not match it.
        when_modal<PasswordConfirmDialog>([&](PasswordConfirmDialog& asked) {
            asked.passwordField()->setText(QStringLiteral("nested"));
            // And a password question while the password dialog itself is up.
            const auto fourth = make_error(wyn::status_need_password, wyn::action_abort);
            // Here the types are equal again, so the outer password dialog has to be excluded.
            when_modal<PasswordConfirmDialog>(
                [](PasswordConfirmDialog& other) { other.cancelButton()->click(); }, &asked);
            ask(fourth);
            EXPECT_EQ(fourth->get_decision(), wyn::action_abort);
            // The nested question was cancelled in a dialog of its own, so the text typed into the
            // outer one must be untouched.
            EXPECT_EQ(asked.passwordField()->text(), QStringLiteral("nested"));
            asked.okButton()->click();
        });
        ask(third);
        // Read after the nested questions, to show that they did not replace the answers of the
        // first one.
        first_after = captions(up);
        up.answerButtons().back()->click();
    });
    ask(first);
    EXPECT_EQ(second->get_decision(), wyn::action_skip_all);
    // The mask offered only abort, but OK in the password dialog answers retry whatever the mask
    // says.
    EXPECT_EQ(third->get_decision(), wyn::action_retry);
    EXPECT_EQ(first_after, QStringList({"Abort", "Retry"}));
    EXPECT_EQ(first->get_decision(), wyn::action_retry);
}

TEST_F(error_question_test, texts_are_shown_literally)
{
    QString description;
    QString failure;
    // Starts as a value other than the expected one, so the check below passes only if the action
    // has read the label.
    Qt::TextFormat format = Qt::AutoText;
    when_modal<ErrorReportDlg>([&](ErrorReportDlg& up) {
        description = up.descriptionLabel()->text();
        failure = up.failureLabel()->text();
        format = up.failureLabel()->textFormat();
        up.answerButtons().front()->click();
    });
    ask(make_error(wyn::status_error_access_denied, wyn::action_abort, "/tmp/<b>x</b>"));
    EXPECT_EQ(description, QStringLiteral("Access denied."));
    // The tags must arrive as characters. Read as rich text, the path would show a bold x and hide
    // part of the name from the user.
    EXPECT_TRUE(failure.contains(QStringLiteral("\"/tmp/<b>x</b>\""))) << failure.toStdString();
    EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(error_question_test, a_wrong_password_is_said_so_naming_the_archive)
{
    QString description;
    QString failure;
    when_modal<ErrorReportDlg>([&](ErrorReportDlg& up) {
        description = up.descriptionLabel()->text();
        failure = up.failureLabel()->text();
        up.answerButtons().front()->click();
    });
    // The status is the one that reads "Access denied." in the test above. Only the place differs,
    // and it must be enough to change the description and to reduce the second text to the
    // archive's path.
    const wyn::wyn_file_exception e(wyn::status_error_access_denied, wyn::place_password,
                                    "/home/u/secret.7z", "zip_callback/wrong_password", 0);
    ask(std::make_shared<wyn::wyn_error>(
        e, wyn::action_abort | wyn::action_retry | wyn::action_skip));
    EXPECT_EQ(description, QStringLiteral("Wrong password"));
    EXPECT_EQ(failure, QStringLiteral("/home/u/secret.7z"));
}

TEST_F(error_question_test, need_password_asks_for_the_password_instead)
{
    // Cancelled: abort, and nothing comes with it.
    const auto cancelled = make_error(wyn::status_need_password, 0x3);
    // Starts as true so that only a look at the dialog can make it false. A question for an
    // existing password needs no second field to confirm it.
    bool confirmation_shown = true;
    when_modal<PasswordConfirmDialog>([&](PasswordConfirmDialog& up) {
        confirmation_shown = up.confirmationField()->isVisible();
        // Text is typed before cancelling to prove that it is dropped: the properties must stay
        // empty.
        up.passwordField()->setText(QStringLiteral("typed then dropped"));
        up.cancelButton()->click();
    });
    ask(cancelled);
    EXPECT_FALSE(confirmation_shown);
    EXPECT_EQ(cancelled->get_decision(), wyn::action_abort);
    EXPECT_TRUE(cancelled->get_properties().empty());

    // Confirmed: retry with the password as property 300.
    const auto confirmed = make_error(wyn::status_need_password, 0x3);
    when_modal<PasswordConfirmDialog>([&](PasswordConfirmDialog& up) {
        up.passwordField()->setText(QStringLiteral("open sesame"));
        up.okButton()->click();
    });
    ask(confirmed);
    EXPECT_EQ(confirmed->get_decision(), wyn::action_retry);
    const wyn::wyn_properties properties = confirmed->get_properties();
    // Stops the test here if the password is missing, since at() below would throw.
    ASSERT_EQ(properties.count(wyn::property_password), 1u);
    // The type is part of the agreement with whoever reads the property: any_cast throws if the
    // value is held as something other than std::string, a QString for instance.
    EXPECT_EQ(std::any_cast<std::string>(properties.at(wyn::property_password)), "open sesame");

    // The error dialog never came up, and the password stayed nowhere else.
    EXPECT_FALSE(dialog.isVisible());
    // The dialog object lives on after the answer, so both its field and its stored password must
    // have been emptied, and the log must not hold the text either.
    EXPECT_TRUE(password.passwordField()->text().isEmpty());
    EXPECT_TRUE(password.getPassword().isEmpty());
    EXPECT_FALSE(jup_test::test_log().contains("open sesame"));
}

// A name of 10,000 characters has no blank to wrap at: it is elided in the middle, and the
// dialog with its answers stays on the screen.
TEST_F(error_question_test, a_huge_name_keeps_the_dialog_on_the_screen)
{
    // 5 + 10000 + 8 makes 10013 characters, with distinct ends so that the checks can tell which
    // parts survived.
    const std::string name = "/tmp/" + std::string(10000, 'n') + "_end.txt";
    QString failure;
    QSize size;
    QRect screen;
    bool buttons_inside = false;
    when_modal<ErrorReportDlg>([&](ErrorReportDlg& up) {
        failure = up.failureLabel()->text();
        size = up.size();
        // The available geometry leaves out what the desktop reserves, such as a task bar, so the
        // limit is stricter than the whole screen.
        screen = up.screen()->availableGeometry();
        // Set to true only inside the action and then narrowed by each button, so it stays false
        // if the dialog never came up.
        buttons_inside = true;
        for (const ErrorButton* button : up.answerButtons())
            buttons_inside &= up.rect().contains(button->geometry());
        up.answerButtons().back()->click();
    });
    ask(make_error(wyn::status_error_access_denied, wyn::action_abort | wyn::action_skip, name));
    EXPECT_LE(size.width(), screen.width());
    EXPECT_LE(size.height(), screen.height());
    EXPECT_TRUE(buttons_inside);
    EXPECT_TRUE(failure.contains(QStringLiteral("/tmp/nnn"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("_end.txt"))) << failure.toStdString();
    // The character is the ellipsis. Together with the two checks above it shows that the cut lies
    // in the middle: the start of the path and its ending are both kept.
    EXPECT_TRUE(failure.contains(QChar(0x2026)));
    EXPECT_LT(failure.size(), 1000);
}

TEST_F(error_question_test, an_unknown_host_key_offers_to_remember_it_or_cancel)
{
    // The last argument is the text to show. It must appear as it is, without the host or the path
    // in quotes that other errors show.
    const wyn::wyn_file_exception e(wyn::status_error_cant_connect, wyn::place_host_key,
                                    "127.0.0.1", std::string("ED25519 key fingerprint is x."));
    auto error = std::make_shared<wyn::wyn_error>(e, wyn::action_connect | wyn::action_abort);
    QStringList shown;
    QString failure;
    when_modal<ErrorReportDlg>([&](ErrorReportDlg& up) {
        shown = captions(up);
        failure = up.failureLabel()->text();
        up.answerButtons().back()->click();
    });
    ask(error);
    // The place changes the captions, not the answers: abort reads "Cancel" here, and connect gets
    // the long text instead of the plain "Connect" of the mask test. The order by bit still holds,
    // so the last button connects.
    EXPECT_EQ(shown, (QStringList{"Cancel", "Connect and remember this key"}));
    EXPECT_EQ(failure, QStringLiteral("ED25519 key fingerprint is x."));
    EXPECT_EQ(error->get_decision(), wyn::action_connect);
}

TEST_F(error_question_test, the_password_question_names_the_user_and_the_server)
{
    // The prompt is made from the address: the scheme and the folder are left out, a port is kept.
    // Without a user the "... on" part goes as well, as the third case shows.
    const struct {
        std::string path, prompt;
    } cases[] = {
        {"ftp://tester@files.example:2121", "Password for tester on files.example:2121"},
        {"sftp://root@127.0.0.1/home", "Password for root on 127.0.0.1"},
        {"ftp://files.example", "Password for files.example"},
    };
    for (const auto& c : cases) {
        QString prompt;
        when_modal<PasswordConfirmDialog>([&](PasswordConfirmDialog& up) {
            prompt = up.prompt();
            up.cancelButton()->click();
        });
        ask(make_error(wyn::status_need_password, 0x3, c.path));
        EXPECT_EQ(prompt.toStdString(), c.prompt);
    }
}

TEST_F(error_question_test, error_alert_shows_the_text_literally)
{
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    when_modal<QMessageBox>([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        format = box.textFormat();
        box.buttons().front()->click();
    });
    // The call blocks until the box is answered, so the action above has filled the three
    // variables by the time it returns. The text mixes markup with percent signs to show that it
    // is neither rendered nor used as a format string.
    EXPECT_EQ(run_error_report_alert(nullptr, "100% <b>x</b> %s"), 0);
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(text, QStringLiteral("100% <b>x</b> %s"));
    EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace

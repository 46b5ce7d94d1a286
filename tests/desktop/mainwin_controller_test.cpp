// The main window's controller: menu and tool bar actions, the alerts it answers, queued work
// during a modal alert, and the window frame kept from run to run.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "core/commands/wyn_stub_command.h"
#include "core/panel/wyn_context.h"
#include "desktop/dialog_driver.h"
#include "mainwin_fixture.h"
#include "support/qt_test_app.h"
#include "ui/dialogs/choose_drive.h"
#include "ui/dialogs/error_report_dlg.h"
#include "ui/dialogs/make_directory_dialog.h"
#include "ui/dialogs/password_confirm_dialog.h"
#include "ui/file_controller.h"
#include "ui/jq_tab_view.h"
#include "ui/jup_files_model.h"
#include "ui/jup_files_view.h"
#include "ui/jup_rect.h"
#include "ui/main_window.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

class main_window : public ::testing::Test {
protected:
    main_window()
    {
        reg.place_view(1020, folder.dir.path(), false);
        reg.place_view(1024, folder.dir.path(), true);
    }
    ~main_window() override { reg.reg.dialogs.set_controller(&reg.reg.dialogs.controller); }

    // Makes the controller and installs it as the program does.
    std::unique_ptr<FileController> make_controller()
    {
        auto controller = std::make_unique<FileController>();
        reg.reg.dialogs.set_controller(controller.get());
        controller->awakeFromNib();
        return controller;
    }

    // Runs `answer` on the modal alert once it is up, from the core's queue: the queue only
    // runs from the idle timer, so this also shows that the timer fires inside the alert.
    void answer_alert_from_queue(std::function<void(QMessageBox&)> answer)
    {
        QTimer::singleShot(0, [this, answer] {
            reg.reg.traverse_queue.schedule([this, answer] {
                ran_in_queue = true;
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    answer(*box);
            });
        });
        // A fault must fail the test, not hang it.
        QTimer::singleShot(10000, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
    }

    static QPushButton* button(QMessageBox& box, const std::string& text)
    {
        for (QAbstractButton* candidate : box.buttons())
            if (candidate->text().toStdString() == text)
                return qobject_cast<QPushButton*>(candidate);
        ADD_FAILURE() << "no button " << text;
        return nullptr;
    }

    std::string text(const char* key) { return reg.reg.localize.load_string(key); }

    mainwin_test::config_home home;
    mainwin_test::fixture_folder folder;
    mainwin_test::registry reg;
    bool ran_in_queue = false;
};

TEST_F(main_window, builds_a_panel_on_each_side_with_the_left_one_focused)
{
    auto controller = make_controller();
    MainWindow* window = controller->getMainWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    JUPFilesView* left = controller->getView(wyn::location_left);
    JUPFilesView* right = controller->getView(wyn::location_right);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->tag(), 1020u);
    EXPECT_EQ(right->tag(), 1024u);
    EXPECT_TRUE(window->tabView(wyn::location_left)->currentPage()->isAncestorOf(left));
    EXPECT_EQ(controller->getTabViewByLocation(wyn::location_right),
              window->tabView(wyn::location_right));
    EXPECT_EQ(left->getContext()->get_current_path(), folder.dir.path());
    EXPECT_FALSE(left->is_brief_mode());
    EXPECT_TRUE(right->is_brief_mode());
    EXPECT_TRUE(left->currentPresentation()->hasFocus());
    EXPECT_EQ(reg.reg.processor.get_active_view(), left->getContext().get());
    EXPECT_EQ(reg.reg.dialogs.get_active_tab(wyn::location_right), 1024u);

    void* shown = nullptr;
    reg.reg.dialogs.get_main_window(shown);
    EXPECT_EQ(shown, window);
    wyn::wyn_rect rect;
    ASSERT_TRUE(reg.reg.dialogs.get_main_window_rect(rect));
    const QRect frame = window->frameGeometry();
    EXPECT_EQ(convertWynRectToQRect(rect), frame);
    EXPECT_LE(rect.top, rect.bottom) << "top-left screen coordinates";
    // The places list is a window of the controller's own, over the main window.
    wyn::command::wyn_choose_drive_arg choose_drive;
    jup_test::when_modal<ChooseDrive>([](ChooseDrive& up) { up.cancelButton()->click(); });
    EXPECT_EQ(reg.reg.dialogs.run_choose_drive_dlg(choose_drive), wyn::dlg_result_cancel);
    EXPECT_TRUE(controller->standIn().calls().empty());

    delete window;
    EXPECT_EQ(controller->get_main_window(), nullptr);
    const wyn::wyn_rect none = controller->get_main_window_rect();
    EXPECT_EQ(std::vector<int>({none.left, none.top, none.right, none.bottom}),
              std::vector<int>({0, 0, 0, 0}));
}

// Settings or a log that cannot be kept are named in one warning over the window, as plain
// text; nothing is shown when both can be kept.
TEST_F(main_window, says_once_in_the_window_what_cannot_be_kept)
{
    auto controller = make_controller();
    MainWindow* window = controller->getMainWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const std::string writable = folder.dir.path();
    EXPECT_EQ(window->tellWhatIsNotKept(writable + "/jup.xml", writable), nullptr);
    const std::string gone = writable + "/missing";
    QMessageBox* box = window->tellWhatIsNotKept(gone + "/jup.xml", gone);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text().toStdString(),
              "Settings cannot be kept: the folder \"" + gone +
                  "\" cannot be written.\nThe log cannot be kept: the folder \"" + gone +
                  "\" cannot be written.");
    EXPECT_NE(box->windowModality(), Qt::ApplicationModal);
    int boxes = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(top) && top->isVisible()) ++boxes;
    EXPECT_EQ(boxes, 1);
    box->close();
}

TEST_F(main_window, every_menu_item_and_tool_button_runs_its_action)
{
    auto controller = make_controller();
    std::vector<wyn::wyn_action> ran;
    for (int number = wyn::c_action_first; number <= wyn::c_action_last; ++number)
        reg.reg.processor.set_command_factory(
            static_cast<wyn::wyn_action>(number),
            [&ran](auto context, wyn::wyn_action action, const wyn::wyn_run_details& details) {
                EXPECT_EQ(details.key, 0u);
                EXPECT_FALSE(details.no_dialog);
                ran.push_back(action);
                return std::make_shared<wyn::command::wyn_stub_command>(context, action, false,
                                                                       false);
            });
    std::set<int> offered;
    for (QAction* action : controller->getMainWindow()->commandActions()) {
        const int number = action->property(c_action_property).toInt();
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_FALSE(action->text().isEmpty()) << "a translated title";
        ran.clear();
        action->trigger();
        EXPECT_EQ(ran, std::vector<wyn::wyn_action>{static_cast<wyn::wyn_action>(number)});
        offered.insert(number);
    }
    // Every command of the window is in a menu or on the tool bar.
    const std::set<int> expected = {11, 1,  38, 37, 17, 15, 16, 22, 18, 19, 21, 23, 25, 12,
                                    5,  9,  32, 33, 34, 29, 30, 13, 14, 28, 27, 20, 36, 40,
                                    39, 49, 47, 50, 51, 52, 53, 43, 44, 45, 46, 10};
    EXPECT_EQ(offered, expected);

    // A command that fails stays inside the processor.
    reg.reg.processor.set_command_factory(
        wyn::wyn_action::reload,
        [](auto, wyn::wyn_action, const wyn::wyn_run_details&)
            -> wyn::wyn_processor::command_ptr { throw std::runtime_error("broken"); });
    EXPECT_NO_THROW(controller->runAction(wyn::wyn_action::reload));
}

TEST_F(main_window, queued_work_runs_while_the_delete_alert_is_up)
{
    auto controller = make_controller();
    controller->getMainWindow()->show();
    wyn::command::wyn_delete_files_arg arg;
    arg.count = 2;
    arg.caption = "100%s <b>done</b>.txt";

    struct answer_case {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        wyn::wyn_dlg_result result;
    };
    const answer_case cases[] = {
        {"delete", [&](QMessageBox& box) { button(box, text("IDS_BUTTON_DELETE"))->click(); },
         wyn::dlg_result_ok},
        {"cancel", [&](QMessageBox& box) { button(box, text("IDS_BUTTON_NDELETE"))->click(); },
         wyn::dlg_result_cancel},
        {"closed", [](QMessageBox& box) { box.close(); }, wyn::dlg_result_cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ran_in_queue = false;
        std::string shown_text;
        Qt::TextFormat format = Qt::AutoText;
        answer_alert_from_queue([&](QMessageBox& box) {
            shown_text = box.text().toStdString();
            format = box.textFormat();
            c.answer(box);
        });
        EXPECT_EQ(reg.reg.dialogs.run_delete_dlg(arg), c.result);
        EXPECT_TRUE(ran_in_queue);
        // The names are shown as they are: no format, no markup.
        EXPECT_EQ(shown_text, reg.reg.localize.get_delete_text(arg.caption));
        EXPECT_EQ(format, Qt::PlainText);
    }

    // A name too long for a line keeps its start and its end, and the box fits the screen.
    std::string deep = "/srv/share";
    while (deep.size() < 280) deep += "/folder_" + std::to_string(deep.size());
    arg.count = 1;
    arg.caption = deep + "/budget_final.ods";
    QString shown;
    int box_width = 0;
    answer_alert_from_queue([&](QMessageBox& box) {
        shown = box.text();
        box_width = box.width();
        button(box, text("IDS_BUTTON_NDELETE"))->click();
    });
    EXPECT_EQ(reg.reg.dialogs.run_delete_dlg(arg), wyn::dlg_result_cancel);
    EXPECT_TRUE(shown.contains(QStringLiteral("\n/srv/share/"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("budget_final.ods\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LE(box_width, QGuiApplication::primaryScreen()->availableGeometry().width());
}

TEST_F(main_window, error_questions_run_the_error_report_and_password_dialogs)
{
    auto controller = make_controller();
    controller->getMainWindow()->show();
    const wyn::wyn_file_exception failure(wyn::status_error_access_denied, wyn::place_open_file,
                                          "/x/a", "open", 13);
    struct question_case {
        const char* name;
        unsigned allowed;
        wyn::wyn_error_action click;  // action_none: the dialog is closed
        wyn::wyn_error_action decision;
    };
    const question_case cases[] = {
        {"retry", wyn::action_abort | wyn::action_retry | wyn::action_skip, wyn::action_retry,
         wyn::action_retry},
        {"closed", wyn::action_abort | wyn::action_ignore, wyn::action_none, wyn::action_abort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = std::make_shared<wyn::wyn_error>(failure, c.allowed);
        std::size_t offered = 0;
        ran_in_queue = false;
        QTimer::singleShot(0, [&] {
            reg.reg.traverse_queue.schedule([&] {
                ran_in_queue = true;
                auto* dialog = qobject_cast<ErrorReportDlg*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                offered = dialog->answerButtons().size();
                if (c.click == wyn::action_none) {
                    dialog->close();
                    return;
                }
                for (ErrorButton* answer : dialog->answerButtons())
                    if (answer->errorAction() == c.click)
                        answer->click();
            });
        });
        reg.reg.dialogs.show_error(error);
        EXPECT_TRUE(ran_in_queue);
        EXPECT_EQ(error->get_decision(), c.decision);
        EXPECT_EQ(offered, static_cast<std::size_t>(__builtin_popcount(c.allowed)));
    }

    // A password question asks for the password; cancelled, it answers abort with no
    // password.
    const wyn::wyn_file_exception locked(wyn::status_need_password, wyn::place_open_file,
                                         "/a.zip", "open", 0);
    auto question = std::make_shared<wyn::wyn_error>(locked, wyn::action_abort);
    ran_in_queue = false;
    QTimer::singleShot(0, [&] {
        reg.reg.traverse_queue.schedule([&] {
            ran_in_queue = true;
            auto* dialog =
                qobject_cast<PasswordConfirmDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->close();
        });
    });
    reg.reg.dialogs.show_error(question);
    EXPECT_TRUE(ran_in_queue);
    EXPECT_EQ(question->get_decision(), wyn::action_abort);
    EXPECT_TRUE(question->get_properties().empty());
}

TEST_F(main_window, error_reports_show_the_description_as_plain_text)
{
    auto controller = make_controller();
    std::string shown;
    std::size_t buttons = 0;
    Qt::TextFormat format = Qt::AutoText;
    answer_alert_from_queue([&](QMessageBox& box) {
        shown = box.text().toStdString();
        buttons = box.buttons().size();
        format = box.textFormat();
        box.close();
    });
    EXPECT_EQ(controller->show_error_report("<b>%s</b> denied"), 0);
    EXPECT_TRUE(ran_in_queue);
    EXPECT_EQ(shown, "<b>%s</b> denied");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(buttons, 1u);
}

TEST_F(main_window, later_activations_reload_the_panels)
{
    auto controller = make_controller();
    MainWindow* window = controller->getMainWindow();
    JUPFilesView* left = controller->getView(wyn::location_left);
    JUPFilesView* right = controller->getView(wyn::location_right);
    const int rows = left->model()->rowCount();
    mainwin_test::write_file(folder.dir / "new.txt", "n");
    // The first activation after start-up is the window appearing: nothing is reloaded.
    emit window->activated();
    EXPECT_EQ(left->model()->rowCount(), rows);
    emit window->activated();
    EXPECT_EQ(left->model()->rowCount(), rows + 1);
    EXPECT_EQ(right->model()->rowCount(), rows + 1) << "the target panel too";
}

TEST_F(main_window, closing_keeps_the_frame_for_the_next_run)
{
    const QRect frame(70, 60, 820, 540);
    {
        auto controller = make_controller();
        MainWindow* window = controller->getMainWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->setGeometry(frame);
        QApplication::processEvents();
        EXPECT_TRUE(window->close());
    }
    auto again = make_controller();
    MainWindow* window = again->getMainWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->geometry(), frame);
}

}  // namespace

namespace {

TEST_F(main_window, f11_enters_full_screen_and_leaves_it_in_the_state_it_had)
{
    auto controller = make_controller();
    MainWindow* window = controller->getMainWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QAction* full = window->fullScreenAction();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->text(), "Enter Full Screen");
    EXPECT_EQ(full->shortcut(), QKeySequence(Qt::Key_F11));

    for (const bool maximized : {false, true}) {
        SCOPED_TRACE(maximized);
        window->setWindowState(maximized ? Qt::WindowMaximized : Qt::WindowNoState);
        full->trigger();
        EXPECT_TRUE(window->isFullScreen());
        EXPECT_EQ(full->text(), "Exit Full Screen");
        full->trigger();
        EXPECT_FALSE(window->isFullScreen());
        EXPECT_EQ(window->isMaximized(), maximized);
        EXPECT_EQ(full->text(), "Enter Full Screen");
    }
}

}  // namespace

namespace {

TEST_F(main_window, menu_items_show_their_keys_as_text_only)
{
    auto controller = make_controller();
    MainWindow* window = controller->getMainWindow();
    const struct {
        wyn::wyn_action action;
        QString text;
    } cases[] = {
        {wyn::wyn_action::copy_files, "Copy Files\tF5"},
        {wyn::wyn_action::pack_files, "Pack Files\tAlt+F5"},
        {wyn::wyn_action::delete_files, "Delete Files\tF8"},
        {wyn::wyn_action::run_terminal, "Run Terminal\tCtrl+Shift+T"},
        {wyn::wyn_action::action_bookmark_add, "Add Bookmark\tCtrl+Alt+B"},
        {wyn::wyn_action::list_view, "List\tMeta+1"},
        {wyn::wyn_action::select_all, "Select All\tCtrl+A"},
    };
    for (const auto& c : cases) {
        QAction* item = nullptr;
        for (QAction* action : window->commandActions())
            if (action->property(c_action_property).toInt() == static_cast<int>(c.action))
                for (QObject* owner : action->associatedObjects())
                    if (qobject_cast<QMenu*>(owner)) item = action;
        ASSERT_NE(item, nullptr) << c.text.toStdString();
        EXPECT_EQ(item->text(), c.text);
        // The keyboard manager runs the key; a shortcut of the menu would run it again.
        EXPECT_TRUE(item->shortcut().isEmpty()) << c.text.toStdString();
    }
}

}  // namespace

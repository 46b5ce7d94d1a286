// The select dialog, the visited-directories menu and the bookmark editor with their
// runners: what they show, what they write back, and when.
#include <gtest/gtest.h>

#include <list>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/services/wyn_bookmark_shortcut_provider.h"
#include "desktop/dialog_driver.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialogs/bookmark_edit_dialog.h"
#include "ui/dialogs/select_dlg.h"
#include "ui/jup_dialog_runners.h"

namespace {

// Runs the selection dialog, the visited-directories popup and the bookmark editor through their
// runner functions and checks the arguments afterwards. Because a runner returns only when its
// window has closed, a callback is registered first, through when_modal for dialogs and when_menu
// for the popup, to read the widgets and end them. A runner answers 0 for a confirmed choice and 1
// for a cancelled one, and a cancelled run must leave its argument as it was.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using jup_test::when_modal;
using select_arg = wyn::command::wyn_select_arg;

// The menu and bookmark tests use this fixture too, for its registry; they leave the dialog member
// alone. The registry is declared first, so it exists before the dialog and outlives it.
class select_dialog : public ::testing::Test {
protected:
    select_dialog() { jup_test::test_log().clear(); }

    std::list<std::string> history()
    {
        std::list<std::string> out;
        reg.options.get_values("select.masks", out);
        return out;
    }

    jup_test::test_registry reg;
    SelectDlg dialog;
};

TEST_F(select_dialog, proposes_the_mask_and_keeps_fifty_masks_most_recent_first)
{
    reg.options.set_values("select.masks", {"*.txt", "*.pdf"}, 50);
    // This mask is second in the stored list, so finding it in the edit field shows that the text
    // comes from the argument and not from the first item.
    select_arg arg{{0, 0, 400, 300}, "*.pdf", true};
    QStringList items;
    QString shown;
    when_modal<SelectDlg>([&](SelectDlg& up) {
        for (int i = 0; i < up.maskBox()->count(); ++i) items << up.maskBox()->itemText(i);
        shown = up.maskBox()->currentText();
        up.selectButton()->click();
    });
    EXPECT_EQ(run_select_dialog(dialog, nullptr, arg), 0);
    EXPECT_EQ(items, (QStringList{"*.txt", "*.pdf"}));
    EXPECT_EQ(shown, "*.pdf");
    EXPECT_TRUE(arg.select);
    // The confirmed mask moves to the front and is not stored twice.
    EXPECT_EQ(history(), (std::list<std::string>{"*.pdf", "*.txt"}));

    for (int i = 0; i < 51; ++i) {
        select_arg more{{}, "m" + std::to_string(i), true};
        when_modal<SelectDlg>([](SelectDlg& up) { up.selectButton()->click(); });
        run_select_dialog(dialog, nullptr, more);
    }
    // The loop adds m0 to m50 to the two masks already there, 53 in all. The limit of 50 drops the
    // three oldest, *.txt, *.pdf and m0, which leaves m1 at the end.
    const auto kept = history();
    EXPECT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept.front(), "m50");
    EXPECT_EQ(kept.back(), "m1");
}

TEST_F(select_dialog, deselect_returns_the_mask_and_an_empty_mask_keeps_it_open)
{
    select_arg arg{{}, "*.*", true};
    bool still_open = false;
    when_modal<SelectDlg>([&](SelectDlg& up) {
        up.maskBox()->setEditText(QString());
        up.deselectButton()->click();
        // Read between the two clicks: the first one, with an empty field, must not close the
        // dialog, and the second one ends it with a real mask.
        still_open = up.isVisible();
        up.maskBox()->setEditText(QStringLiteral("*.tmp"));
        up.deselectButton()->click();
    });
    EXPECT_EQ(run_select_dialog(dialog, nullptr, arg), 0);
    EXPECT_TRUE(still_open);
    EXPECT_FALSE(arg.select);
    EXPECT_EQ(arg.mask, "*.tmp");

    // The text is edited before Cancel, so an unchanged mask shows that the edit was discarded.
    select_arg cancelled{{}, "*.c", true};
    when_modal<SelectDlg>([](SelectDlg& up) {
        up.maskBox()->setEditText(QStringLiteral("*.h"));
        up.cancelButton()->click();
    });
    EXPECT_EQ(run_select_dialog(dialog, nullptr, cancelled), 1);
    EXPECT_EQ(cancelled.mask, "*.c");
    EXPECT_TRUE(cancelled.select);
}

// Calls `action` with the menu once it has popped up.
void when_menu(std::function<void(QMenu&)> action)
{
    // The timer has no parent and deletes itself on both ways out. The counter sits behind a
    // shared pointer because a lambda that is not mutable cannot change its own copies.
    auto* timer = new QTimer;
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, polls, action] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && menu->isVisible()) {
            // Stopped before the action runs, so that a nested event loop in there cannot fire the
            // timer and start the action again.
            timer->stop();
            timer->deleteLater();
            action(*menu);
            return;
        }
        // At 5 ms a tick this gives up after about ten seconds.
        if (++*polls > 2000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the menu never showed up";
        }
    });
    timer->start(5);
}

TEST_F(select_dialog, visited_menu_checks_the_current_folder_and_returns_the_choice)
{
    wyn::command::wyn_visited_dirs_arg arg{"/b", {"/a", "/b", "/c&d"}, {10, 20, 300, 400}};
    QStringList titles;
    std::vector<bool> checked;
    when_menu([&](QMenu& menu) {
        for (QAction* item : menu.actions()) {
            titles << item->text();
            checked.push_back(item->isChecked());
        }
        // Triggering an action from code does not close the menu, so it is closed as well to let
        // the runner return.
        menu.actions().at(2)->trigger();
        menu.close();
    });
    EXPECT_EQ(run_visited_directory_menu(nullptr, arg), 0);
    // A single & in a menu text marks a shortcut letter, so the title doubles it. The returned
    // path has just one.
    EXPECT_EQ(titles, (QStringList{"/a", "/b", "/c&&d"}));
    EXPECT_EQ(checked, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(arg.current, "/c&d");

    when_menu([](QMenu& menu) { QTest::keyClick(&menu, Qt::Key_Escape); });
    EXPECT_EQ(run_visited_directory_menu(nullptr, arg), 1);
    EXPECT_EQ(arg.current, "/c&d");
}

TEST_F(select_dialog, an_empty_history_shows_its_placeholder_disabled)
{
    const std::string placeholder = reg.localize.load_string("IDS_NO_DIRECTORY");
    // The placeholder text is the sole entry, as the localisation gives it, and must not be
    // offered as a folder to go to.
    wyn::command::wyn_visited_dirs_arg arg{"/x", {placeholder}, {}};
    bool enabled = true;
    when_menu([&](QMenu& menu) {
        enabled = menu.actions().at(0)->isEnabled();
        menu.close();
    });
    EXPECT_EQ(run_visited_directory_menu(nullptr, arg), 1);
    EXPECT_FALSE(enabled);
}

TEST_F(select_dialog, bookmark_editor_writes_back_only_when_confirmed)
{
    BookmarkEditDialog editor;
    wyn::wyn_bookmark bookmark{"Projects", "/home/me/Projects"};
    const wyn::wyn_rect rect{0, 0, 800, 600};
    QString name_shown;
    when_modal<BookmarkEditDialog>([&](BookmarkEditDialog& up) {
        name_shown = up.nameField()->text();
        up.nameField()->setText(QStringLiteral("changed"));
        up.cancelButton()->click();
    });
    EXPECT_EQ(run_bookmark_dialog(editor, nullptr, &rect, bookmark), 1);
    EXPECT_EQ(name_shown, "Projects");
    // The field was changed before Cancel, and the bookmark still has its old name.
    EXPECT_EQ(bookmark.name, "Projects");

    when_modal<BookmarkEditDialog>([](BookmarkEditDialog& up) {
        up.nameField()->setText(QStringLiteral("Work"));
        up.pathField()->setText(QStringLiteral("/srv/work"));
        up.okButton()->click();
    });
    // The same editor is used again after the cancelled run, and now both fields reach the
    // bookmark.
    EXPECT_EQ(run_bookmark_dialog(editor, nullptr, &rect, bookmark), 0);
    EXPECT_EQ(bookmark.name, "Work");
    EXPECT_EQ(bookmark.path, "/srv/work");
}

}  // namespace

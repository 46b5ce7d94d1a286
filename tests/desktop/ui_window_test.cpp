// Window base (frame saving, edit keys) and dialog base (results, validation, rectangles).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialog_base.h"
#include "ui/jq_window.h"
#include "ui/jup_rect.h"

namespace {

// Exercises the window and dialog base classes with real widgets: saving and restoring a frame,
// choosing an edit command for a key press and handing it to the focused widget, and running a
// dialog to a result. Dialog tests that need input queue a step on a zero-delay timer, which fires
// once runModal() has started its event loop. Rectangle conversion and centring are checked last,
// by plain arithmetic.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using jup_test::config_home;

TEST(window_frame, is_saved_on_move_and_restored_under_its_name)
{
    // Comes first because the settings path lies under its directory, and the frames of this test
    // are stored there.
    config_home home;
    EXPECT_EQ(frame_settings_path().toStdString(), home.dir() / "jup/jup.conf");
    const QRect frame(60, 70, 320, 240);
    QRect left_at;
    {
        JQWindow window;
        // False means that nothing was stored yet; the name still takes effect, as the later moves
        // are saved under it.
        EXPECT_FALSE(window.setFrameAutosaveName(QStringLiteral("Lorvanta Main Window")));
        window.show();
        window.setGeometry(frame);
        // move() places the outer frame while setGeometry() places the area inside it, so the two
        // positions can differ by the window decoration.
        window.move(90, 80);
        QApplication::processEvents();
        left_at = window.geometry();
        EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(90, 80));
    }
    QSettings settings(frame_settings_path(), QSettings::IniFormat);
    EXPECT_TRUE(settings.contains(QStringLiteral("Lorvanta Main Window")));

    JQWindow again;
    EXPECT_TRUE(again.setFrameAutosaveName(QStringLiteral("Lorvanta Main Window")));
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.geometry(), left_at);
    EXPECT_EQ(again.frameGeometry().topLeft(), QPoint(90, 80));
    EXPECT_EQ(again.size(), frame.size());
    // Another name has nothing stored.
    JQWindow other;
    EXPECT_FALSE(other.setFrameAutosaveName(QStringLiteral("find_window")));
}

// A scan code of 0 stands for an unknown key position, in which case the letter decides.
struct key_case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    quint32 scan_code;
    quint32 native_modifiers;
    edit_command command;
};

TEST(edit_keys, ctrl_alone_with_the_key_position_chooses_the_command)
{
    // Once a position is given the letter no longer matters: Key_C at 55 pastes, and Key_A at 24
    // gives nothing instead of falling back to select-all. Another modifier beside Ctrl, or the
    // 0x2 bit in the native ones, rules a command out.
    const key_case cases[] = {
        {"ctrl_x", Qt::Key_X, Qt::ControlModifier, 0, 0, edit_command::cut},
        {"ctrl_c", Qt::Key_C, Qt::ControlModifier, 0, 0, edit_command::copy},
        {"ctrl_v", Qt::Key_V, Qt::ControlModifier, 0, 0, edit_command::paste},
        {"ctrl_a", Qt::Key_A, Qt::ControlModifier, 0, 0, edit_command::select_all},
        // By position: the key at the US A position is Q on an AZERTY keyboard.
        {"azerty_q_at_a", Qt::Key_Q, Qt::ControlModifier, 38, 0, edit_command::select_all},
        {"position_wins_over_letter", Qt::Key_C, Qt::ControlModifier, 55, 0,
         edit_command::paste},
        {"other_position", Qt::Key_A, Qt::ControlModifier, 24, 0, edit_command::none},
        {"caps_lock_on", Qt::Key_C, Qt::ControlModifier, 54, 0x2 | 0x4, edit_command::none},
        {"with_shift", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, 54, 0,
         edit_command::none},
        {"with_alt", Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, 0, 0,
         edit_command::none},
        {"with_meta", Qt::Key_C, Qt::ControlModifier | Qt::MetaModifier, 0, 0,
         edit_command::none},
        {"keypad", Qt::Key_C, Qt::ControlModifier | Qt::KeypadModifier, 0, 0,
         edit_command::none},
        {"no_ctrl", Qt::Key_C, Qt::NoModifier, 54, 0, edit_command::none},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scan_code, 0,
                              c.native_modifiers);
        EXPECT_EQ(edit_command_for_key(event), c.command) << c.name;
    }
}

TEST(edit_keys, reach_the_focus_widget_that_has_the_command)
{
    JQWindow window;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* edit = new QLineEdit(QStringLiteral("name.txt"));
    auto* button = new QPushButton(QStringLiteral("OK"));
    layout->addWidget(edit);
    layout->addWidget(button);
    window.setCentralWidget(central);
    window.show();
    edit->setFocus();
    ASSERT_EQ(window.focusWidget(), edit);

    // Ctrl and the key at the A position, which the line edit itself would not take for
    // select-all, reaches it through the window.
    QKeyEvent azerty(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, 38, 0, 0x4);
    QApplication::sendEvent(edit, &azerty);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("name.txt"));

    edit->deselect();
    // Differs from the previous key press only by the 0x2 bit. The selection was cleared first,
    // since a leftover one would spoil the check.
    QKeyEvent caps(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, 38, 0, 0x4 | 0x2);
    EXPECT_FALSE(window.performKeyEquivalent(&caps));
    QApplication::sendEvent(edit, &caps);
    EXPECT_FALSE(edit->hasSelectedText());

    // A button has no select-all: the key goes its normal way.
    button->setFocus();
    QKeyEvent select_all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, 38, 0, 0x4);
    EXPECT_FALSE(window.performKeyEquivalent(&select_all));
}

// A focusable view with its own select-all, as the file panel has.
class selecting_view : public QWidget {
    Q_OBJECT

public:
    selecting_view() { setFocusPolicy(Qt::StrongFocus); }
    int selected = 0;

public slots:
    // Being a slot, it can be called by name through Qt's meta-object system. Q_OBJECT in a .cpp
    // file is also why the file includes its own .moc at the end.
    void selectAll() { ++selected; }
};

TEST(edit_keys, come_before_the_menu_shortcuts_only_where_the_focus_can_take_them)
{
    JQWindow window;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* view = new selecting_view;
    auto* button = new QPushButton(QStringLiteral("OK"));
    layout->addWidget(view);
    layout->addWidget(button);
    window.setCentralWidget(central);
    QAction* menu_item = window.menuBar()->addMenu(QStringLiteral("Edit"))->addAction(
        QStringLiteral("Select All"));
    // Ctrl+A now has two possible takers, this item and the focused view. The two counters show
    // which one got the press, and that it was not both.
    menu_item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    int triggered = 0;
    QObject::connect(menu_item, &QAction::triggered, [&triggered] { ++triggered; });
    window.show();
    // A menu shortcut like this one fires only in the active window, so the clicks have to wait
    // for activation.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->selected, 1);
    EXPECT_EQ(triggered, 0);

    button->setFocus();
    QTest::keyClick(button, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->selected, 1);
    EXPECT_EQ(triggered, 1);
}

// A dialog whose validation and preparation the test decides.
class test_dialog : public DialogBase {
public:
    test_dialog()
    {
        auto* layout = new QVBoxLayout(this);
        ok = new QPushButton(QStringLiteral("OK"));
        cancel = new QPushButton(QStringLiteral("Cancel"));
        layout->addWidget(ok);
        layout->addWidget(cancel);
        connect(ok, &QPushButton::clicked, this, &DialogBase::processOk);
        connect(cancel, &QPushButton::clicked, this, &DialogBase::processCancel);
    }
    // Called once per run to fill the controls; a throw here makes runModal() return 1 instead of
    // letting the exception out.
    void dataToControls() override
    {
        ++prepared;
        if (fail_preparing)
            throw std::runtime_error("record unreadable");
    }
    bool dataFromControls() override
    {
        ++validated;
        return valid;
    }

    QPushButton* ok;
    QPushButton* cancel;
    bool valid = true;
    bool fail_preparing = false;
    int prepared = 0;
    int validated = 0;
};

// Runs the dialog modally and does `step` once it is up.
int run_with(test_dialog& dialog, std::function<void()> step)
{
    // The step has to bring about the end of the dialog, at once or through a further timer, or
    // runModal() does not return.
    QTimer::singleShot(0, &dialog, std::move(step));
    return dialog.runModal(nullptr);
}

class dialog_base_test : public ::testing::Test {
protected:
    // Declared before the dialog so that it is built first and destroyed last.
    jup_test::test_registry registry;
    test_dialog dialog;
};

TEST_F(dialog_base_test, ok_confirms_with_0)
{
    // These results are the reverse of QDialog's own codes, where accepted is 1 and rejected is 0.
    EXPECT_EQ(run_with(dialog, [this] { dialog.ok->click(); }), 0);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.prepared, 1);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(dialog_base_test, cancel_escape_and_close_button_give_1)
{
    const std::pair<const char*, std::function<void()>> ends[] = {
        {"cancel", [this] { dialog.cancel->click(); }},
        {"escape", [this] { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"close", [this] { dialog.close(); }},
        {"qt_accept_of_a_failing_dialog_then_close",
         [this] {
             dialog.valid = false;
             // Confirming through Qt's own accept() must not bypass validation: with valid false
             // the run may not end in 0, and close() then gives 1.
             dialog.accept();
             dialog.close();
         }},
    };
    for (const auto& [name, end] : ends) {
        // A case may leave this false, and the OK run below would then not end.
        dialog.valid = true;
        // The previous outcome must not leak into this run.
        ASSERT_EQ(run_with(dialog, [this] { dialog.ok->click(); }), 0);
        EXPECT_EQ(run_with(dialog, end), 1) << name;
        EXPECT_EQ(dialog.result(), 1) << name;
    }
}

TEST_F(dialog_base_test, failed_validation_keeps_the_dialog_open)
{
    dialog.valid = false;
    bool still_open = false;
    const int result = run_with(dialog, [this, &still_open] {
        dialog.ok->click();
        // Queued from inside the first step so that it runs on a later turn of the loop, once the
        // first click has had its full effect. The second click, now valid, ends the run.
        QTimer::singleShot(0, &dialog, [this, &still_open] {
            still_open = dialog.isVisible();
            dialog.valid = true;
            dialog.ok->click();
        });
    });
    EXPECT_TRUE(still_open);
    EXPECT_EQ(dialog.validated, 2);
    EXPECT_EQ(result, 0);
}

TEST_F(dialog_base_test, failure_while_preparing_is_logged_and_cancels)
{
    // A run that could not show its record must not report a confirmation.
    dialog.fail_preparing = true;
    jup_test::test_log().clear();
    // No step is queued, since the failed preparation has to end the run by itself.
    EXPECT_EQ(dialog.runModal(nullptr), 1);
    EXPECT_TRUE(jup_test::test_log().contains("record unreadable"));
    EXPECT_FALSE(dialog.isVisible());
}

TEST(dialog_rect, conversions_and_centring)
{
    // Screen coordinates with y downwards: top is the smaller number.
    const wyn::wyn_rect rect{10, 300, 110, 500};
    // Width is 110 - 10 = 100 and height 500 - 300 = 200. QRect counts its own right() and
    // bottom() one lower than left plus width and top plus height, so edges cannot simply be
    // copied across.
    EXPECT_EQ(convertWynRectToQRect(rect), QRect(10, 300, 100, 200));
    const wyn::wyn_rect back = convertQRectToWynRect(QRectF(10, 300, 100, 200));
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.top, 300);
    EXPECT_EQ(back.right, 110);
    EXPECT_EQ(back.bottom, 500);
    // The far edges are summed first and truncated afterwards: 1.9 + 10.4 = 12.3 gives 12, and 2.5
    // + 0.6 = 3.1 gives 3. Truncating position and size separately would give 11 and 2.
    const wyn::wyn_rect cut = convertQRectToWynRect(QRectF(1.9, 2.5, 10.4, 0.6));
    EXPECT_EQ(cut.left, 1);
    EXPECT_EQ(cut.top, 2);
    EXPECT_EQ(cut.right, 12);
    EXPECT_EQ(cut.bottom, 3);

    // Half the spare room goes on each side: (1000 - 200) / 2 = 400 and (800 - 100) / 2 = 350.
    EXPECT_EQ(centered_origin(QSize(200, 100), QRect(0, 0, 1000, 800)), QPoint(400, 350));
    DialogBase dialog;
    dialog.resize(200, 100);
    dialog.centerWindowInRect(QRect(0, 0, 1000, 800));
    EXPECT_EQ(dialog.getScreenBounds().topLeft(), QPoint(400, 350));
}

}  // namespace

#include "ui_window_test.moc"

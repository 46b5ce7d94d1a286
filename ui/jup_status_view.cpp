/*
 * Lets the user filter a panel by typing, with a line edit as the view and cocoa_search_ctrl as
 * the core's handle on it. The core sets target, text and focus through the control; the field
 * sends edits and keys to the control's current target. loadView must run first, since without a
 * control the field is a plain line edit.
 */
#include "ui/jup_status_view.h"

#include <QAction>
#include <QKeyEvent>

#include "core/panel/wyn_context.h"
#include "ui/image_extractor.h"
#include "wyn_exception.h"
#include "wyn_faces.h"

// cocoa_search_ctrl

cocoa_search_ctrl::cocoa_search_ctrl(wyn::wyn_service* registry, JUPStatusView* field)
    : wyn_search_ctrl(registry), field_(field)
{
}

void cocoa_search_ctrl::set_target(wyn::wyn_context* target)
{
    // The base goes first because onAttachFileList reads the target back from the control.
    wyn_search_ctrl::set_target(target);
    if (field_)
        field_->onAttachFileList();
}

void cocoa_search_ctrl::set_text(const std::string& text)
{
    if (field_)
        field_->setText(QString::fromStdString(text));
}

void cocoa_search_ctrl::set_focus()
{
    if (field_)
        field_->setFocus(Qt::OtherFocusReason);
}

// JUPStatusView

JUPStatusView::JUPStatusView(QWidget* parent) : QLineEdit(parent)
{
    setObjectName("filterField");
    connect(this, &QLineEdit::textEdited, this, &JUPStatusView::textDidChange);
}

// The control only holds a guarded pointer back to the field, so a panel that outlives the
// field in a window's teardown reaches nothing.
JUPStatusView::~JUPStatusView() = default;

void JUPStatusView::loadView()
{
    if (!control_)
        control_ = std::make_shared<cocoa_search_ctrl>(wyn::get_services_insance(), this);
}

void JUPStatusView::onAttachFileList()
{
    wyn::wyn_context* target = control_ ? control_->get_target() : nullptr;
    // Runs at every change of target, but the history button is added once.
    if (!target || history_)
        return;
    history_ = addAction(named_image("folder_history.png"), QLineEdit::TrailingPosition);
    history_->setObjectName("historyButton");
    connect(history_, &QAction::triggered, this, &JUPStatusView::showHistory);
}

void JUPStatusView::showHistory()
{
    wyn::wyn_context* target = control_ ? control_->get_target() : nullptr;
    if (!target)
        return;
    emit historyRequested(target->get_view_location() == wyn::location_left ? 0 : 1);
}

void JUPStatusView::textDidChange(const QString& text)
{
    wyn::wyn_context* target = control_ ? control_->get_target() : nullptr;
    if (!target)
        return;
    wyn::guarded([&] {
        // A refused filter puts the target's current one back. setText does not emit textEdited,
        // so this slot is not entered again.
        if (!target->apply_filter(text.toStdString(), false, true))
            setText(QString::fromStdString(target->get_filter()));
    }, false);
}

bool JUPStatusView::doCommand(int key)
{
    const bool escape = key == Qt::Key_Escape;
    if (!escape && key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Up &&
        key != Qt::Key_Down)
        return false;
    wyn::wyn_context* target = control_ ? control_->get_target() : nullptr;
    // The key counts as handled even with no panel to act on.
    if (!target)
        return true;
    return wyn::guarded([&] {
        // Escape reloads the directory before the focus returns to the panel; Return, Enter and
        // the arrows only move the focus.
        if (escape)
            target->reload(wyn::reload_enter_directory);
        target->set_focus();
    }, false);
}

void JUPStatusView::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad carries the keypad modifier; with any other modifier the line edit
    // gets the key.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)
        if (doCommand(event->key())) {
            event->accept();
            return;
        }
    QLineEdit::keyPressEvent(event);
}

void JUPStatusView::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!control_)
        return;
    wyn::guarded([&] {
        control_->on_activate_ctrl();
    }, false);
}

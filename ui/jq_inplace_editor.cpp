#include "ui/jq_inplace_editor.h"

#include <cmath>

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QStyle>

JQInplaceEditor::JQInplaceEditor(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &JQInplaceEditor::fitToText);
}

void JQInplaceEditor::selectNamePart(int length)
{
    setSelection(0, length);
}

bool JQInplaceEditor::event(QEvent* event)
{
    // Tab ends the editing like Return instead of wandering along the focus chain.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            emit completed();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void JQInplaceEditor::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit completed();
            return;
        case Qt::Key_Escape:
            emit cancelled();
            return;
        default:
            QLineEdit::keyPressEvent(event);
    }
}

void JQInplaceEditor::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Switching to another window or opening a menu leaves the name being typed alone; a click
    // elsewhere in the window takes it.
    if (event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason)
        emit completed();
}

void JQInplaceEditor::fitToText()
{
    const QFontMetricsF metrics(font());
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int margins = textMargins().left() + textMargins().right() + 4;
    const int width =
        static_cast<int>(std::floor(metrics.horizontalAdvance(text()) * 1.05 + 10)) + frame +
        margins;
    resize(width, height());
}

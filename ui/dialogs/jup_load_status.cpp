/*
 * Switches one set of widgets between a loading and a failure display, and computes the frame of a
 * dialog that shows it.
 */
#include "ui/dialogs/jup_load_status.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

constexpr int c_parent_top_gap = 60;

QLabel* plain_label()
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

JUPLoadStatus::JUPLoadStatus(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    progressCtrl = new QProgressBar;
    progressCtrl->setTextVisible(false);
    layout->addWidget(progressCtrl);
    textMessage = plain_label();
    layout->addWidget(textMessage);
    textDetails = plain_label();
    layout->addWidget(textDetails);
    layout->addStretch();
}

void JUPLoadStatus::showLoading(const QString& message)
{
    // An empty range, minimum equal to maximum at 0, is how QProgressBar is told to show a busy
    // bar; showFailure gives it a real range again.
    progressCtrl->setRange(0, 0);
    textMessage->setText(message);
    textDetails->hide();
    show();
}

void JUPLoadStatus::showFailure(const QString& message, const QString& details)
{
    progressCtrl->setRange(0, 1);
    progressCtrl->setValue(0);
    textMessage->setText(message);
    textDetails->setText(details);
    textDetails->show();
    show();
}

QRect alignRectByParentWithSize(const QRect& parent, const QSize& size, const QPoint& fallback)
{
    // For a parent at (100, 50) and 1000 wide, a 420 wide dialog gets x = 100 + 580 / 2 = 390 and
    // y = 110.
    if (parent.isNull()) return QRect(fallback, size);
    const int x = parent.x() + (parent.width() - size.width()) / 2;
    return QRect(QPoint(x, parent.y() + c_parent_top_gap), size);
}

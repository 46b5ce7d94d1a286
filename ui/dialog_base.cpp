/*
 * Runs a dialog in a nested event loop and turns its ending into 0 or 1. runModal prepares the
 * controls and blocks in exec until a slot ends the run; processOk and processCancel both finish
 * in endDialog, which stores the outcome in result_. Qt's accept and reject are routed to the same
 * two slots, so Escape follows the rules of the Cancel button.
 */
#include "ui/dialog_base.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QWindow>

#include "ui/jup_rect.h"
#include "wyn_exception.h"

namespace {

constexpr int c_confirmed = 0;
constexpr int c_cancelled = 1;

}  // namespace

DialogBase::DialogBase(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), support_(new JQWindowSupport(this))
{
}

int DialogBase::runModal(QWidget* parent)
{
    const bool ran = wyn::guarded([&] {
        support_->awakeFromNib();
        dataToControls();
        if (parent && parent != this) {
            // Over the parent without taking the dialog from its owner.
            winId();
            // The winId call forces the native window into being; before it windowHandle may be
            // null, and no transient parent could be set.
            if (QWindow* handle = windowHandle())
                handle->setTransientParent(parent->window()->windowHandle());
        }
        setWindowModality(Qt::ApplicationModal);
        exec();
    }, false);
    if (!ran) {
        result_ = c_cancelled;
        hide();
    }
    return result_;
}

void DialogBase::processOk()
{
    // Starts false so that a throw in dataFromControls counts as not valid and leaves the dialog
    // open.
    bool valid = false;
    wyn::guarded([&] {
        valid = dataFromControls();
    });
    if (valid)
        endDialog(c_confirmed);
}

void DialogBase::processCancel()
{
    result_ = c_cancelled;
    endDialog(c_cancelled);
}

void DialogBase::endDialog(int value)
{
    // The qualified call skips the override of done, which would mark the run cancelled. 0 maps to
    // Accepted, other values to Rejected.
    QDialog::done(value == c_confirmed ? QDialog::Accepted : QDialog::Rejected);
    result_ = value;
}

void DialogBase::accept()
{
    processOk();
}

void DialogBase::reject()
{
    processCancel();
}

void DialogBase::done(int code)
{
    result_ = c_cancelled;
    QDialog::done(code);
}

void DialogBase::centerWindowInRect(const QRect& rect)
{
    move(centered_origin(frameGeometry().size(), rect));
}

QRect DialogBase::getScreenBounds() const
{
    return frameGeometry();
}

std::pair<QPushButton*, QPushButton*> DialogBase::addOkCancelButtons(QBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &DialogBase::processOk);
    connect(cancel, &QPushButton::clicked, this, &DialogBase::processCancel);
    return {ok, cancel};
}

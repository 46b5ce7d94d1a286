// The base of every modal dialog: one way to run (modally, with the result 0 confirmed or
// 1 cancelled, the opposite of QDialog's numbers), one way to end (OK validates first; Cancel,
// Escape and the close button always cancel), and two hooks that subclasses fill.
#pragma once

#include <utility>

#include <QDialog>
#include <QRect>

#include "ui/jq_window.h"

class QBoxLayout;
class QPushButton;

class DialogBase : public QDialog {
    Q_OBJECT

public:
    explicit DialogBase(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Translates the dialog once (first run), fills the controls from the record, shows the
    // dialog modally over `parent` (may be null) and answers 0 confirmed or 1 cancelled.
    // A failure of the core while preparing the run is logged and answers 1.
    int runModal(QWidget* parent);
    // The outcome of the last run.
    int result() const { return result_; }

    // Record to controls; called before the dialog is shown. The base does nothing.
    virtual void dataToControls() {}
    // Controls to record; false keeps the dialog open. The base answers true.
    virtual bool dataFromControls() { return true; }

    // Keeps the size and puts the dialog's centre on the centre of `rect`.
    void centerWindowInRect(const QRect& rect);
    // The dialog's own frame in screen coordinates.
    QRect getScreenBounds() const;

    // Adds the OK (default) and Cancel row to `layout`, wired to processOk/processCancel.
    std::pair<QPushButton*, QPushButton*> addOkCancelButtons(QBoxLayout* layout);

    JQWindowSupport& support() { return *support_; }
    void awakeFromNib() { support_->awakeFromNib(); }
    bool setFrameAutosaveName(const QString& name)
    {
        return support_->setFrameAutosaveName(name);
    }

public slots:
    // The OK button: ends with 0 when the controls validate, else nothing happens.
    void processOk();
    // The Cancel button: ends with 1.
    void processCancel();
    // Ends the run and leaves `value` as its result.
    void endDialog(int value);

    // Every way of ending (the buttons, Escape, the close button) comes through these three.
    void accept() override;
    void reject() override;
    // Ends the run as cancelled unless `endDialog` says otherwise.
    void done(int code) override;

private:
    JQWindowSupport* support_;
    int result_ = 0;
};

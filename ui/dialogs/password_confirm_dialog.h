// The dialog that asks for a password: a new one typed twice (mode 0, when a pack gets
// encryption) or an existing one (mode 1, when a file system needs it).
//
// A password never outlives its run here: both fields are emptied when the dialog opens and
// again when it closes, the typed text is shown masked, and `getPassword` hands the password
// of the last confirmed run out once.
#pragma once

#include <QString>

#include "ui/dialog_base.h"
#include "ui/jup_elided_text.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class PasswordConfirmDialog : public DialogBase {
    Q_OBJECT

public:
    enum mode { mode_new_password = 0, mode_password_only = 1 };

    explicit PasswordConfirmDialog(QWidget* parent = nullptr);
    ~PasswordConfirmDialog() override;

    // What the password is for, shown above the field ("Password for bob on
    // files.example:2121"); empty hides it. Kept for later runs until changed. A name too
    // long for the line is shown shortened in the middle.
    void setPrompt(const QString& prompt);
    QString prompt() const;
    JUPElidedLabel* promptLabel() const { return labelPrompt; }
    // Runs the dialog in `mode` over `parent` (may be null): 0 confirmed, 1 cancelled.
    int runModal(QWidget* parent, int mode);
    // The password of the last confirmed run; empty after a cancelled run. It is handed out
    // once: the dialog forgets it on this call.
    QString getPassword();

    bool dataFromControls() override;

    int currentMode() const { return currentMode_; }
    QLineEdit* passwordField() const { return editPassword; }
    QLineEdit* confirmationField() const { return editConfirmation; }
    QPushButton* okButton() const { return buttonOK; }
    QPushButton* cancelButton() const { return buttonCancel; }

private:
    // Refuses with an alert showing the translation of `key`.
    bool refuse(const char* key);
    void clear_fields();
    void forget_password();

    JUPElidedLabel* labelPrompt;
    QLineEdit* editPassword;
    QLineEdit* editConfirmation;
    QLabel* labelPassword;
    QLabel* labelConfirmation;
    QFrame* labelDivider;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;
    int currentMode_ = mode_new_password;
    QString password_;
};

// The question put to the user when a file operation fails: the translated description of the
// failure, its own text, and one button per allowed answer. The pressed button becomes the
// answer and wakes the worker that waits for it. Every way out of the dialog answers: closing
// it or pressing Escape answers abort, so the worker never waits for a window that is gone.
#pragma once

#include <memory>
#include <vector>

#include <QPushButton>
#include <QSize>

#include "ui/dialog_base.h"
#include "wyn_exception.h"

class QHBoxLayout;
class QLabel;

// An answer button: the answer bit it stands for.
class ErrorButton : public QPushButton {
    Q_OBJECT

public:
    // A button titled with the answer's translated caption (for a question about an unknown
    // host key, `place_host_key`, "Connect and remember this key" and "Cancel").
    static ErrorButton* errorButtonWithAction(wyn::wyn_error_action action,
                                              wyn::wyn_error_place place = wyn::place_none);
    wyn::wyn_error_action errorAction() const { return buttonAction; }

private:
    ErrorButton(wyn::wyn_error_action action, wyn::wyn_error_place place);

    wyn::wyn_error_action buttonAction;
};

class ErrorReportDlg : public DialogBase {
    Q_OBJECT

public:
    explicit ErrorReportDlg(QWidget* parent = nullptr);

    // Shows the question over `parent` (may be null) and returns once it is answered: 0 when
    // an answer button was pressed, 1 when the dialog was left otherwise (answered abort).
    int runModal(QWidget* parent, std::shared_ptr<wyn::wyn_error> error);

    // The answer buttons of the current question, lowest bit first (left to right).
    const std::vector<ErrorButton*>& answerButtons() const { return buttons; }
    QLabel* descriptionLabel() const { return errorText; }
    QLabel* failureLabel() const { return errorObject; }
    QSize initialWindowSize() const { return initialSize; }

private slots:
    void onButtonClicked();

private:
    // Fills the texts and the answer row for `error`.
    void show_question(const wyn::wyn_error& error);

    QLabel* errorText;
    QLabel* errorObject;
    QHBoxLayout* buttonRow;
    std::vector<ErrorButton*> buttons;
    const int cxButtonSpace = 12;
    std::shared_ptr<wyn::wyn_error> errorInfo;
    QSize initialSize;
};

#include "ui/dialogs/password_confirm_dialog.h"

#include <tuple>
#include <memory>

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/jq_localize.h"
#include "ui/jup_plain_text.h"

namespace {

constexpr int c_field_width = 260;

QLineEdit* make_password_field()
{
    auto* field = new QLineEdit;
    // Masked, kept out of input-method history, and never copied to the clipboard.
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                               Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setMinimumWidth(c_field_width);
    return field;
}

// Overwrites the text's own storage before letting it go.
void wipe(QString& text)
{
    text.fill(QChar(0));
    text.clear();
}

}  // namespace

PasswordConfirmDialog::PasswordConfirmDialog(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Password"));
    auto* layout = new QVBoxLayout(this);
    // The prompt names a server or a key file: plain text, long names cut in the middle.
    labelPrompt = new JUPElidedLabel;
    labelPrompt->setWordWrap(true);
    labelPrompt->setVisible(false);
    layout->addWidget(labelPrompt);
    auto* grid = new QGridLayout;
    labelPassword = new QLabel(QStringLiteral("Password:"));
    editPassword = make_password_field();
    labelConfirmation = new QLabel(QStringLiteral("Confirm password:"));
    editConfirmation = make_password_field();
    labelPassword->setBuddy(editPassword);
    labelConfirmation->setBuddy(editConfirmation);
    grid->addWidget(labelPassword, 0, 0);
    grid->addWidget(editPassword, 0, 1);
    grid->addWidget(labelConfirmation, 1, 0);
    grid->addWidget(editConfirmation, 1, 1);
    layout->addLayout(grid);

    labelDivider = new QFrame;
    labelDivider->setFrameShape(QFrame::HLine);
    labelDivider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(labelDivider);

    std::tie(buttonOK, buttonCancel) = addOkCancelButtons(layout);
    // The width the controls ask for; each run sets only the height.
    adjustSize();
}

PasswordConfirmDialog::~PasswordConfirmDialog()
{
    clear_fields();
    forget_password();
}

void PasswordConfirmDialog::setPrompt(const QString& prompt)
{
    // The window's own titles are translated on its first showing: the prompt is not one.
    awakeFromNib();
    labelPrompt->setFullText(prompt);
    labelPrompt->setVisible(!prompt.isEmpty());
}

QString PasswordConfirmDialog::prompt() const
{
    return labelPrompt->fullText();
}

int PasswordConfirmDialog::runModal(QWidget* parent, int mode)
{
    currentMode_ = mode;
    forget_password();
    const bool confirm = mode != mode_password_only;
    labelConfirmation->setVisible(confirm);
    editConfirmation->setVisible(confirm);
    // Only the height follows the mode; the top edge stays where it is.
    layout()->activate();
    resize(width(), minimumSizeHint().height());
    clear_fields();
    editPassword->setFocus();

    const int result = DialogBase::runModal(parent);
    if (result == 0)
        password_ = editPassword->text();
    clear_fields();
    return result;
}

QString PasswordConfirmDialog::getPassword()
{
    QString password = password_;
    forget_password();
    return password;
}

bool PasswordConfirmDialog::dataFromControls()
{
    if (editPassword->text().isEmpty())
        return refuse("IDS_MSG_EMPTY_PASSWORD_NOT_ALLOWED");
    if (currentMode_ == mode_password_only)
        return true;
    if (editConfirmation->text() == editPassword->text())
        return true;
    editConfirmation->setText(QString());
    editConfirmation->setFocus();
    return refuse("IDS_MSG_PASSWORD_CONFIRM_DIFFERENT");
}

bool PasswordConfirmDialog::refuse(const char* key)
{
    const QString text = localize_load_string(key, QString());
    std::unique_ptr<QMessageBox> alert(make_alert(this, windowTitle(), text));
    alert->setStandardButtons(QMessageBox::Ok);
    alert->exec();
    return false;
}

void PasswordConfirmDialog::clear_fields()
{
    // setText, unlike clear, also drops the field's undo history, which holds what was typed.
    editPassword->setText(QString());
    editConfirmation->setText(QString());
}

void PasswordConfirmDialog::forget_password()
{
    wipe(password_);
}

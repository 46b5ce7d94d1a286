#include "ui/dialogs/error_report_dlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/jup_elided_text.h"
#include "ui/jup_plain_text.h"
#include "wyn_faces.h"

namespace {

constexpr int c_initial_width = 440;
constexpr int c_mask_bits = 32;

}  // namespace

ErrorButton* ErrorButton::errorButtonWithAction(wyn::wyn_error_action action,
                                                wyn::wyn_error_place place)
{
    return new ErrorButton(action, place);
}

ErrorButton::ErrorButton(wyn::wyn_error_action action, wyn::wyn_error_place place)
    : buttonAction(action)
{
    auto& localize = wyn::get_services()->localize;
    std::string caption = localize.get_error_button_caption(action);
    // An unknown host key: the answers say what they do to the known hosts.
    if (place == wyn::place_host_key && action == wyn::action_connect)
        caption = localize.load_string("IDS_HOST_KEY_REMEMBER");
    else if (place == wyn::place_host_key && action == wyn::action_abort)
        caption = localize.load_string("IDS_HOST_KEY_CANCEL");
    setText(escape_mnemonics(QString::fromStdString(caption)));
    setAutoDefault(false);
}

ErrorReportDlg::ErrorReportDlg(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Error"));
    auto* layout = new QVBoxLayout(this);
    errorText = new QLabel;
    QFont bold = errorText->font();
    bold.setBold(true);
    errorText->setFont(bold);
    errorText->setWordWrap(true);
    errorObject = new QLabel;
    errorObject->setWordWrap(true);
    errorObject->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Both texts come from file names and servers: never markup.
    set_plain_text(errorText, QString());
    set_plain_text(errorObject, QString());
    layout->addWidget(errorText);
    layout->addWidget(errorObject);
    layout->addStretch();

    // The answers sit at the right, the last one where a lone button would be.
    buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(cxButtonSpace);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);

    layout->activate();
    initialSize = QSize(c_initial_width, minimumSizeHint().height());
    resize(initialSize);
}

int ErrorReportDlg::runModal(QWidget* parent, std::shared_ptr<wyn::wyn_error> error)
{
    if (!error)
        return 1;
    errorInfo = error;
    int result = 1;
    wyn::guarded([&] {
        awakeFromNib();
        show_question(*error);
        result = DialogBase::runModal(parent);
    }, false);
    // Closed, Escape, or no dialog at all: the worker still gets its answer.
    if (error->get_decision() == wyn::action_none)
        error->set_decision(wyn::action_abort);
    errorInfo.reset();
    return result;
}

void ErrorReportDlg::show_question(const wyn::wyn_error& error)
{
    auto& localize = wyn::get_services()->localize;
    const int width = max_text_width(*this);
    if (error.exception.get_place() == wyn::place_password) {
        // A password that did not open the archive: the archive, not the module's words.
        errorText->setText(
            QString::fromStdString(localize.load_string("IDS_ERROR_WRONG_PASSWORD")));
        errorObject->setText(elide_long_words(QString::fromStdString(error.exception.get_path()),
                                              errorObject->fontMetrics(), width));
    } else {
        errorText->setText(elide_long_words(
            QString::fromStdString(localize.get_error_description(error.exception.get_status())),
            errorText->fontMetrics(), width));
        errorObject->setText(elide_long_words(QString::fromStdString(error.exception.what()),
                                              errorObject->fontMetrics(), width));
    }

    for (ErrorButton* button : buttons)
        delete button;
    buttons.clear();
    for (int bit = 0; bit < c_mask_bits; ++bit) {
        const unsigned action = 1u << bit;
        if (!(error.allowed_actions & action))
            continue;
        ErrorButton* button = ErrorButton::errorButtonWithAction(
            static_cast<wyn::wyn_error_action>(action), error.exception.get_place());
        connect(button, &QPushButton::clicked, this, &ErrorReportDlg::onButtonClicked);
        buttonRow->addWidget(button);
        buttons.push_back(button);
    }

    // A question with few answers does not keep the width of an earlier one with many: start
    // from the initial size; the layout widens the window as far as the answers need.
    layout()->activate();
    resize(initialSize.expandedTo(minimumSizeHint()));
    // Never past the screen, whatever the texts and answers ask for.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size()));
}

void ErrorReportDlg::onButtonClicked()
{
    auto* button = qobject_cast<ErrorButton*>(sender());
    if (!button || !errorInfo)
        return;
    wyn::guarded([&] { errorInfo->set_decision(button->errorAction()); }, false);
    processOk();
}

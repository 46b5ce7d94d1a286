/*
 * Wraps the Qt calls that would otherwise read markup or mnemonics into text. run_alert drives the
 * modal case: it takes its box from make_alert, adds the buttons, runs it and turns the pressed
 * one into 0 or 1.
 */
#include "ui/jup_plain_text.h"

#include <memory>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

#include "ui/jup_elided_text.h"

QString escape_mnemonics(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

QString plain_tool_tip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping makes tags visible as typed, and the pre style keeps runs of blanks and line breaks
    // that rich text would fold.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

void set_plain_text(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

QMessageBox* make_alert(QWidget* parent, const QString& title, const QString& message)
{
    auto* box = new QMessageBox(parent);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    // A path has no blank to wrap at: too long for a line, it keeps its start and its name.
    const QString shown = elide_long_words(message, box->fontMetrics(), max_text_width(*box));
    box->setText(shown);
    // The tool tip carries the full message only when shortening changed it.
    if (shown != message)
        box->setToolTip(plain_tool_tip(message));
    return box;
}

int run_alert(QWidget* parent, const QString& title, const QString& message,
              const QString& default_button, const QString& alternate_button)
{
    // Owned here, so the box goes on return instead of staying with the parent.
    std::unique_ptr<QMessageBox> box(make_alert(parent, title, message));
    QPushButton* accept = box->addButton(default_button, QMessageBox::AcceptRole);
    box->setDefaultButton(accept);
    if (!alternate_button.isEmpty())
        box->setEscapeButton(box->addButton(alternate_button, QMessageBox::RejectRole));
    box->exec();
    return box->clickedButton() == accept ? 0 : 1;
}

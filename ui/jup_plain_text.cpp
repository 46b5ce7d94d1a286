#include "ui/jup_plain_text.h"

#include <memory>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

QString escape_mnemonics(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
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
    box->setText(message);
    return box;
}

int run_alert(QWidget* parent, const QString& title, const QString& message,
              const QString& default_button, const QString& alternate_button)
{
    std::unique_ptr<QMessageBox> box(make_alert(parent, title, message));
    QPushButton* accept = box->addButton(default_button, QMessageBox::AcceptRole);
    box->setDefaultButton(accept);
    if (!alternate_button.isEmpty())
        box->setEscapeButton(box->addButton(alternate_button, QMessageBox::RejectRole));
    box->exec();
    return box->clickedButton() == accept ? 0 : 1;
}

/*
 * Builds the name prompt around an editable combo box; the caller sets a name with directoryName,
 * runs the dialog and reads the text back with getDirectoryName.
 */
#include "ui/dialogs/make_directory_dialog.h"

#include <tuple>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int c_min_width = 360;

}  // namespace

MakeDirectoryDialog::MakeDirectoryDialog(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Make Directory"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Directory name:"));
    comboName = new QComboBox;
    comboName->setEditable(true);
    // Enter confirms the dialog; it must not also add the text to the box's list.
    comboName->setInsertPolicy(QComboBox::NoInsert);
    comboName->setMinimumWidth(c_min_width);
    label->setBuddy(comboName);
    layout->addWidget(label);
    layout->addWidget(comboName);

    std::tie(buttonOK, buttonCancel) = addOkCancelButtons(layout);
}

void MakeDirectoryDialog::directoryName(const QString& name)
{
    comboName->setEditText(name);
    // The suggested name is selected whole, so typing replaces it and Enter accepts it. The line
    // edit exists only because the constructor made the box editable.
    comboName->lineEdit()->selectAll();
    comboName->setFocus();
}

QString MakeDirectoryDialog::getDirectoryName() const
{
    return comboName->currentText();
}

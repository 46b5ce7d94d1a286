/*
 * Asks for a file mask and whether to select or deselect by it. A run points parg at the caller's
 * argument, fills the box from the stored masks and proposes the argument's own mask. Both action
 * buttons lead to closeDlg, which writes the answer through parg, stores the mask and ends the
 * run.
 */
#include "ui/dialogs/select_dlg.h"

#include <list>
#include <string>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/settings/wyn_options.h"
#include "wyn_faces.h"

namespace {

constexpr const char* c_masks_key = "select.masks";
constexpr unsigned long c_max_masks = 50;
constexpr int c_min_width = 300;

}  // namespace

SelectDlg::SelectDlg(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Select Files"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Mask:"));
    comboMask = new QComboBox;
    comboMask->setEditable(true);
    comboMask->setInsertPolicy(QComboBox::NoInsert);
    comboMask->setMinimumWidth(c_min_width);
    label->setBuddy(comboMask);
    layout->addWidget(label);
    layout->addWidget(comboMask);

    auto* buttons = new QDialogButtonBox;
    buttonSelect = buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
    // The action role keeps this button from accepting the box; its own handler ends the run.
    buttonDeselect = buttons->addButton(QStringLiteral("Deselect"), QDialogButtonBox::ActionRole);
    buttonCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttonSelect->setDefault(true);
    // The buttons end the run themselves; the box's own accept must not.
    disconnect(buttons, nullptr, this, nullptr);
    connect(buttonSelect, &QPushButton::clicked, this, &SelectDlg::onSelect);
    connect(buttonDeselect, &QPushButton::clicked, this, &SelectDlg::onDeselect);
    connect(buttonCancel, &QPushButton::clicked, this, &SelectDlg::processCancel);
    layout->addWidget(buttons);
    adjustSize();
}

int SelectDlg::runModal(QWidget* parent, wyn::command::wyn_select_arg& arg)
{
    parg = &arg;
    const auto& r = arg.rect;
    const QSize size = frameGeometry().size();
    // Centres the dialog on the rectangle: with left 100, right 500 and a width of 300, x is 300 -
    // 150 = 150.
    move((r.left + r.right) / 2 - size.width() / 2, (r.top + r.bottom) / 2 - size.height() / 2);

    std::list<std::string> masks;
    wyn::get_services()->options.get_values(c_masks_key, masks);
    comboMask->clear();
    for (const auto& mask : masks) comboMask->addItem(QString::fromStdString(mask));
    // Must follow the filling, because the first item added also lands in the edit line and would
    // replace the proposed mask.
    comboMask->setEditText(QString::fromStdString(arg.mask));
    comboMask->lineEdit()->selectAll();
    comboMask->setFocus();
    const int result = DialogBase::runModal(parent);
    // The argument belongs to the caller, so the pointer must not outlast the run; closeDlg does
    // nothing while it is null.
    parg = nullptr;
    return result;
}

void SelectDlg::closeDlg(bool select)
{
    if (!parg) return;
    parg->select = select;
    parg->mask = comboMask->currentText().toStdString();
    // The argument has already been written here, so a refused empty mask stays in it until the
    // next attempt.
    if (parg->mask.empty()) return;
    wyn::update_values_list(c_masks_key, parg->mask, c_max_masks);
    processOk();
}

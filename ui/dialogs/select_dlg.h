// The group-select dialog: a mask, and whether to select or deselect by it. The masks used
// last are offered in the box ("select.masks", at most 50, most recent first). One instance
// is reused for every run.
#pragma once

#include "ui/dialog_base.h"
#include "wyn_dialogs_args.h"

class QComboBox;
class QPushButton;

class SelectDlg : public DialogBase {
    Q_OBJECT

public:
    explicit SelectDlg(QWidget* parent = nullptr);

    // Centres on the argument's rectangle, proposes its mask and runs; 0 when Select or
    // Deselect ended it (the argument then holds the mask and the choice), 1 when cancelled.
    int runModal(QWidget* parent, wyn::command::wyn_select_arg& arg);

    QComboBox* maskBox() const { return comboMask; }
    QPushButton* selectButton() const { return buttonSelect; }
    QPushButton* deselectButton() const { return buttonDeselect; }
    QPushButton* cancelButton() const { return buttonCancel; }

public slots:
    void onSelect() { closeDlg(true); }
    void onDeselect() { closeDlg(false); }

private:
    // Writes the choice and the mask into the argument; an empty mask keeps the dialog open.
    void closeDlg(bool select);

    QComboBox* comboMask;
    QPushButton* buttonSelect;
    QPushButton* buttonDeselect;
    QPushButton* buttonCancel;
    wyn::command::wyn_select_arg* parg = nullptr;
};

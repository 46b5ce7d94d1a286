// The dialog in which the user confirms or types the name of a new directory. One instance is
// reused for every run; any text, also an empty one, is accepted (the command checks it).
#pragma once

#include <QString>

#include "ui/dialog_base.h"

class QComboBox;
class QPushButton;

class MakeDirectoryDialog : public DialogBase {
    Q_OBJECT

public:
    explicit MakeDirectoryDialog(QWidget* parent = nullptr);

    // The name shown when the dialog opens.
    void directoryName(const QString& name);
    // The name as the box holds it now.
    QString getDirectoryName() const;

    QComboBox* nameBox() const { return comboName; }
    QPushButton* okButton() const { return buttonOK; }
    QPushButton* cancelButton() const { return buttonCancel; }

private:
    QComboBox* comboName;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;
};

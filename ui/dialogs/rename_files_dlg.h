// The batch-rename dialog: the algorithm, its description and a preview of old and new
// names. Writes the chosen algorithm into the command's record and remembers it.
#pragma once

#include <string>
#include <vector>

#include "ui/dialog_base.h"
#include "wyn_dialogs_args.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class RenameFilesDlg : public DialogBase {
    Q_OBJECT

public:
    // One preview row. `marked`: the file cannot be renamed as shown (its name clashes with
    // another of the batch, or its number is too large and it keeps its name).
    struct row {
        std::string old_name;
        std::string new_name;
        bool marked = false;
        bool operator==(const row&) const = default;
    };

    explicit RenameFilesDlg(QWidget* parent = nullptr);

    // Selects the algorithm chosen last ("rename.selected_algo"), shows its preview and runs
    // modally: 0 confirmed, 1 cancelled.
    int runModal(QWidget* parent, wyn::command::wyn_rename_arg* arg);

    const std::vector<row>& rows() const { return names; }
    QComboBox* algorithmBox() const { return comboAlgorithm; }
    QLabel* descriptionLabel() const { return textDescription; }
    QTableWidget* sampleTable() const { return tableSample; }
    QPushButton* okButton() const { return buttonOK; }
    QPushButton* cancelButton() const { return buttonCancel; }

public slots:
    void onAlgorithmChanged();

private:
    void fillAlgorithms();
    void showRows();

    QComboBox* comboAlgorithm;
    QLabel* textDescription;
    QTableWidget* tableSample;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;
    wyn::command::wyn_rename_arg* parg = nullptr;
    std::vector<row> names;
};

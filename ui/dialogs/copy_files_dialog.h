// The dialog in which the user confirms or edits a copy, a move or a pack: the target path,
// and for a pack the archive kind, encryption and split volumes. It works on a private copy
// of the command's record; the caller copies `getResult` back only when it was confirmed.
#pragma once

#include <string>

#include <QString>

#include "ui/dialog_base.h"
#include "wyn_dialogs_args.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

class CopyFilesDialog : public DialogBase {
    Q_OBJECT

public:
    // The groups of controls shown.
    enum show_mode { mode_copy = 0, mode_pack = 1, mode_pack_details = 2 };

    explicit CopyFilesDialog(QWidget* parent = nullptr);

    // Runs the dialog for a copy of `arg` over `parent` (may be null): 0 confirmed, 1
    // cancelled. `arg` itself is not changed.
    int runModal(QWidget* parent, const wyn::command::wyn_copy_move_files_arg* arg);
    // The record as the last confirmed run left it. It never holds a password.
    const wyn::command::wyn_copy_move_files_arg* getResult() const { return &copyArg; }

    void dataToControls() override;
    bool dataFromControls() override;

    int currentShowMode() const { return currentShowMode_; }
    QComboBox* targetBox() const { return comboTargetPath; }
    QComboBox* packerBox() const { return comboPackerType; }
    QComboBox* splitSizeBox() const { return comboSplitSize; }
    QCheckBox* encryptionBox() const { return checkPassword; }
    QCheckBox* splitBox() const { return checkSplit; }
    QWidget* packerRow() const { return packerRow_; }
    QWidget* detailsRow() const { return detailsRow_; }
    QPushButton* detailsButton() const { return buttonDetails; }
    QPushButton* okButton() const { return buttonOK; }
    QPushButton* cancelButton() const { return buttonCancel; }

public slots:
    // The user chose another archive kind: the target gets its prefix and extension.
    void onPackerChanged();
    void onShowDetails();
    void onSplitEnabled();

private:
    void updateLayout(int mode);
    void updateControls();
    bool is_pack() const;

    QComboBox* comboTargetPath;
    QLabel* labelOperation;
    QLabel* labelPacker;
    QComboBox* comboPackerType;
    QCheckBox* checkPassword;
    QCheckBox* checkSplit;
    QComboBox* comboSplitSize;
    QFrame* labelLine;
    QPushButton* buttonDetails;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;
    QWidget* packerRow_;
    QWidget* detailsRow_;

    wyn::command::wyn_copy_move_files_arg copyArg;
    int currentShowMode_ = mode_copy;
    // The bytes of the target as last shown, handed back exactly when left unedited.
    std::string shown_target_bytes_;
};

// The attributes dialog: one three-state box per attribute bit the file system describes
// (on sets the bit, off clears it, mixed leaves it as it is in every file), recursion, and a
// modification time with its own box.
#pragma once

#include <memory>
#include <vector>

#include <QCheckBox>

#include "core/commands/wyn_change_atributes_processor.h"
#include "ui/dialog_base.h"

class QDateTimeEdit;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A click cycles off -> on -> mixed -> off (Qt's own order is off -> mixed -> on).
class JQTriStateCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit JQTriStateCheckBox(QWidget* parent = nullptr);

protected:
    void nextCheckState() override;
};

class ChangeAttributesDialog : public DialogBase {
    Q_OBJECT

public:
    explicit ChangeAttributesDialog(QWidget* parent = nullptr);

    // Reads the selection through the processor and runs modally: 0 confirmed (the record
    // holds the masks, the flags and the time), 1 cancelled (the record is as it was).
    int runModal(QWidget* parent, wyn::command::wyn_change_files_attributes_arg* arg);

    void dataToControls() override;
    bool dataFromControls() override;

    const std::vector<JQTriStateCheckBox*>& attributeBoxes() const { return attributesCtrl; }
    QCheckBox* recursionBox() const { return recursiveCtrl; }
    QCheckBox* dateBox() const { return changeDateTimeCtrl; }
    QDateTimeEdit* timePicker() const { return timeCtrl; }
    QPushButton* currentTimeButton() const { return setCurrentTimeCtrl; }
    QPushButton* okButton() const { return buttonOK; }
    QPushButton* cancelButton() const { return buttonCancel; }

public slots:
    void processChangeRecursion();
    void processChangeDateTime();
    void processSetCurrentTime();

private:
    void updateCheckBoxCount();
    void setAttributesToControl();
    void updateControls();

    std::shared_ptr<wyn::command::wyn_change_atributes_processor> argProc;
    // The attribute bit of each box, in box order.
    std::vector<unsigned> arrAttributes;
    QCheckBox* recursiveCtrl;
    QVBoxLayout* attributesLayout;
    std::vector<JQTriStateCheckBox*> attributesCtrl;
    QCheckBox* changeDateTimeCtrl;
    QLabel* timeTextCtrl;
    QDateTimeEdit* timeCtrl;
    QPushButton* setCurrentTimeCtrl;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;
};

/*
 * Lets the user set, clear or leave alone attribute bits and a modification time for a set of
 * files. runModal attaches the caller's record to the processor and scans the files;
 * dataToControls turns the scan into box states, and dataFromControls turns the boxes into two
 * masks in the record. attributesCtrl and arrAttributes run in parallel: the bit at an index
 * belongs to the box at that index. The boxes survive between runs, so their number is adjusted
 * when a run starts.
 */
#include "ui/dialogs/change_attributes_dialog.h"

#include <tuple>

#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "wyn_exception.h"

namespace {

// Picks the state a box shows for one bit. With equal_set 1 and equal_reset 2, bit 1 is checked,
// bit 2 unchecked and bit 4, found in neither mask, mixed; all_mixed overrides both masks.
Qt::CheckState state_for(unsigned bit, bool all_mixed, unsigned equal_set, unsigned equal_reset)
{
    if (all_mixed) return Qt::PartiallyChecked;
    if (equal_set & bit) return Qt::Checked;
    if (equal_reset & bit) return Qt::Unchecked;
    return Qt::PartiallyChecked;
}

}  // namespace

JQTriStateCheckBox::JQTriStateCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setTristate(true);
}

void JQTriStateCheckBox::nextCheckState()
{
    switch (checkState()) {
        case Qt::Unchecked:
            setCheckState(Qt::Checked);
            break;
        case Qt::Checked:
            setCheckState(Qt::PartiallyChecked);
            break;
        case Qt::PartiallyChecked:
            setCheckState(Qt::Unchecked);
            break;
    }
}

ChangeAttributesDialog::ChangeAttributesDialog(QWidget* parent)
    : DialogBase(parent), argProc(std::make_shared<wyn::command::wyn_change_atributes_processor>())
{
    setWindowTitle(QStringLiteral("Change Attributes"));
    auto* layout = new QVBoxLayout(this);
    recursiveCtrl = new QCheckBox(QStringLiteral("Also change the contents of folders"));
    layout->addWidget(recursiveCtrl);
    auto* group = new QGroupBox(QStringLiteral("Attributes"));
    attributesLayout = new QVBoxLayout(group);
    layout->addWidget(group);

    changeDateTimeCtrl = new QCheckBox(QStringLiteral("Change the modification time"));
    layout->addWidget(changeDateTimeCtrl);
    auto* time_row = new QHBoxLayout;
    timeTextCtrl = new QLabel(QStringLiteral("Time:"));
    timeCtrl = new QDateTimeEdit;
    timeCtrl->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    timeCtrl->setTimeSpec(Qt::LocalTime);
    timeCtrl->setCalendarPopup(true);
    setCurrentTimeCtrl = new QPushButton(QStringLiteral("Now"));
    timeTextCtrl->setBuddy(timeCtrl);
    time_row->addWidget(timeTextCtrl);
    time_row->addWidget(timeCtrl, 1);
    time_row->addWidget(setCurrentTimeCtrl);
    layout->addLayout(time_row);
    std::tie(buttonOK, buttonCancel) = addOkCancelButtons(layout);

    connect(recursiveCtrl, &QCheckBox::toggled, this,
            &ChangeAttributesDialog::processChangeRecursion);
    connect(changeDateTimeCtrl, &QCheckBox::toggled, this,
            &ChangeAttributesDialog::processChangeDateTime);
    connect(setCurrentTimeCtrl, &QPushButton::clicked, this,
            &ChangeAttributesDialog::processSetCurrentTime);
}

int ChangeAttributesDialog::runModal(QWidget* parent,
                                     wyn::command::wyn_change_files_attributes_arg* arg)
{
    argProc->attach_arg(arg);
    argProc->scan_fileset();
    const int result = DialogBase::runModal(parent);
    // The record belongs to the caller and the processor outlives the run, so the pointer must not
    // stay attached.
    argProc->attach_arg(nullptr);
    return result;
}

// Adds or deletes boxes at the end until there is one per attribute: going from 3 to 5 adds two,
// from 5 to 3 deletes the last two. A count of zero leaves the boxes as they are.
void ChangeAttributesDialog::updateCheckBoxCount()
{
    const unsigned count = argProc->get_attributes_count();
    if (count == 0) return;
    while (attributesCtrl.size() < count) {
        auto* box = new JQTriStateCheckBox;
        attributesLayout->addWidget(box);
        attributesCtrl.push_back(box);
    }
    while (attributesCtrl.size() > count) {
        delete attributesCtrl.back();
        attributesCtrl.pop_back();
    }
    adjustSize();
}

void ChangeAttributesDialog::dataToControls()
{
    updateCheckBoxCount();
    {
        // Without the blocker, unchecking would fire processChangeRecursion and refill the boxes
        // before setAttributesToControl runs below.
        const QSignalBlocker blocker(recursiveCtrl);
        recursiveCtrl->setChecked(false);
    }
    recursiveCtrl->setEnabled(argProc->is_fileset_has_directory());
    if (recursiveCtrl->isEnabled())
        recursiveCtrl->setFocus();
    else if (!attributesCtrl.empty())
        attributesCtrl.front()->setFocus();
    setAttributesToControl();
    {
        const QSignalBlocker blocker(changeDateTimeCtrl);
        changeDateTimeCtrl->setChecked(false);
    }
    // The instant the file was changed, shown in local time.
    const wyn::wyn_time first = argProc->get_first_file_time();
    if (wyn::is_not_a_date_time(first))
        timeCtrl->setDateTime(QDateTime::currentDateTime());
    else
        timeCtrl->setDateTime(QDateTime::fromSecsSinceEpoch(first.time_since_epoch().count()));
    // The blocked signal did not reach processChangeDateTime, so the time row is switched off
    // here.
    updateControls();
}

void ChangeAttributesDialog::setAttributesToControl()
{
    // Cleared first: without a file system the list stays empty, and dataFromControls then adds no
    // bits to the masks.
    arrAttributes.clear();
    const bool all_mixed = argProc->is_fileset_has_directory() && recursiveCtrl->isChecked();
    auto filesystem = argProc->get_file_system();
    if (!filesystem) return;
    std::size_t row = 0;
    for (unsigned i = 0; i < 32; ++i) {
        const unsigned bit = 1u << i;
        wyn::wyn_attribute_property property;
        // Undescribed bits take no row: if only bits 1, 4 and 32 are described, they land in rows
        // 0, 1 and 2.
        if (!filesystem->get_attribute_property(bit, property)) continue;
        if (row < attributesCtrl.size()) {
            arrAttributes.push_back(bit);
            JQTriStateCheckBox* box = attributesCtrl[row];
            box->setText(QString::fromStdString(property.caption));
            box->setEnabled(property.flag);
            box->setCheckState(state_for(bit, all_mixed, argProc->get_equal_set_attr(),
                                         argProc->get_equal_reset_attr()));
        }
        ++row;
    }
}

bool ChangeAttributesDialog::dataFromControls()
{
    auto* arg = argProc->args();
    if (!arg) return true;
    arg->recursive = recursiveCtrl->isChecked();
    arg->set_mask = 0;
    arg->reset_mask = 0;
    for (std::size_t i = 0; i < attributesCtrl.size() && i < arrAttributes.size(); ++i) {
        const JQTriStateCheckBox* box = attributesCtrl[i];
        // Disabled boxes are skipped. A checked box for bit 1, an unchecked one for bit 2 and a
        // mixed one for bit 4 give set_mask 1 and reset_mask 2; bit 4 stays out of both.
        if (!box->isEnabled()) continue;
        if (box->checkState() == Qt::Checked) arg->set_mask |= arrAttributes[i];
        if (box->checkState() == Qt::Unchecked) arg->reset_mask |= arrAttributes[i];
    }
    // The time is written even when this flag is false, so whoever uses the record must test the
    // flag first.
    arg->change_time = changeDateTimeCtrl->isChecked();
    // The record's time is UTC: the picker's instant, whatever zone it is shown in.
    arg->time = std::chrono::sys_time<std::chrono::milliseconds>(
        std::chrono::milliseconds(timeCtrl->dateTime().toMSecsSinceEpoch()));
    return true;
}

void ChangeAttributesDialog::updateControls()
{
    const bool on = changeDateTimeCtrl->isChecked();
    timeTextCtrl->setEnabled(on);
    timeCtrl->setEnabled(on);
    setCurrentTimeCtrl->setEnabled(on);
}

// Refills the boxes for the new setting: with a folder in the set, on makes them all mixed, and
// off brings back the scanned states. Choices already made in the boxes are replaced.
void ChangeAttributesDialog::processChangeRecursion()
{
    wyn::guarded([&] { setAttributesToControl(); });
}

void ChangeAttributesDialog::processChangeDateTime()
{
    updateControls();
}

void ChangeAttributesDialog::processSetCurrentTime()
{
    timeCtrl->setDateTime(QDateTime::currentDateTime());
}

/*
 * Lets the user pick a renaming algorithm and see its effect before confirming. A run fills the
 * combo box once, restores the remembered choice and then calls onAlgorithmChanged, which also
 * serves later changes of the box. That method writes the choice to the caller's record, asks the
 * renamer for a preview and turns it into sorted rows for the table. The record is borrowed
 * through parg during the run, so the preview depends on it being set first.
 */
#include "ui/dialogs/rename_files_dlg.h"

#include <algorithm>
#include <tuple>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/commands/wyn_renamer.h"
#include "ui/jq_localize.h"
#include "wyn_exception.h"
#include "ui/jup_plain_text.h"
#include "wyn_faces.h"
#include "wyn_path_api.h"

namespace {

constexpr const char* c_algorithm_key = "rename.selected_algo";
constexpr int c_min_width = 520;
constexpr int c_min_height = 300;

// Makes a read-only cell; the table takes ownership when it is set. Marked names are red and bold.
QTableWidgetItem* cell(const std::string& text, bool marked)
{
    const QString name = QString::fromStdString(text);
    auto* item = new QTableWidgetItem(name);
    // A name cut short in its cell is shown whole on hovering.
    item->setToolTip(plain_tool_tip(name));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (marked) {
        item->setForeground(Qt::red);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    return item;
}

}  // namespace

RenameFilesDlg::RenameFilesDlg(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Rename Files"));
    setMinimumSize(c_min_width, c_min_height);
    auto* layout = new QVBoxLayout(this);
    comboAlgorithm = new QComboBox;
    textDescription = new QLabel;
    textDescription->setWordWrap(true);
    tableSample = new QTableWidget(0, 2);
    tableSample->setHorizontalHeaderLabels(
        {QStringLiteral("Old name"), QStringLiteral("New name")});
    tableSample->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tableSample->verticalHeader()->hide();
    tableSample->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableSample->setWordWrap(false);
    // A long name keeps its start and its end (the number or date it gets, the extension).
    tableSample->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(comboAlgorithm);
    layout->addWidget(textDescription);
    layout->addWidget(tableSample, 1);
    std::tie(buttonOK, buttonCancel) = addOkCancelButtons(layout);
    connect(comboAlgorithm, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &RenameFilesDlg::onAlgorithmChanged);
}

// Runs its body once per dialog. The items are added last, so when an earlier step fails the box
// stays empty and the next run tries again.
void RenameFilesDlg::fillAlgorithms()
{
    if (comboAlgorithm->count() > 0) return;
    setFrameAutosaveName(QStringLiteral("rename_window"));
    const QString old_name = localize_load_string("RENAME_FILES_OLD_NAME", QString());
    const QString new_name = localize_load_string("RENAME_FILES_NEW_NAME", QString());
    // The headers change as a pair: if one translation is missing, both keep their English text.
    if (!old_name.isEmpty() && !new_name.isEmpty())
        tableSample->setHorizontalHeaderLabels({old_name, new_name});
    const wyn::command::wyn_renamer renamer;
    // The first item added to an empty box moves its index from -1 to 0. Unblocked, that would
    // call onAlgorithmChanged, which would store 0 over the remembered algorithm before runModal
    // has read it.
    const QSignalBlocker blocker(comboAlgorithm);
    // onAlgorithmChanged casts the box index straight to the action, so the order here must follow
    // the numeric values of the enum, starting at 0.
    for (auto action : {wyn::command::renaming_re_enumerate, wyn::command::renaming_by_date})
        comboAlgorithm->addItem(QString::fromStdString(renamer.get_algo_text(action)));
}

int RenameFilesDlg::runModal(QWidget* parent, wyn::command::wyn_rename_arg* arg)
{
    parg = arg;
    // The texts are translated before the description and the rows are filled in.
    awakeFromNib();
    bool ready = wyn::guarded([&] {
        fillAlgorithms();
        int index = wyn::get_services()->options.get_value_int(c_algorithm_key, 0);
        // A stored index that no longer fits falls back to the first algorithm: with two items, 2
        // or -1 becomes 0.
        if (index < 0 || index >= comboAlgorithm->count()) index = 0;
        // Blocked because the signal comes only when the index really changes; the direct call
        // below fills the preview once in either case.
        const QSignalBlocker blocker(comboAlgorithm);
        comboAlgorithm->setCurrentIndex(index);
    });
    if (!ready) return 1;
    onAlgorithmChanged();
    const int result = DialogBase::runModal(parent);
    parg = nullptr;
    return result;
}

void RenameFilesDlg::onAlgorithmChanged()
{
    wyn::guarded([&] {
        // Emptied first, so that a failure further down cannot leave the rows of the previous
        // algorithm on show.
        names.clear();
        const int index = comboAlgorithm->currentIndex();
        const auto action = static_cast<wyn::command::wyn_renaming_action>(index);
        const wyn::command::wyn_renamer renamer;
        set_plain_text(textDescription, QString::fromStdString(renamer.get_algo_descr(action)));
        if (!parg) return;
        // Stored on selection, not on OK, so a cancelled run also leaves its last choice in the
        // record and the options.
        parg->renaming_action = index;
        wyn::get_services()->options.set_value_int(c_algorithm_key, index);
        const auto paths = renamer.preview(action, parg->files);
        // Walked in step with parg->files and without an end check: preview has to return one
        // entry per file, in the same order.
        auto renamed = paths.begin();
        for (const auto& file : parg->files) {
            std::string filename;
            wyn::path_api::split_path(file->path, nullptr, nullptr, nullptr, &filename);
            // The new name is what follows the old directory part. For /a/old.txt with the name
            // old.txt, dir_length is 10 - 7 = 3, so /a/new.txt gives new.txt. The min keeps substr
            // from throwing when the new path is shorter than that; the name is then empty.
            const std::size_t dir_length = file->path.size() - filename.size();
            row line{filename, renamed->path.substr(std::min(dir_length, renamed->path.size())),
                     renamed->clash || renamed->number_too_large};
            names.push_back(std::move(line));
            ++renamed;
        }
        // From here on a row's position says nothing about the file's position in parg->files.
        // Equal old names, possible across directories, are ordered by the new name.
        std::sort(names.begin(), names.end(), [](const row& a, const row& b) {
            return std::tie(a.old_name, a.new_name) < std::tie(b.old_name, b.new_name);
        });
    });
    showRows();
}

void RenameFilesDlg::showRows()
{
    // Shrinking the count deletes surplus rows of the previous preview; setItem replaces the cells
    // of those that stay.
    tableSample->setRowCount(static_cast<int>(names.size()));
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        tableSample->setItem(i, 0, cell(names[i].old_name, names[i].marked));
        tableSample->setItem(i, 1, cell(names[i].new_name, names[i].marked));
    }
}

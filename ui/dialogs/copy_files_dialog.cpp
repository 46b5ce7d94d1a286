/*
 * Shows a copy, move or pack record in controls and writes the user's edits back into a private
 * copy of it. A run starts in runModal, which takes the copy; dataToControls fills the controls
 * and picks one of three layouts, and dataFromControls checks the input and stores it for
 * getResult. For a pack, the slots in between switch the layout and rewrite the target when the
 * archive kind changes. The target's bytes as last shown are kept beside its text, because the two
 * conversions between them need both.
 */
#include "ui/dialogs/copy_files_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

#include "ui/jup_name_text.h"
#include "wyn_exception.h"
#include "wyn_faces.h"
#include "wyn_path_api.h"

namespace {

constexpr int c_target_width = 440;

// The archive kinds offered, in the order of the list; gz alone packs no folders.
struct packer_choice {
    wyn::wyn_packer_type type;
    const char* title;
};
// The position in this table is also the index in the combo box: the constructor fills the box
// from it and the two lookups below rely on it, so a new kind needs only a new entry.
constexpr packer_choice c_packers[] = {
    {wyn::packer_zip, "zip"}, {wyn::packer_7z, "7z"}, {wyn::packer_tar, "tar"}};
constexpr int c_packer_count = sizeof c_packers / sizeof c_packers[0];
// Only suggestions, as the box is editable. The chosen text goes to parse_volume_size whole, label
// in brackets included.
const char* const c_split_sizes[] = {"2Mb (EMAIL)", "100Mb (ZIP)", "250Mb (ZIP)", "650Mb (CD)"};

wyn::wyn_packer_type packer_of_index(int index)
{
    // With three kinds, indexes 0 to 2 are valid; -1, which a combo box reports when nothing is
    // chosen, gives packer_none.
    return index >= 0 && index < c_packer_count ? c_packers[index].type : wyn::packer_none;
}

int index_of_packer(std::int32_t type)
{
    for (int i = 0; i < c_packer_count; ++i)
        if (c_packers[i].type == type)
            return i;
    // A type that is not in the table falls back to the first entry, zip, so the box always has a
    // selection.
    return 0;
}

QComboBox* make_editable_box()
{
    auto* box = new QComboBox;
    box->setEditable(true);
    // Enter confirms the dialog; it must not also add the text to the box's list.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

// The target with the archive kind's prefix and extension in place of the old ones.
std::string retarget(const std::string& target, wyn::wyn_packer_type packer)
{
    std::string path = target;
    if (const auto separator = path.find(":/"); separator != std::string::npos)
        path.erase(0, separator + 2);
    std::string dir;
    std::string name;
    wyn::path_api::split_path(path, &dir, &name, nullptr, nullptr);
    return wyn::path_api::append_path(dir, name, wyn::path_api::get_packer_prefix(packer)) +
           wyn::path_api::get_packer_ext(packer);
}

}  // namespace

CopyFilesDialog::CopyFilesDialog(QWidget* parent) : DialogBase(parent)
{
    setWindowTitle(QStringLiteral("Copy Files"));
    auto* layout = new QVBoxLayout(this);

    labelOperation = new QLabel(QStringLiteral("To:"));
    comboTargetPath = make_editable_box();
    comboTargetPath->setMinimumWidth(c_target_width);
    labelOperation->setBuddy(comboTargetPath);
    layout->addWidget(labelOperation);
    layout->addWidget(comboTargetPath);

    // The packer controls share one parent widget, as do the detail controls below, so
    // updateLayout can show or hide each group with a single call.
    packerRow_ = new QWidget;
    auto* packer_layout = new QHBoxLayout(packerRow_);
    packer_layout->setContentsMargins(0, 0, 0, 0);
    labelPacker = new QLabel(QStringLiteral("Archive type:"));
    comboPackerType = new QComboBox;
    for (const packer_choice& packer : c_packers)
        comboPackerType->addItem(QString::fromLatin1(packer.title));
    labelPacker->setBuddy(comboPackerType);
    buttonDetails = new QPushButton(QStringLiteral("Details"));
    // Otherwise Enter would toggle the details while this button has the focus, instead of
    // confirming.
    buttonDetails->setAutoDefault(false);
    packer_layout->addWidget(labelPacker);
    packer_layout->addWidget(comboPackerType);
    packer_layout->addStretch();
    packer_layout->addWidget(buttonDetails);
    layout->addWidget(packerRow_);

    detailsRow_ = new QWidget;
    auto* details_layout = new QGridLayout(detailsRow_);
    details_layout->setContentsMargins(0, 0, 0, 0);
    checkPassword = new QCheckBox(QStringLiteral("Encrypt with password"));
    checkSplit = new QCheckBox(QStringLiteral("Split into volumes of"));
    comboSplitSize = make_editable_box();
    for (const char* size : c_split_sizes)
        comboSplitSize->addItem(QString::fromLatin1(size));
    details_layout->addWidget(checkPassword, 0, 0, 1, 2);
    details_layout->addWidget(checkSplit, 1, 0);
    details_layout->addWidget(comboSplitSize, 1, 1);
    details_layout->setColumnStretch(2, 1);
    layout->addWidget(detailsRow_);

    labelLine = new QFrame;
    labelLine->setFrameShape(QFrame::HLine);
    labelLine->setFrameShadow(QFrame::Sunken);
    layout->addWidget(labelLine);

    std::tie(buttonOK, buttonCancel) = addOkCancelButtons(layout);
    // Only the user's choice retargets; filling the box from the record does not.
    connect(comboPackerType, &QComboBox::activated, this, &CopyFilesDialog::onPackerChanged);
    connect(buttonDetails, &QPushButton::clicked, this, &CopyFilesDialog::onShowDetails);
    connect(checkSplit, &QCheckBox::toggled, this, &CopyFilesDialog::onSplitEnabled);
    // The width the controls ask for; each run sets only the height.
    adjustSize();
}

int CopyFilesDialog::runModal(QWidget* parent, const wyn::command::wyn_copy_move_files_arg* arg)
{
    if (!arg)
        return 1;
    // All edits go to this copy, which also replaces whatever an earlier run left, so the caller's
    // record stays as it was even if the dialog is cancelled.
    copyArg = *arg;
    // The password is asked after this dialog; it has no business here.
    copyArg.pack_info.password.clear();
    comboTargetPath->setFocus();
    return DialogBase::runModal(parent);
}

bool CopyFilesDialog::is_pack() const
{
    return copyArg.action == static_cast<std::int32_t>(wyn::wyn_action::pack_files);
}

void CopyFilesDialog::dataToControls()
{
    auto& localize = wyn::get_services()->localize;
    setWindowTitle(QString::fromStdString(localize.get_copy_text(
        static_cast<wyn::wyn_action>(copyArg.action), copyArg.files_count)));
    // Kept next to the text because a path may hold bytes that text cannot show exactly;
    // text_to_name needs them to return an unedited target unchanged.
    shown_target_bytes_ = copyArg.target_path;
    comboTargetPath->setEditText(name_to_text(shown_target_bytes_));
    comboTargetPath->lineEdit()->selectAll();

    int mode = mode_copy;
    if (is_pack()) {
        const wyn::command::wyn_pack_info& pack = copyArg.pack_info;
        comboPackerType->setCurrentIndex(index_of_packer(pack.packer_type));
        checkPassword->setChecked(pack.enable_encryption);
        checkSplit->setChecked(pack.split_volumes);
        // Without splitting, the box keeps the text it had, which is not read unless the user
        // ticks the split option.
        if (pack.split_volumes)
            comboSplitSize->setEditText(
                QString::fromStdString(wyn::path_api::format_volume_size(pack.volume_size)));
        // The details must open if either option is on: updateLayout clears both check boxes when
        // it hides them, so starting in the short layout would silently drop what the record asks
        // for.
        mode = pack.enable_encryption || pack.split_volumes ? mode_pack_details : mode_pack;
    }
    updateLayout(mode);
    // Ticking a box signals only when its state changes, so the size box is brought in line here
    // in any case.
    updateControls();
}

void CopyFilesDialog::updateLayout(int mode)
{
    currentShowMode_ = mode;
    packerRow_->setVisible(mode != mode_copy);
    const bool details = mode == mode_pack_details;
    detailsRow_->setVisible(details);
    if (!details) {
        // What is not shown is not chosen.
        checkPassword->setChecked(false);
        checkSplit->setChecked(false);
    }
    // Only the height follows the mode; the top edge stays where it is.
    layout()->activate();
    // The layout was activated just before so that the size hint counts only the rows now visible;
    // without that the window could keep the height of the previous mode.
    resize(width(), minimumSizeHint().height());
}

void CopyFilesDialog::updateControls()
{
    comboSplitSize->setEnabled(checkSplit->isChecked());
}

void CopyFilesDialog::onShowDetails()
{
    switch (currentShowMode_) {
        case mode_pack_details:
            // Folding the details away also unticks encryption and splitting, so unfolding them
            // again starts with both off.
            updateLayout(mode_pack);
            break;
        case mode_pack:
            updateLayout(mode_pack_details);
            break;
        default:
            updateLayout(mode_copy);
            break;
    }
    updateControls();
}

void CopyFilesDialog::onSplitEnabled()
{
    updateControls();
}

void CopyFilesDialog::onPackerChanged()
{
    wyn::guarded([&] {
        // Starts from the text in the box, so a target the user has already edited is kept and
        // only its archive prefix and extension change. If anything throws, the box and the
        // remembered bytes both stay as they were.
        const std::string target =
            retarget(text_to_name(comboTargetPath->currentText(), shown_target_bytes_),
                     packer_of_index(comboPackerType->currentIndex()));
        // The remembered bytes must follow the text put in the box, or a later read would compare
        // it with the old target.
        shown_target_bytes_ = target;
        comboTargetPath->setEditText(name_to_text(target));
    });
}

bool CopyFilesDialog::dataFromControls()
{
    const QString target = comboTargetPath->currentText();
    // False means the input is not acceptable. Fields are stored as they pass, so after a false
    // answer the record may be partly updated, for instance with a new target but the old volume
    // size.
    if (target.isEmpty())
        return false;
    copyArg.target_path = text_to_name(target, shown_target_bytes_);
    // For a copy or a move the pack settings are left as they came in.
    if (!is_pack())
        return true;

    wyn::command::wyn_pack_info& pack = copyArg.pack_info;
    pack.packer_type = packer_of_index(comboPackerType->currentIndex());
    pack.enable_encryption = checkPassword->isChecked();
    pack.split_volumes = checkSplit->isChecked();
    if (pack.split_volumes) {
        const std::uint64_t size =
            wyn::path_api::parse_volume_size(comboSplitSize->currentText().toStdString());
        // Zero stands for a size that cannot be used, so splitting is never accepted without a
        // real volume size; the earlier one stays in the record.
        if (size == 0)
            return false;
        pack.volume_size = size;
    }
    return true;
}

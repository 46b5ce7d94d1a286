/*
 * Lets the user search for files from a window that stays open, then hand the results back. The
 * criteria go from the controls into the options and a search pattern; the attached command
 * searches with it and fills the result list's context, while a timer polls until the search has
 * ended. A search needs a command attached by runModeless first. The raw command pointer and
 * keep_ptr are set together and dropped together in detachCommand, which cancels and waits before
 * it lets go. Filling the panel or going to a file passes results to the command before closing,
 * because closing detaches it and empties the list.
 */
#include "ui/dialogs/find_dialog.h"

#include <chrono>
#include <list>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/commands/wyn_find_command.h"
#include "core/panel/wyn_context.h"
#include "core/settings/wyn_options.h"
#include "ui/jup_files_view.h"
#include "wyn_exception.h"
#include "wyn_faces.h"

namespace {

constexpr int c_poll_ms = 100;
// Serves both as the length limit given to update_values_list and as the number of rows a
// drop-down shows without scrolling.
constexpr unsigned c_history = 30;
// The result list's panel id: it reads and writes no stored panel settings.
constexpr unsigned c_result_view_id = 0x7fff0001;

// The plural keys hold history lists, the singular ones the last value used, which history() falls
// back to.
constexpr const char* c_masks_key = "find.filemasks";
constexpr const char* c_texts_key = "find.textmasks";
constexpr const char* c_mask_key = "find.filemask";
constexpr const char* c_text_key = "find.textmask";
constexpr const char* c_scan_archives_key = "find.scan_archives";
constexpr const char* c_enable_content_key = "find.enable_content";
constexpr const char* c_whole_words_key = "find.content_whole_words";
constexpr const char* c_case_sensitive_key = "find.content_case_sensitive";

// The list under `key`; when it is empty, the single value under `single_key` unless that is
// empty.
std::list<std::string> history(wyn::wyn_options_face& options, const char* key,
                               const char* single_key, const std::string& single_default)
{
    std::list<std::string> values;
    options.get_values(key, values);
    // With nothing stored, the mask default "*.*" gives a list of one entry, while the empty text
    // default gives an empty list.
    if (values.empty()) {
        const std::string single = options.get_string(single_key, single_default);
        if (!single.empty()) values.push_back(single);
    }
    return values;
}

// Replaces the whole list and also overwrites the typed text with the first value, so a caller
// that wants another text shown must set it afterwards.
void fill_combo(QComboBox* box, const std::list<std::string>& values)
{
    box->clear();
    for (const auto& value : values) box->addItem(QString::fromStdString(value));
    box->setEditText(values.empty() ? QString() : QString::fromStdString(values.front()));
}

QComboBox* editable_combo()
{
    auto* box = new QComboBox;
    box->setEditable(true);
    // Without this, Return would add the typed text to the box itself; the lists are to come from
    // the options alone.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxVisibleItems(c_history);
    return box;
}

}  // namespace

FindDialog::FindDialog(QWidget* parent) : JQWindow(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Find Files"));
    // Closing only hides the window, so runModeless can show the same object again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* grid = new QGridLayout;
    searchPath = editable_combo();
    searchText = editable_combo();
    checkTextFlag = new QCheckBox(QStringLiteral("Containing text:"));
    checkCaseSensitive = new QCheckBox(QStringLiteral("Case sensitive"));
    checkWholeWord = new QCheckBox(QStringLiteral("Whole words"));
    checkScanArchives = new QCheckBox(QStringLiteral("Search in archives"));
    auto* mask_label = new QLabel(QStringLiteral("File names:"));
    mask_label->setBuddy(searchPath);
    grid->addWidget(mask_label, 0, 0);
    grid->addWidget(searchPath, 0, 1, 1, 2);
    grid->addWidget(checkTextFlag, 1, 0);
    grid->addWidget(searchText, 1, 1, 1, 2);
    grid->addWidget(checkCaseSensitive, 2, 1);
    grid->addWidget(checkWholeWord, 2, 2);
    grid->addWidget(checkScanArchives, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttonSearch = new QPushButton(QStringLiteral("Search"));
    buttonFillList = new QPushButton(QStringLiteral("Fill Panel"));
    buttonGoFile = new QPushButton(QStringLiteral("Go to File"));
    buttonClose = new QPushButton(QStringLiteral("Close"));
    buttonSearch->setDefault(true);
    buttons->addWidget(buttonSearch);
    buttons->addStretch(1);
    buttons->addWidget(buttonFillList);
    buttons->addWidget(buttonGoFile);
    buttons->addWidget(buttonClose);
    layout->addLayout(buttons);

    foundList = new JUPFilesView(c_result_view_id);
    layout->addWidget(foundList, 1);
    setCentralWidget(content);
    // Escape closes it as Close does, as it closes every window with a way to close it.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &FindDialog::onClose);
    resize(640, 480);

    // Only the interval is set here; onSearch starts the timer.
    checkRunningTimer.setInterval(c_poll_ms);
    connect(&checkRunningTimer, &QTimer::timeout, this,
            [this] { updateControls(sender::poll_timer); });
    connect(buttonSearch, &QPushButton::clicked, this, &FindDialog::onSearch);
    connect(buttonFillList, &QPushButton::clicked, this, &FindDialog::onFeelListbox);
    connect(buttonGoFile, &QPushButton::clicked, this, &FindDialog::onGoFile);
    connect(buttonClose, &QPushButton::clicked, this, &FindDialog::onClose);
    connect(checkTextFlag, &QCheckBox::toggled, this,
            [this] { updateControls(sender::text_flag); });
    // Return in either field starts the search, as the default button would.
    connect(searchPath->lineEdit(), &QLineEdit::returnPressed, this, &FindDialog::onSearch);
    connect(searchText->lineEdit(), &QLineEdit::returnPressed, this, &FindDialog::onSearch);
}

FindDialog::~FindDialog()
{
    // The search fills the context of foundList, so it has to end before the child widgets and
    // members are destroyed.
    detachCommand();
}

void FindDialog::runModeless(wyn::command::wyn_find_files_arg& arg)
{
    // One-time setup: a window that is already localized keeps its loaded view and its open action
    // when shown again.
    if (!support().isLocalized()) {
        awakeFromNib();
        setFrameAutosaveName(QStringLiteral("find_window"));
        foundList->loadView(false, wyn::location_left, nullptr, nullptr);
        foundList->setOpenAction([this] { onGoFile(); });
    }
    show();
    raise();
    activateWindow();
    searchPath->setFocus();
    // The previous command must be stopped before its pointer is overwritten, or nothing here
    // could cancel its search any more. This blocks until that search has ended.
    detachCommand();
    command = arg.command;
    keep_ptr = arg.keep_ptr;
    wyn::guarded([&] {
        wyn::wyn_options_face& options = wyn::get_services()->options;
        const auto masks = history(options, c_masks_key, c_mask_key, "*.*");
        const auto texts = history(options, c_texts_key, c_text_key, "");
        checkScanArchives->setChecked(options.get_value_bool(c_scan_archives_key, false));
        {
            // The toggled signal would run updateControls with text_flag and move the focus to the
            // text field, away from the mask field focused above.
            const QSignalBlocker blocker(checkTextFlag);
            checkTextFlag->setChecked(options.get_value_bool(c_enable_content_key, false));
        }
        checkWholeWord->setChecked(options.get_value_bool(c_whole_words_key, false));
        checkCaseSensitive->setChecked(options.get_value_bool(c_case_sensitive_key, false));
        fill_combo(searchPath, masks);
        fill_combo(searchText, texts);
    });
    updateControls(sender::window);
}

void FindDialog::onSearch()
{
    // The button and Return in either field all lead here; a search that is already running is
    // left alone.
    if (!command || command->is_running()) return;
    wyn::guarded([&] {
        const std::string mask = searchPath->currentText().toStdString();
        const std::string text = searchText->currentText().toStdString();
        const bool content = checkTextFlag->checkState() == Qt::Checked;
        const bool archives = checkScanArchives->checkState() == Qt::Checked;
        const bool whole = checkWholeWord->checkState() == Qt::Checked;
        const bool case_sensitive = checkCaseSensitive->checkState() == Qt::Checked;
        wyn::update_values_list(c_masks_key, mask, c_history);
        wyn::update_values_list(c_texts_key, text, c_history);
        wyn::wyn_options_face& options = wyn::get_services()->options;
        // The last values are stored beside the lists, so that history() has something to show
        // when a list is empty.
        options.set_string(c_mask_key, mask);
        options.set_string(c_text_key, text);
        options.set_value_bool(c_scan_archives_key, archives);
        options.set_value_bool(c_enable_content_key, content);
        options.set_value_bool(c_whole_words_key, whole);
        options.set_value_bool(c_case_sensitive_key, case_sensitive);
        std::list<std::string> masks, texts;
        options.get_values(c_masks_key, masks);
        options.get_values(c_texts_key, texts);
        fill_combo(searchPath, masks);
        fill_combo(searchText, texts);
        // fill_combo has just put the first history entry into each field; the criteria actually
        // searched for are put back, wherever they stand in the list.
        searchPath->setEditText(QString::fromStdString(mask));
        searchText->setEditText(QString::fromStdString(text));

        auto pattern = std::make_shared<wyn::command::wyn_search_pattern>(mask);
        pattern->scan_archives = archives;
        // With the box clear, the text and its two options are still remembered above but do not
        // enter the pattern.
        if (content) {
            pattern->enable_content = true;
            pattern->text = text;
            // The two flags are independent bits: both boxes ticked give both bits, neither gives
            // 0.
            pattern->content_options = (case_sensitive ? wyn::command::content_case_sensitive : 0) |
                                       (whole ? wyn::command::content_whole_words : 0);
        }
        command->start_search(pattern, foundList->getContext());
    });
    updateControls(sender::window);
    // Started even if no search got going: the first tick then finds nothing running and stops the
    // timer again.
    checkRunningTimer.start();
}

// Derives the enabled state from two facts, whether a search runs and whether the text box is
// ticked. The text field and its two options need an idle command and a ticked box; with the box
// clear they stay disabled after the search too.
void FindDialog::updateControls(FindDialog::sender from)
{
    const bool running = command && command->is_running();
    const bool content = checkTextFlag->checkState() == Qt::Checked;
    searchPath->setEnabled(!running);
    checkTextFlag->setEnabled(!running);
    buttonSearch->setEnabled(!running);
    buttonFillList->setEnabled(!running);
    searchText->setEnabled(!running && content);
    checkWholeWord->setEnabled(!running && content);
    checkCaseSensitive->setEnabled(!running && content);
    // Only a poll tick stops the polling, after the controls above have been enabled again; calls
    // from the window or the check box leave the timer as it is.
    if (!running && from == sender::poll_timer) resetUpdateTimer();
    // Comes after the enabling above, since a disabled field cannot take the focus.
    if (from == sender::text_flag && content) searchText->setFocus();
}

void FindDialog::resetUpdateTimer()
{
    checkRunningTimer.stop();
}

void FindDialog::onFeelListbox()
{
    const bool done = wyn::guarded([&] {
        // Throwing inside the guarded call makes it report failure, so the window stays open.
        if (!command)
            throw wyn::wyn_exception(wyn::status_error_internal, "no command is activated");
        auto results = foundList->getContext();
        wyn::wyn_file_list files;
        results->get_files(files);
        command->return_and_fill(results->get_filesystem(), files);
    });
    // Closing must come last: closeEvent detaches the command and resets the results that were
    // just handed over.
    if (done) close();
}

void FindDialog::onGoFile()
{
    // A separate flag is needed because an empty selection returns normally from the guarded body,
    // yet must not close the window.
    bool went = false;
    wyn::guarded([&] {
        if (!command)
            throw wyn::wyn_exception(wyn::status_error_internal, "no command is activated");
        auto file = foundList->getContext()->get_current_file();
        if (!file) return;
        command->return_and_activate(file);
        went = true;
    });
    if (went) close();
}

void FindDialog::onClose()
{
    close();
}

// May be called with nothing attached, as happens when the window is destroyed after being closed;
// it then only stops the timer and clears empty pointers.
void FindDialog::detachCommand()
{
    resetUpdateTimer();
    if (command) {
        command->cancel();
        // Waits in slices of one second, with no overall limit, until the command reports that it
        // has stopped.
        while (!command->wait_stopped(std::chrono::seconds(1))) {
        }
    }
    // The raw pointer is cleared before the shared one is released, so it never outlives the
    // reference held for it.
    command = nullptr;
    keep_ptr.reset();
}

void FindDialog::closeEvent(QCloseEvent* event)
{
    // The search has to be over before the results are reset below, because it writes into the
    // same context.
    detachCommand();
    if (auto results = foundList->getContext()) wyn::guarded([&] { results->reset_content(); });
    JQWindow::closeEvent(event);
}

/*
 * Shows the running totals of a directory count that is done elsewhere, by polling a shared
 * statistics object from a timer. showStat takes the object, fills the labels once and starts the
 * timer; each tick refreshes the figures until the object reports that it is done. Closing the
 * window or showing another count cancels the current one and lets it go. The window itself
 * survives closing and can be used again.
 */
#include "ui/dialogs/directory_stat_dlg.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "wyn_exception.h"
#include "ui/jup_elided_text.h"
#include "ui/jup_rect.h"
#include "wyn_faces.h"
#include "wyn_path_api.h"

namespace {

constexpr int c_poll_ms = 100;
constexpr int c_min_width = 360;

QString text_of(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

JUPDirectoryStatDlg::JUPDirectoryStatDlg(QWidget* parent) : JQWindow(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Directory Statistics"));
    // Closing only hides the window, so a later showStat can use the same object.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* form = new QFormLayout;
    rootDirs = new JUPElidedLabel;
    dirContains = new QLabel;
    dirSize = new QLabel;
    dirVolumeUsage = new QLabel;
    rootDirs->setWordWrap(true);
    form->addRow(QStringLiteral("Selected:"), rootDirs);
    form->addRow(QStringLiteral("Contains:"), dirContains);
    form->addRow(QStringLiteral("Size:"), dirSize);
    form->addRow(QStringLiteral("Volume usage:"), dirVolumeUsage);
    layout->addLayout(form);
    progressIndicator = new QProgressBar;
    // An empty range makes the bar a busy indicator, as the total is not known in advance.
    progressIndicator->setRange(0, 0);
    progressIndicator->setTextVisible(false);
    layout->addWidget(progressIndicator);
    setCentralWidget(content);
    setMinimumWidth(c_min_width);
    updateTimer.setInterval(c_poll_ms);
    connect(&updateTimer, &QTimer::timeout, this, &JUPDirectoryStatDlg::processUpdateTimer);
}

void JUPDirectoryStatDlg::showStat(std::shared_ptr<wyn::wyn_directory_stat> stat)
{
    awakeFromNib();
    // The count has other holders, so releasing the pointer would not stop it; it must be told to
    // cancel first.
    if (dirStat) {
        dirStat->set_cancelled();
        dirStat.reset();
    }
    dirStat = std::move(stat);
    // A null argument thus only cancels the previous count. A timer still running finds no object
    // at its next tick and stops itself.
    if (!dirStat) return;
    adjustSize();
    centerWindow();
    // An earlier count that finished has hidden the bar.
    progressIndicator->show();
    wyn::guarded([&] {
        // The selected names do not change during a count, so they are set once; the totals are
        // filled now as well, to avoid blank labels until the first tick.
        updatePermanentStat();
        updateVariableStat();
    });
    startTimer();
    show();
    raise();
}

void JUPDirectoryStatDlg::centerWindow()
{
    // Reads dirStat without a test, so it may be called only after showStat has stored one.
    const QRect bounds = convertWynRectToQRect(dirStat->selection_rect());
    move(centered_origin(frameGeometry().size(), bounds));
}

void JUPDirectoryStatDlg::updatePermanentStat()
{
    std::string names;
    for (const auto& path : dirStat->root_path_list()) {
        std::string filename;
        wyn::path_api::split_path(path, nullptr, nullptr, nullptr, &filename);
        // Joins the last parts only: "/a/docs" and "/a/pics" give "docs, pics".
        if (!names.empty()) names += ", ";
        names += filename;
    }
    rootDirs->setFullText(text_of(names));
}

void JUPDirectoryStatDlg::updateVariableStat()
{
    wyn::wyn_localize_face& localize = wyn::get_services()->localize;
    const std::uint64_t bytes = dirStat->dirs_capacity();
    const std::uint64_t volume = dirStat->volume_capacity();
    dirContains->setText(
        text_of(localize.format_dirs_files_count(dirStat->dirs_count(), dirStat->files_count())));
    dirSize->setText(
        text_of(localize.format_size(bytes) + " (" + localize.format_size_strong(bytes) + ")"));
    // Whole percent, rounded down: 30 of 400 gives 7, while 3 of 400 gives 0 and shows the "less
    // than one percent" text. An unknown volume size of 0 takes that branch too, which avoids
    // dividing by zero.
    const std::uint64_t percent = volume == 0 ? 0 : bytes * 100 / volume;
    dirVolumeUsage->setText(
        percent > 0 ? text_of(localize.format_percent(static_cast<int>(percent)))
                    : text_of(localize.load_string("IDS_DIR_SPACE_LESS_THAN_ONE_PERCENT")));
}

void JUPDirectoryStatDlg::startTimer()
{
    updateTimer.start();
}

void JUPDirectoryStatDlg::stopTimer()
{
    updateTimer.stop();
}

void JUPDirectoryStatDlg::processUpdateTimer()
{
    if (!dirStat) {
        stopTimer();
        return;
    }
    wyn::guarded([&] { updateVariableStat(); }, false);
    // Only this state ends the polling; the window stays open with its figures.
    if (dirStat->directory_progress() == wyn::directory_stat_done) {
        stopTimer();
        progressIndicator->hide();
    }
}

void JUPDirectoryStatDlg::keyPressEvent(QKeyEvent* event)
{
    const bool done = !dirStat || dirStat->directory_progress() == wyn::directory_stat_done;
    // Pressing Ctrl arrives as a key event of its own and must not close the window before the
    // second key follows.
    const bool ctrl_combination =
        (event->modifiers() & Qt::ControlModifier) && event->key() != Qt::Key_Control;
    // Escape closes it at any time (closing stops a count still running); a Ctrl combination
    // only once the count is done.
    if (event->key() == Qt::Key_Escape || (done && ctrl_combination)) {
        close();
        return;
    }
    JQWindow::keyPressEvent(event);
}

void JUPDirectoryStatDlg::closeEvent(QCloseEvent* event)
{
    stopTimer();
    if (dirStat) {
        // Also called for a finished count. The pointer is dropped afterwards, so a closed window
        // keeps no statistics alive.
        dirStat->set_cancelled();
        dirStat.reset();
    }
    JQWindow::closeEvent(event);
}

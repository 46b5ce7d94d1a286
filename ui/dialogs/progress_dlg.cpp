#include "ui/dialogs/progress_dlg.h"

#include <cmath>

#include <QCloseEvent>
#include <QVBoxLayout>

#include "ui/dialogs/jq_progress_views.h"
#include "ui/jq_localize.h"
#include "wyn_exception.h"

namespace {

constexpr int c_poll_interval_ms = 100;
constexpr int c_window_width = 480;
constexpr int c_below_main_top = 50;

}  // namespace

ProgressDlg::ProgressDlg(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      table_(new JQProgressTableView)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    resize(c_window_width, 0);
    // The window shows what runs; the keyboard stays with the panels. A window that takes the
    // activation as it shows may be handed it by the window manager after it has already
    // closed again, and the panels would be left without the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    updateTimer.setInterval(c_poll_interval_ms);
    connect(&updateTimer, &QTimer::timeout, this, &ProgressDlg::processUpdateTimer);
}

void ProgressDlg::addProgressItem(std::shared_ptr<wyn::wyn_progress> progress)
{
    if (!titled_) {
        // Translated when first needed: the window may be made before the texts can load.
        titled_ = true;
        setWindowTitle(localize_load_string("PROGRESS_WINDOW", QStringLiteral("Progress")));
    }
    table_->addProgressEntry(std::move(progress));
    if (table_->numberOfRows() == 1)
        updateTimer.start();
    resizeToFit();
    show();
    raise();
}

void ProgressDlg::removeProgressItem(const std::shared_ptr<wyn::wyn_progress>& progress)
{
    table_->removeProgressEntry(progress);
    if (table_->numberOfRows() > 0) {
        resizeToFit();
        return;
    }
    updateTimer.stop();
    hide();
}

void ProgressDlg::processUpdateTimer()
{
    wyn::guarded([&] {
        table_->updateEntries();
    }, false);
}

void ProgressDlg::resizeToFit()
{
    int rows_height = 0;
    for (int row = 0; row < table_->numberOfRows(); ++row)
        rows_height += table_->heightOfRow(row);
    const QMargins margins = layout()->contentsMargins();
    const int height = rows_height + margins.top() + margins.bottom();
    table_->setFixedHeight(rows_height);
    setFixedHeight(height);

    // Without a main window the window stays where it is.
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main)
        return;
    const QRect frame = main->frameGeometry();
    const int own_width = frameGeometry().width();
    const int x = static_cast<int>(std::ceil(frame.x() + frame.width() / 2.0 - own_width / 2.0));
    move(x, frame.y() + c_below_main_top);
}

void ProgressDlg::closeEvent(QCloseEvent* event)
{
    if (table_->numberOfRows() > 0)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

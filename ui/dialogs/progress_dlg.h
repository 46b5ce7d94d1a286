// The one modeless window that lists every long operation in progress, a row per progress
// object. It polls its rows ten times a second while it has any, and is visible exactly
// while it has rows. It places itself over the main window, its parent (may be null).
#pragma once

#include <memory>

#include <QTimer>
#include <QWidget>

#include "wyn_progress.h"

class JQProgressTableView;

class ProgressDlg : public QWidget {
    Q_OBJECT

public:
    explicit ProgressDlg(QWidget* mainWindow = nullptr);

    // Adds a row (the same object twice gives two rows) and brings the window to the front.
    void addProgressItem(std::shared_ptr<wyn::wyn_progress> progress);
    // Removes the first row of this very object; the last row gone, the window hides.
    void removeProgressItem(const std::shared_ptr<wyn::wyn_progress>& progress);
    // As high as its rows, centred on the main window, its top 50 below the main window's.
    void resizeToFit();

    JQProgressTableView* progressTable() const { return table_; }
    bool isPolling() const { return updateTimer.isActive(); }

public slots:
    void processUpdateTimer();

protected:
    // The window goes when its operations end, not before.
    void closeEvent(QCloseEvent* event) override;

private:
    JQProgressTableView* table_;
    QTimer updateTimer;
    bool titled_ = false;
};

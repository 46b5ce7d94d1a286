// The modeless panel of the directory statistics: the counted roots, how many folders and
// files they hold, their size and their share of the volume, growing while the count runs.
#pragma once

#include <memory>

#include <QPointer>
#include <QTimer>

#include "core/commands/wyn_directory_stat.h"
#include "ui/jq_window.h"
#include "ui/jup_elided_text.h"

class QLabel;
class QProgressBar;

class JUPDirectoryStatDlg : public JQWindow {
    Q_OBJECT

public:
    explicit JUPDirectoryStatDlg(QWidget* parent = nullptr);

    // Shows `stat`, centred on its panel's bounds; a count still shown is cancelled first.
    void showStat(std::shared_ptr<wyn::wyn_directory_stat> stat);

    const std::shared_ptr<wyn::wyn_directory_stat>& shownStat() const { return dirStat; }
    bool isPolling() const { return updateTimer.isActive(); }
    JUPElidedLabel* rootsLabel() const { return rootDirs; }
    QLabel* containsLabel() const { return dirContains; }
    QLabel* sizeLabel() const { return dirSize; }
    QLabel* volumeUsageLabel() const { return dirVolumeUsage; }
    QProgressBar* indicator() const { return progressIndicator; }

public slots:
    void processUpdateTimer();

protected:
    // Once the count is done, Escape or any Ctrl combination closes the panel.
    void keyPressEvent(QKeyEvent* event) override;
    // Stops polling and cancels the count.
    void closeEvent(QCloseEvent* event) override;

private:
    void centerWindow();
    void updatePermanentStat();
    void updateVariableStat();
    void startTimer();
    void stopTimer();

    JUPElidedLabel* rootDirs;
    QLabel* dirContains;
    QLabel* dirSize;
    QLabel* dirVolumeUsage;
    QProgressBar* progressIndicator;
    std::shared_ptr<wyn::wyn_directory_stat> dirStat;
    QTimer updateTimer;
};

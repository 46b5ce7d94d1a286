// The rows of the progress window. A row shows one long operation: a running command
// (caption, details line, bar and a cancel button) or a network session (caption and its log
// of sent commands and replies). The rows only read their progress objects, through the
// objects' own locked accessors, and their cancel button only raises the cancel flag.
#pragma once

#include <memory>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "ui/jup_elided_text.h"
#include "wyn_progress.h"

class QListWidget;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

class JQProgressCellViewBase : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void initControls(const wyn::wyn_progress& progress) {}
    virtual void updateControls(const wyn::wyn_progress& progress) {}
};

// A command: caption, details, a bar that stays indeterminate until a percentage arrives.
class JQProgressCellView : public JQProgressCellViewBase {
    Q_OBJECT

public:
    JQProgressCellView();

    void initControls(const wyn::wyn_progress& progress) override;
    void updateControls(const wyn::wyn_progress& progress) override;

    JUPElidedLabel* progressText;
    JUPElidedLabel* statusText;
    QProgressBar* progressIndicator;
    QPushButton* cancelButton;
};

// A network session: caption and the log lines, following the log unless the user selected
// an earlier line.
class JQProgressCommandView : public JQProgressCellViewBase {
    Q_OBJECT

public:
    JQProgressCommandView();

    void updateControls(const wyn::wyn_progress& progress) override;
    // The background of a log line of entry type `type`.
    static QColor entryColor(int type);

    JUPElidedLabel* progressText;
    QListWidget* historyTable;

private:
    std::vector<wyn::wyn_progress_entry> entries;
};

// One row: its progress object and the view chosen for it when it was made.
class JQProgressCellViewController : public QObject {
    Q_OBJECT

public:
    static std::unique_ptr<JQProgressCellViewController> progressViewControllerWithEntry(
        std::shared_ptr<wyn::wyn_progress> entry);
    explicit JQProgressCellViewController(std::shared_ptr<wyn::wyn_progress> entry);
    ~JQProgressCellViewController() override;

    // The row's view; it belongs to the controller until the table takes it in.
    JQProgressCellViewBase* getCellView() const;
    // Refreshes the view from the progress object.
    void updateView();
    const std::shared_ptr<wyn::wyn_progress>& getEntry() const { return entry; }

public slots:
    // Only raises the cancel flag; the row stays until its operation ends.
    void onCancelOperation();

private:
    QPointer<JQProgressCellView> cellView;
    QPointer<JQProgressCommandView> commandView;
    std::shared_ptr<wyn::wyn_progress> entry;
};

// The rows, one above the other, each as high as its view.
class JQProgressTableView : public QWidget {
    Q_OBJECT

public:
    JQProgressTableView();
    ~JQProgressTableView() override;

    void addProgressEntry(std::shared_ptr<wyn::wyn_progress> entry);
    // Removes the first row of this very object (not of an equal one); none: nothing.
    void removeProgressEntry(const std::shared_ptr<wyn::wyn_progress>& entry);
    // Refreshes every row, in row order.
    void updateEntries();

    int numberOfRows() const { return static_cast<int>(progressViews.size()); }
    int heightOfRow(int row) const;
    JQProgressCellViewController* rowController(int row) const;

private:
    QVBoxLayout* rows_layout_;
    std::vector<std::unique_ptr<JQProgressCellViewController>> progressViews;
};

// The status bar under the panels: four segments on top of each other (command line, file
// under the cursor, volume, selection), one shown at a time, as the core's status-bar model
// asks. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "core/panel/wyn_status_bar_context.h"
#include "wyn_defs.h"
#include "wyn_status_bar_face.h"

class QLabel;
class QPushButton;
class JUPStatusBarController;

// The free-space pie: a ring with the used share as a slice from twelve o'clock, clockwise.
// Red once 80 % of a writable volume is used, grey otherwise.
class JUPVolumeSizeIndicator : public QWidget {
    Q_OBJECT

public:
    explicit JUPVolumeSizeIndicator(QWidget* parent = nullptr);
    // The used share in percent, 0 to 100; below 0 draws only the ring (figures unknown).
    void setUsedPercent(int percent);
    int usedPercent() const { return used_percent_; }
    void setVolumeIsReadOnly(bool read_only);
    bool volumeIsReadOnly() const { return read_only_; }
    // True when the slice is drawn in the warning colour.
    bool isWarning() const;

    static QColor warningColor() { return QColor(192, 32, 32); }
    static QColor normalColor() { return QColor(96, 96, 96); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int used_percent_ = -1;
    bool read_only_ = false;
};

// A label drawn embossed: a white copy one pixel below, then the text.
class JQShadowTextField : public QWidget {
    Q_OBJECT

public:
    explicit JQShadowTextField(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// What the core's model talks to; the controller outlives it only in the window's teardown,
// where the model is cut off first.
class macos_status_bar_ui final : public wyn::wyn_status_bar_ui {
public:
    explicit macos_status_bar_ui(JUPStatusBarController* controller) : controller_(controller) {}
    void set_active_segment(wyn::wyn_status_segment segment) override;
    wyn::wyn_status_segment get_active_segment() override;

private:
    QPointer<JUPStatusBarController> controller_;
};

class JUPStatusBarController : public QWidget {
    Q_OBJECT

public:
    using data_source =
        std::function<bool(wyn::wyn_status_segment, wyn::wyn_status_bar_context&)>;

    explicit JUPStatusBarController(QWidget* parent = nullptr);
    ~JUPStatusBarController() override;

    // Registers the bar with the processor's status-bar model (`set_ui`); the model then
    // decides which segment shows. Needs the registry.
    void awakeFromNib();
    // The model forgets the bar (before the window goes).
    void detach();
    std::shared_ptr<macos_status_bar_ui> statusBarUI() const { return ui_; }

    // The command-line segment's area: the main window puts the command-line field in it.
    QWidget* cmdLinePlace() const { return segments_[0]; }

    // Shows the segment and fills it from the data source (the model's by default).
    void setActiveSegment(wyn::wyn_status_segment segment);
    wyn::wyn_status_segment activeSegmentNumber() const { return active_number_; }
    QWidget* activeSegment() const { return active_view_; }
    // Fills the segment's fields from a context already gathered.
    void fillSegment(wyn::wyn_status_segment segment, const wyn::wyn_status_bar_context& ctx);
    void setDataSource(data_source source) { source_ = std::move(source); }

    // The view of a segment (1 to 4), null for any other number.
    QWidget* segmentView(int segment) const;
    // Fields by the names the segments give them (objectName): "fileName", "fileSize",
    // "fileDate", "fileAttr", "fileExtra", "driveLabel", "driveFileSystem", "driveFreeSpace",
    // "selectionCount", "selectionSize".
    QString fieldText(const QString& name) const;
    JUPVolumeSizeIndicator* volumeIndicator() const { return pie_; }
    QPushButton* unmountButton() const { return unmount_; }
    QPushButton* deselectButton() const { return deselect_; }
    QPushButton* selectButton() const { return select_; }
    QPushButton* invertButton() const { return invert_; }
    // Milliseconds of the fade between segments (0 switches at once; tests and screenshots).
    void setFadeDuration(int ms) { fade_ms_ = ms; }

public slots:
    void activateCmdLine() { setActiveSegment(wyn::status_segment_cmd_line); }
    void activateFileInfo() { setActiveSegment(wyn::status_segment_file); }
    void activateVolumeInfo() { setActiveSegment(wyn::status_segment_volume); }
    void activateSelectionInfo() { setActiveSegment(wyn::status_segment_selection); }

signals:
    // The segment now shown: the main window highlights its status button.
    void segmentActivated(int segment);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildSegments();
    void activateSegment(wyn::wyn_status_segment segment);
    void runAction(wyn::wyn_action action);
    JQShadowTextField* field(QWidget* segment, const char* name);

    std::array<QWidget*, 4> segments_{};
    QWidget* active_view_ = nullptr;
    wyn::wyn_status_segment active_number_ = wyn::status_segment_none;
    QLabel* file_icon_ = nullptr;
    QLabel* drive_icon_ = nullptr;
    JUPVolumeSizeIndicator* pie_ = nullptr;
    QPushButton* unmount_ = nullptr;
    QPushButton* deselect_ = nullptr;
    QPushButton* select_ = nullptr;
    QPushButton* invert_ = nullptr;
    std::shared_ptr<macos_status_bar_ui> ui_;
    data_source source_;
    int fade_ms_ = 1000;
};

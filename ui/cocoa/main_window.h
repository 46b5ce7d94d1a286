// The main window: menu bar, tool bar, the two side areas that hold the panels, and the
// places of the command line and the status bar under them.
#pragma once

#include "ui/cocoa/jq_window.h"
#include "wyn_defs.h"

class QAction;
class QSplitter;
class QStackedWidget;

// Every menu item and tool button carries its action number in this property (an int).
inline constexpr const char* c_action_property = "jup_action";
// History pop-ups carry the side (0 left, 1 right) in this one as well.
inline constexpr const char* c_side_property = "jup_side";

class MainWindow : public JQWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Frame saving under "Lorvanta Main Window" (restoring a stored frame) and translation of
    // the window's texts; once the window's content exists.
    void awakeFromNib();

    // A side's area (location 0 left, 1 right). It holds one panel per tab page; while there
    // are no tab strips it holds the side's only panel.
    QStackedWidget* sideArea(wyn::wyn_view_location location) const;
    // The places that the command line and the status bar take over.
    QWidget* commandLinePlace() const { return command_line_place_; }
    QWidget* statusBarPlace() const { return status_bar_place_; }
    QSplitter* splitter() const { return splitter_; }
    // Every action of the menu bar and the tool bar that runs an action number.
    QList<QAction*> commandActions() const;

signals:
    // A menu item or tool button: `side` is -1 except for the history pop-ups.
    void commandTriggered(wyn::wyn_action action, int side);
    // The window became the active window.
    void activated();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    QAction* makeCommand(const QString& title, wyn::wyn_action action, int side = -1);

    QSplitter* splitter_;
    QStackedWidget* left_area_;
    QStackedWidget* right_area_;
    QWidget* command_line_place_;
    QWidget* status_bar_place_;
};

// The main window: menu bar, tool bar, the two tab strips that hold the panels, and the status
// row under them (the status bar with its four segment buttons).
#pragma once

#include <array>
#include <string>

#include "ui/jq_window.h"
#include "wyn_defs.h"

class JQTabView;
class QAction;
class QHBoxLayout;
class QMessageBox;
class QSplitter;
class QToolButton;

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

    // A side's tab strip (location 0 left, 1 right); each page holds a filter field and a
    // panel.
    JQTabView* tabView(wyn::wyn_view_location location) const;
    // Puts the status bar in its place left of the segment buttons (the window takes it over).
    void setStatusBar(QWidget* bar);
    QWidget* statusBar() const { return status_bar_; }
    // The segment buttons: command line, file, volume, selection (segments 1 to 4).
    QToolButton* statusButton(int segment) const;
    // Shows which segment the status bar shows: its button is on, the others off.
    void highlightStatusButton(int segment);
    QSplitter* splitter() const { return splitter_; }
    // Every action of the menu bar and the tool bar that runs an action number.
    QList<QAction*> commandActions() const;
    // View > "Enter Full Screen" (F11): fills the screen, or gives the window back the state
    // it had (maximised or its frame); the item then reads "Exit Full Screen".
    QAction* fullScreenAction() const { return full_screen_; }
    void toggleFullScreen();
    // Says in a warning over this window (not over the whole program) why the settings file
    // or the log cannot be kept (a read-only home folder, say); standard output has said it
    // already. Called once at start. The box, or nullptr when both can be kept.
    QMessageBox* tellWhatIsNotKept(const std::string& settings_file,
                                   const std::string& log_folder);

signals:
    // A menu item or tool button: `side` is -1 except for the history pop-ups.
    void commandTriggered(wyn::wyn_action action, int side);
    // The application became active again (the user came back from another program); not
    // sent when one of its own windows hands the activation back to this one.
    void activated();
    // A segment button was clicked (segment 1 to 4).
    void statusButtonClicked(int segment);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    // Each menu item shows the key the keyboard manager runs its action with.
    void showMenuKeys();
    QAction* makeCommand(const QString& title, wyn::wyn_action action, int side = -1);

    QSplitter* splitter_;
    JQTabView* tab_left_;
    JQTabView* tab_right_;
    QHBoxLayout* status_row_;
    QWidget* status_bar_ = nullptr;
    std::array<QToolButton*, 4> status_buttons_{};
    int status_segment_shown_ = 0;
    QAction* full_screen_ = nullptr;
};

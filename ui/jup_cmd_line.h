// The command line under the panels: a text field with the prompt (the active folder) at its
// left and the history button at its right. It reaches the command line's model through the
// processor and is shown to the model as a `wyn::wyn_cmd_line_ui`. Main thread only.
#pragma once

#include <memory>

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QString>

#include "wyn_cmd_line_face.h"

class QLabel;
class QMimeData;
class QToolButton;
class JUPCmdLine;

// How the command line's model sees the field. The field owns it.
class macos_wyn_cmd_line_ui : public wyn::wyn_cmd_line_ui {
public:
    explicit macos_wyn_cmd_line_ui(JUPCmdLine* field) : field_(field) {}

    void activate_cmd_line(const std::string& text) override;
    void set_path_text(const std::string& text) override;
    void set_cmd_line_text(const std::string& text, bool append) override;
    std::string get_cmd_line_text() override;
    bool is_focused() override;
    virtual ~macos_wyn_cmd_line_ui() = default;

private:
    JUPCmdLine* field_;
};

class JUPCmdLine : public QLineEdit {
    Q_OBJECT

public:
    explicit JUPCmdLine(QWidget* parent = nullptr);
    ~JUPCmdLine() override;

    // Hands the field to the command line's model, which from then on shows the prompt and
    // puts text here. Once, by the window that places the field.
    void registerCmdLine();

    // Takes the keyboard focus and appends `text` (after one blank when the field is not
    // empty), with the caret at the end.
    void activateCmdLine(const QString& text);
    void setCmdLineText(const QString& text, bool append);
    // Replaces the text, or appends it after one blank when the field is not empty.
    void setCtrlText(const QString& text, bool append);
    void emptyText();
    void selectRange(int location, int length);
    bool isFocused() const;
    // Shows `text` as the prompt: grey, at most half the field wide, shortened in the middle.
    void setPathStringValue(const QString& text);
    QString pathStringValue() const { return path_text_; }
    // Gives the keyboard focus back to the active panel.
    void actvateLastActiveView();

    // Runs the line through the command line's model; what Return does before the field is
    // emptied and the panel gets the focus back.
    void runCmd(const QString& text);
    // The next history entry replaces the text, all of it selected.
    void scrollHistory();
    // Opens the history menu: at the mouse when `at_mouse` (a click on the button), else
    // under the field just right of the prompt (the Down key).
    void onClickHistoryButton(bool at_mouse);
    QPoint getMenuScreenPositionBySender(bool at_mouse) const;
    // Appends the dropped local files, each as one quoted shell word. False, with the text
    // unchanged, when the data holds no local file.
    bool dropFiles(const QMimeData* data);

    QLabel* promptLabel() const { return prompt_; }
    QToolButton* historyButton() const { return history_button_; }
    // The history menu while it is open; null otherwise.
    QMenu* historyMenu() const { return menu_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QMenu* buildHistoryMenu();
    int calculatePathWidth() const;
    void layoutCell();

    std::shared_ptr<macos_wyn_cmd_line_ui> cmdLineUI;
    QLabel* prompt_;
    QToolButton* history_button_;
    QPointer<QMenu> menu_;
    QString path_text_;
};

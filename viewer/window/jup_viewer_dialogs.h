// The small pieces of a viewer window: the go-to-line dialog, the pop-up menus of the window's
// buttons and the search field with its history.
#pragma once

#include <QLineEdit>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/dialog_base.h"
#include "viewer/window/macos_text_view.h"

class JUPViewerController;
class QMenu;

class JUPGoToLineDialog : public DialogBase {
    Q_OBJECT
public:
    explicit JUPGoToLineDialog(QWidget* parent);
    // Runs the dialog window-modal over `parent`; true when it ended with OK.
    bool runModal(QWidget* parent);
    // The number that the field's text starts with; 0 when it starts with no digit.
    std::int64_t lineNumber() const;
    void setLineNumber(std::int64_t line);
    QLineEdit* lineNumberField() const { return lineNumberField_; }

private:
    QLineEdit* lineNumberField_;
};

struct JUPPopupMenuItem {
    QString caption;
    int key = 0;
    bool checked = false;
    bool separator = false;
};

// One choice from a menu of keyed items.
class JUPPopupMenu {
public:
    explicit JUPPopupMenu(QString title) : strMenuTitle_(std::move(title)) {}
    void addMenuItem(const QString& caption, int key, bool checked);
    void addSeparator();
    // Shows the menu with its top left at `point` (screen), moved as far as it must to lie on
    // the screen (scrolling when it is taller than the screen); the key of the chosen item or
    // -1.
    int popupMenuAtPoint(QPoint point);
    // Opens at the control's bottom-left corner, or above the control when the screen has no
    // room below it.
    int popupMenuAtControlPosition(QWidget* control);
    int activeKey() const { return iActiveKey_; }
    const std::vector<JUPPopupMenuItem>& items() const { return array_; }

private:
    // `above`: the top of the control the menu belongs to, where it may open upwards.
    int popupMenu(QPoint point, std::optional<int> above);

    QString strMenuTitle_;
    int iActiveKey_ = -1;
    std::vector<JUPPopupMenuItem> array_;
};

class JUPViewerSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit JUPViewerSearchField(QWidget* parent = nullptr);
    void setController(JUPViewerController* controller) { controller_ = controller; }
    JUPViewerController* controller() const { return controller_; }
    std::shared_ptr<wyn::viewer::macos_text_view> getGridImpl() const;
    void initDone();
    // Sets the text, selects it and searches for it.
    void setSearchText(const QString& text);
    void runSearchEngine(const QString& text);
    // Return: remembers the text and steps to the next hit (previous with Shift).
    void confirmSearch(bool backwards);
    // The history menu, built afresh; null without a view model.
    std::unique_ptr<QMenu> constructSearchMenu();
    void popupSearchMenu();
    QPoint getPopupSearchMenuPoint() const;
    void onClickClearMenuItem();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    JUPViewerController* controller_ = nullptr;
};

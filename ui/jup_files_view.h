// The table of one file panel: the rows of a panel model in columns (list mode) or as file
// names in several columns (brief mode). It owns the panel model, draws the marks of the
// selected files and the cursor itself (Qt's item selection is not used), and hands keys to
// the keyboard manager before its own handling.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QIcon>
#include <QRect>
#include <QString>
#include <QWidget>

#include "core/panel/wyn_click_to_rename.h"
#include "ui/jup_files_view_face.h"
#include "ui/jup_row_painter.h"
#include "wyn_view_ctrl.h"

class ImageExtractor;
class JQInplaceEditor;
class JUPBriefView;
class JUPFilesModel;
class JUPListTable;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMimeData;
class QStackedLayout;
class QTimer;

namespace wyn {
class wyn_file;
}

class JUPFilesView : public QWidget, public wyn::wyn_view_ctrl, public JUPFilesViewFace {
    Q_OBJECT

public:
    // `tag` is the panel's view id, which also names its options.
    explicit JUPFilesView(unsigned tag, QWidget* parent = nullptr);
    ~JUPFilesView() override;

    // Makes the panel model, once. `load`: the panel is one of the main window's (it becomes
    // active and reads its settings, or copies those of `templateView` when given).
    void loadView(bool load, wyn::wyn_view_location location, wyn::wyn_search_ctrl* search,
                  JUPFilesView* templateView);
    std::shared_ptr<wyn::wyn_context> getContext() const { return context_; }
    unsigned tag() const { return tag_; }

    void setBriefMode(bool brief);
    bool briefMode() const { return brief_; }
    int briefPage() const;
    // `type` is a wyn_content_change_type.
    void onContentChanged(int type, int row);
    // The visible area in screen coordinates.
    QRect getScreenBounds() const;
    // A click on the header of `column`.
    void onHeaderClicked(int column);

    // wyn::wyn_view_ctrl
    void fire_content_changed(wyn::wyn_content_change_type type, int row) override;
    void fire_row_changed(int row) override;
    int get_current_row() override { return cursor_; }
    void set_current_row(int row) override;
    void set_focus() override;
    void set_brief_mode(bool brief) override { setBriefMode(brief); }
    bool is_brief_mode() override { return brief_; }
    int get_brief_page() override { return briefPage(); }
    void get_bounds(wyn::wyn_rect& rect) override;
    void inplace_rename(int row) override;

    // The presentation's parts, for the window and for tests.
    JUPFilesModel* model() const override { return model_; }
    JUPListTable* listTable() const { return list_; }
    JUPBriefView* briefView() const { return brief_view_; }
    // The widget that shows the rows now (the list table or the brief view).
    QWidget* currentPresentation() const;
    // The rectangle of a row in the coordinates of this widget; empty when not shown.
    QRect rowRectInView(int row) const;
    const std::shared_ptr<ImageExtractor>& imageExtractor() const { return image_extractor_; }
    // Widths of list-mode columns as the user left them, by column identifier.
    const std::map<QString, int>& columnInfo() const { return column_info_; }

    // JUPFilesViewFace: what the two presentations use.
    int currentRow() const override { return cursor_; }
    bool isMarked(int row) const override;
    QIcon iconFor(const std::shared_ptr<wyn::wyn_file>& file, QWidget* caller) override;
    void iconsDrawn() override;
    const panel_fonts& fonts() const override { return fonts_; }
    int rowHeight() const override { return row_height_; }
    bool offerKey(QKeyEvent* event) override;
    void openCurrent() override;
    void rowClicked(int row, Qt::KeyboardModifiers modifiers) override;
    void cursorMoved(QWidget* presentation, int row) override;
    void focusEntered() override;
    // A presentation lost the keyboard focus.
    void focusLeft() override;
    // Ctrl+A on the panel: the select-all action.
    void selectAllFiles() override;
    // Clipboard: the marked files (else the cursor file) cut or copied; a paste into the
    // panel's folder. False when nothing was put or pasted.
    bool performPasterBoardPutOperation(bool cut) override;
    bool performPasterBoardPaste() override;
    // Ctrl+X, Ctrl+C and Ctrl+V act on files, never on the text of a cell: true when the key
    // was one of them (handled, whatever came of it).
    bool offerEditKey(QKeyEvent* event) override;

    int usualTextWidth(int attribute) const;
    bool offerKeyCode(std::uint32_t code);
    // Replaces what a double click does (a result list goes to the file instead).
    void setOpenAction(std::function<void()> action) { open_action_ = std::move(action); }

    // The name editor over `row`; a new one replaces any open one.
    void inplaceRename(int row);
    // Closes the editor without touching the file; `refocus` gives the focus back to the rows.
    void destroyInplaceEdit(bool refocus = true);
    JQInplaceEditor* inplaceEditor() const { return editor_; }

    // Click to rename: a second click on the cursor row opens the editor after a pause.
    void enableClickToRenameAfterDelay();
    void runClickToRenameAfterDelay() override;
    void disableClickToRename();
    void clickToRenameTimerFired();
    // Replaces the clock of the click-to-rename timing (tests step through time with it).
    void setClickToRenameClock(wyn::wyn_click_to_rename::clock_function now);

    // Drags out of the panel: a press on a row arms one, a move past the drag distance with
    // the left button held starts it. `dragMoved` answers whether the move belongs to it.
    void armDrag(const QPoint& global_pos) override;
    bool dragMoved(QWidget* presentation, const QPoint& global_pos,
                   Qt::MouseButtons buttons) override;
    void disarmDrag() override { drag_armed_ = false; }
    void startFileDrag(QWidget* source);
    // Runs the drag of `data` from `source` offering `actions`; by default a QDrag.
    using drag_runner =
        std::function<void(QWidget* source, std::unique_ptr<QMimeData> data,
                           Qt::DropActions actions)>;
    void setDragRunner(drag_runner runner) { drag_runner_ = std::move(runner); }

    // Drops onto `row` (-1: no row): while dragging over it and when dropped. A drop is
    // always a copy.
    void dragOver(QDragMoveEvent* event, int row) override;
    void dropOnto(QDropEvent* event, int row) override;

private:
    void storeColumnInfo();
    void applyColumnWidths();
    void showRow(int row);
    void cursorChanged(int old_row);
    void scheduleClickToRename();
    QRect nameCellRectInView(int row) const;
    void onInplaceComplete();
    void onInplaceCancel();
    // Puts the cursor back on the edited file when the rows changed under the editor; false
    // when the file is no longer shown.
    bool focusEditedFile();

    unsigned tag_;
    std::shared_ptr<wyn::wyn_context> context_;
    JUPFilesModel* model_;
    JUPListTable* list_;
    JUPBriefView* brief_view_;
    QStackedLayout* stack_;
    std::shared_ptr<ImageExtractor> image_extractor_;
    std::map<QString, int> column_info_;
    panel_fonts fonts_;
    int row_height_ = 18;
    int cursor_ = -1;
    bool brief_ = false;

    wyn::wyn_click_to_rename click_rename_;
    QTimer* click_rename_timer_;
    JQInplaceEditor* editor_ = nullptr;
    // The edited file: its path and its name as bytes.
    std::string edited_path_;
    std::string edited_name_;

    bool drag_armed_ = false;
    QPoint drag_start_;
    drag_runner drag_runner_;
    std::function<void()> open_action_;
};

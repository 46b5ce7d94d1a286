// The table of one file panel: the rows of a panel model in columns (list mode) or as file
// names in several columns (brief mode). It owns the panel model, draws the marks of the
// selected files and the cursor itself (Qt's item selection is not used), and hands keys to
// the keyboard manager before its own handling.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <QIcon>
#include <QRect>
#include <QString>
#include <QWidget>

#include "ui/cocoa/jup_row_painter.h"
#include "wyn_view_ctrl.h"

class ImageExtractor;
class JUPBriefView;
class JUPFilesModel;
class JUPListTable;
class QKeyEvent;
class QStackedLayout;

namespace wyn {
class wyn_file;
}

class JUPFilesView : public QWidget, public wyn::wyn_view_ctrl {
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
    JUPFilesModel* model() const { return model_; }
    JUPListTable* listTable() const { return list_; }
    JUPBriefView* briefView() const { return brief_view_; }
    // The widget that shows the rows now (the list table or the brief view).
    QWidget* currentPresentation() const;
    // The rectangle of a row in the coordinates of this widget; empty when not shown.
    QRect rowRectInView(int row) const;
    const std::shared_ptr<ImageExtractor>& imageExtractor() const { return image_extractor_; }
    // Widths of list-mode columns as the user left them, by column identifier.
    const std::map<QString, int>& columnInfo() const { return column_info_; }

    // Used by the two presentations.
    bool isMarked(int row) const;
    QIcon iconFor(const std::shared_ptr<wyn::wyn_file>& file, QWidget* caller);
    void iconsDrawn();
    const panel_fonts& fonts() const { return fonts_; }
    int rowHeight() const { return row_height_; }
    // Offers the key to the panel model (its own keys, then the keyboard manager's); true
    // when it was used.
    bool offerKey(QKeyEvent* event);
    bool offerKeyCode(std::uint32_t code);
    // A double click.
    void openCurrent();
    // A mouse press on a row: marks with Shift or Ctrl, then the cursor goes there.
    void rowClicked(int row, Qt::KeyboardModifiers modifiers);
    // The cursor moved in a presentation; only the shown one moves the panel's cursor.
    void cursorMoved(QWidget* presentation, int row);
    void focusEntered();
    // Ctrl+A on the panel: the select-all action.
    void selectAllFiles();

private:
    void storeColumnInfo();
    void applyColumnWidths();
    void showRow(int row);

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
};

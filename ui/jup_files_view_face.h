// What the two presentations of a file panel (the list table and the brief view) ask of the
// panel they show: its rows and marks, its fonts and icons, and where keys, clicks, focus,
// drags and drops go. The panel keeps the cursor and the marks; a presentation only draws
// them and passes the user's input on.
#pragma once

#include <cstdint>
#include <memory>

#include <QIcon>
#include <QPoint>
#include <Qt>

#include "ui/jup_row_painter.h"

class JUPFilesModel;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QWidget;

namespace wyn {
class wyn_file;
}

class JUPFilesViewFace {
public:
    virtual ~JUPFilesViewFace() = default;

    // The rows shown.
    virtual JUPFilesModel* model() const = 0;
    // The cursor's row; -1 when there is none.
    virtual int currentRow() const = 0;
    virtual bool isMarked(int row) const = 0;
    virtual const panel_fonts& fonts() const = 0;
    virtual int rowHeight() const = 0;
    // The icon of `file` at once, a placeholder while it is not known (`caller` is redrawn
    // once it is).
    virtual QIcon iconFor(const std::shared_ptr<wyn::wyn_file>& file, QWidget* caller) = 0;
    // After each drawing pass: the icons still waiting are looked up.
    virtual void iconsDrawn() = 0;

    // Offers the key to the panel model (its own keys, then the keyboard manager's); true
    // when it was used.
    virtual bool offerKey(QKeyEvent* event) = 0;
    // Ctrl+X, Ctrl+C and Ctrl+V act on files: true when the key was one of them.
    virtual bool offerEditKey(QKeyEvent* event) = 0;
    // A double click: the open action when one is set, else Return for the panel.
    virtual void openCurrent() = 0;
    // A mouse press on a row: marks with Shift or Ctrl, then the cursor goes there.
    virtual void rowClicked(int row, Qt::KeyboardModifiers modifiers) = 0;
    // The cursor moved in `presentation`; only the shown one moves the panel's cursor.
    virtual void cursorMoved(QWidget* presentation, int row) = 0;
    virtual void focusEntered() = 0;
    virtual void focusLeft() = 0;
    virtual void selectAllFiles() = 0;
    // The marked files (else the cursor file) cut or copied; a paste into the panel's folder.
    virtual bool performPasterBoardPutOperation(bool cut) = 0;
    virtual bool performPasterBoardPaste() = 0;
    // A second click on the cursor row: the name editor opens after a pause.
    virtual void runClickToRenameAfterDelay() = 0;

    // Drags out of the panel: a press on a row arms one, a move past the drag distance with
    // the left button held starts it; `dragMoved` answers whether the move belongs to it.
    virtual void armDrag(const QPoint& global_pos) = 0;
    virtual bool dragMoved(QWidget* presentation, const QPoint& global_pos,
                           Qt::MouseButtons buttons) = 0;
    virtual void disarmDrag() = 0;
    // Drops onto `row` (-1: no row): while dragging over it and when dropped.
    virtual void dragOver(QDragMoveEvent* event, int row) = 0;
    virtual void dropOnto(QDropEvent* event, int row) = 0;
};

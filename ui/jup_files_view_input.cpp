// The file panel's clipboard keys, name editor, click to rename, and drags out and in.
#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

#include "core/panel/wyn_context.h"
#include "ui/jq_inplace_editor.h"
#include "ui/jq_window.h"
#include "ui/jup_file_clipboard.h"
#include "ui/jup_file_drag.h"
#include "ui/jup_files_model.h"
#include "ui/jup_files_view.h"
#include "ui/jup_list_table.h"
#include "ui/jup_name_text.h"
#include "wyn_exception.h"
#include "wyn_log.h"
#include "wyn_path_api.h"

namespace {

// Runs one drag to its end: QDrag takes ownership of the MIME data, hence the release, and exec
// returns only once the drag was dropped or cancelled.
void run_qdrag(QWidget* source, std::unique_ptr<QMimeData> data, Qt::DropActions actions)
{
    auto* drag = new QDrag(source);
    drag->setMimeData(data.release());
    // Whoever takes the files moves or links them itself; the panel sees the result through
    // its change notices.
    drag->exec(actions, Qt::CopyAction);
    drag->deleteLater();
}

}  // namespace

// Clipboard

bool JUPFilesView::performPasterBoardPutOperation(bool cut)
{
    return context_ && jup_clipboard_put(*context_, cut);
}

bool JUPFilesView::performPasterBoardPaste()
{
    return context_ && jup_clipboard_paste(*context_);
}

// An edit key counts as used even when the clipboard call fails or there is no context, so it does
// not fall through to the presentation's other key handling.
bool JUPFilesView::offerEditKey(QKeyEvent* event)
{
    switch (edit_command_for_key(*event)) {
        case edit_command::cut:
            performPasterBoardPutOperation(true);
            return true;
        case edit_command::copy:
            performPasterBoardPutOperation(false);
            return true;
        case edit_command::paste:
            performPasterBoardPaste();
            return true;
        default:
            return false;
    }
}

// Name editor

QRect JUPFilesView::nameCellRectInView(int row) const
{
    QRect row_rect = rowRectInView(row);
    if (brief_ || row_rect.isEmpty())
        return row_rect;
    // In list mode only column 0 is covered. Its position is relative to the table's viewport, so
    // the viewport's origin within this view is added.
    const int x = list_->columnViewportPosition(0);
    const QPoint origin = list_->viewport()->mapTo(const_cast<JUPFilesView*>(this), QPoint());
    return QRect(origin.x() + x, row_rect.y(), list_->columnWidth(0), row_rect.height());
}

void JUPFilesView::inplaceRename(int row)
{
    // An editor still open is dropped without renaming; its text is lost.
    destroyInplaceEdit(false);
    if (!context_)
        return;
    const auto file = context_->get_file(row);
    const auto parent = wyn::file_flag_directory | wyn::file_flag_parent;
    // Both bits must be set to refuse the row: the parent entry cannot be renamed, an ordinary
    // directory can.
    if (!file || (file->flags & parent) == parent)
        return;
    const QRect cell = nameCellRectInView(row);
    if (cell.isEmpty())
        return;
    // Larger than the cell, so that the name reads well while typed, but inside the panel:
    // at the bottom it moves up rather than shrink.
    QRect frame(cell.x(), cell.y() - cell.height() / 3, cell.width() * 3 / 2,
                cell.height() * 3 / 2);
    // A cell of 200 by 18 at y 90 gives a frame of 300 by 27 at y 84. Past the right edge the
    // frame loses width; past the bottom it moves up with its height kept. The bottom is settled
    // last, so it wins over the top in a panel shorter than the frame.
    const QRect bounds = rect();
    if (bounds.x() > frame.x())
        frame.moveLeft(bounds.x());
    if (frame.right() > bounds.right())
        frame.setRight(bounds.right());
    if (bounds.y() > frame.y())
        frame.moveTop(bounds.y());
    if (frame.bottom() > bounds.bottom())
        frame.moveBottom(bounds.bottom());
    WYN_LOG(2) << "start inplace edit for row: " << row;

    // The path finds the file again when editing ends, since row numbers may have changed by then;
    // the name's bytes are what text_to_name compares the typed text with.
    edited_path_ = file->path;
    edited_name_ = wyn::path_api::filename_of(file->path);
    editor_ = new JQInplaceEditor(this);
    QFont font = QApplication::font();
    // The small system size (11 of 13 points) times one and a half.
    font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0 * 1.5);
    editor_->setFont(font);
    editor_->setGeometry(frame);
    editor_->setText(name_to_text(edited_name_));
    connect(editor_, &JQInplaceEditor::completed, this, &JUPFilesView::onInplaceComplete);
    connect(editor_, &JQInplaceEditor::cancelled, this, &JUPFilesView::onInplaceCancel);
    editor_->show();
    editor_->raise();
    editor_->setFocus(Qt::OtherFocusReason);
    // The length counts bytes but the editor counts UTF-16 units, so the leading part is converted
    // first: 2 bytes holding one accented letter select 1 character.
    if (const auto length = wyn::inplace_rename_selection(edited_name_))
        editor_->selectNamePart(
            static_cast<int>(name_to_text(edited_name_.substr(0, *length)).size()));
}

void JUPFilesView::destroyInplaceEdit(bool refocus)
{
    if (!editor_)
        return;
    JQInplaceEditor* editor = editor_;
    // Cleared before the editor is hidden, so that a handler running meanwhile finds no editor and
    // returns. Deletion is deferred because this also runs inside the editor's own signals.
    editor_ = nullptr;
    // The end of editing that its removal causes has no effect.
    editor->disconnect(this);
    editor->hide();
    editor->deleteLater();
    if (refocus)
        set_focus();
}

// Puts the cursor on the file whose editing began, wherever its row is now; false when no row has
// its path. The caller must have checked `context_`.
bool JUPFilesView::focusEditedFile()
{
    if (const auto file = context_->get_file(cursor_); file && file->path == edited_path_)
        return true;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (const auto file = model_->fileAt(row); file && file->path == edited_path_) {
            set_current_row(row);
            return true;
        }
    }
    return false;
}

void JUPFilesView::onInplaceComplete()
{
    if (!editor_)
        return;
    // The text is read before the editor goes. Focus returns to the panel only if the editor still
    // had it, so a click elsewhere keeps the focus it took.
    const QString text = editor_->text();
    // Closed first: a message the rename shows must not end the editing a second time.
    destroyInplaceEdit(editor_->hasFocus());
    if (!context_)
        return;
    wyn::guarded([&] {
        // The rows may have been read again meanwhile: the rename is of the edited file.
        if (!focusEditedFile()) {
            WYN_LOG(1) << "inplace edit: the file is gone";
            context_->cancel_inplace_rename();
            return;
        }
        context_->complete_inplace_rename(text_to_name(text, edited_name_));
    });
}

void JUPFilesView::onInplaceCancel()
{
    if (!editor_)
        return;
    destroyInplaceEdit(editor_->hasFocus());
    if (context_)
        wyn::guarded([&] { context_->cancel_inplace_rename(); });
}

// Click to rename

void JUPFilesView::cursorChanged(int old_row)
{
    if (old_row == cursor_)
        return;
    // Read by the end-to-end check, which waits for the cursor instead of for a fixed time.
    WYN_LOG(2) << "cursor moves to row " << cursor_;
    enableClickToRenameAfterDelay();
}

// Brings the one timer in line with `click_rename_`: stopped when nothing is due, else restarted
// for the remaining time. It must follow each change of that state, or the timer would run for an
// outdated one.
void JUPFilesView::scheduleClickToRename()
{
    const auto next = click_rename_.time_to_next();
    if (!next) {
        click_rename_timer_->stop();
        return;
    }
    // Rounded up with 1 ms added, so that the conversion does not cut the wait short: 499.2 ms
    // becomes 501.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next).count();
    click_rename_timer_->start(static_cast<int>(ms) + 1);
}

void JUPFilesView::enableClickToRenameAfterDelay()
{
    click_rename_.enable_after_delay();
    scheduleClickToRename();
}

void JUPFilesView::runClickToRenameAfterDelay()
{
    click_rename_.run_after_delay();
    scheduleClickToRename();
}

void JUPFilesView::disableClickToRename()
{
    click_rename_.disable();
    scheduleClickToRename();
}

void JUPFilesView::clickToRenameTimerFired()
{
    // The editor opens on the row the cursor has now, not on one remembered from the click.
    if (click_rename_.on_timer())
        inplaceRename(cursor_);
    scheduleClickToRename();
}

void JUPFilesView::setClickToRenameClock(wyn::wyn_click_to_rename::clock_function now)
{
    // The whole state is replaced along with the clock, so a wait in progress is dropped.
    click_rename_ = wyn::wyn_click_to_rename(std::move(now));
    scheduleClickToRename();
}

// Drags

void JUPFilesView::armDrag(const QPoint& global_pos)
{
    drag_armed_ = true;
    drag_start_ = global_pos;
}

bool JUPFilesView::dragMoved(QWidget* presentation, const QPoint& global_pos,
                             Qt::MouseButtons buttons)
{
    if (!drag_armed_)
        return false;
    // The release may have gone to another widget; the move then disarms the drag and is left to
    // the presentation.
    if (!(buttons & Qt::LeftButton)) {
        drag_armed_ = false;
        return false;
    }
    // The distance is the sum of both axes: 6 across and 4 down make 10. A shorter move is still
    // claimed below, so the presentation does not move its cursor with it.
    if ((global_pos - drag_start_).manhattanLength() >= QApplication::startDragDistance())
        startFileDrag(presentation);
    return true;
}

void JUPFilesView::startFileDrag(QWidget* source)
{
    // Disarmed before the drag runs, as events are still handled during it and another move could
    // start a second one. The pending rename is stopped too, so no editor opens in mid-drag.
    drag_armed_ = false;
    disableClickToRename();
    if (!context_)
        return;
    std::unique_ptr<QMimeData> data = jup_panel_drag_data(*context_);
    if (!data)
        return;
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    wyn::guarded([&] {
        if (drag_runner_)
            drag_runner_(source, std::move(data), actions);
        else
            run_qdrag(source, std::move(data), actions);
    });
}

void JUPFilesView::dragOver(QDragMoveEvent* event, int row)
{
    // The row is judged afresh on each move, with the same conditions as in dropOnto; only the
    // last argument differs, true while hovering and false for the drop.
    if (context_ && (event->possibleActions() & Qt::CopyAction) &&
        jup_drop_onto_panel(*context_, event->mimeData(), row, true)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void JUPFilesView::dropOnto(QDropEvent* event, int row)
{
    if (context_ && (event->possibleActions() & Qt::CopyAction) &&
        jup_drop_onto_panel(*context_, event->mimeData(), row, false)) {
        // Copy is reported whatever the source proposed, since a source told of a move may remove
        // its originals.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

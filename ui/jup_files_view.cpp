/*
 * Stacks the list table and the brief view over one item model and keeps the panel's cursor row
 * itself, so that both presentations share it. Changes come in from the context through the fire_
 * methods; a content change saves the column widths, reloads the model, sets the widths again and
 * then places the cursor. User input goes the other way: the presentations report keys, clicks,
 * focus and cursor moves here, and these are passed to the context, the keyboard manager or the
 * command processor. loadView() has to run before there are any rows to show.
 */
#include "ui/jup_files_view.h"
#include "ui/jup_cells.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStackedLayout>
#include <QTimer>

#include "core/desktop/jup_key_translation.h"
#include "core/panel/wyn_context.h"
#include "ui/image_extractor.h"
#include "ui/jq_inplace_editor.h"
#include "ui/jup_brief_view.h"
#include "ui/jup_files_header.h"
#include "ui/jup_files_model.h"
#include "ui/jup_list_table.h"
#include "ui/jup_rect.h"
#include "wyn_exception.h"
#include "wyn_faces.h"
#include "wyn_log.h"

namespace {

// The clicks on the file-name header go through these (attribute, order) pairs in turn.
constexpr std::pair<wyn::wyn_attribute, wyn::wyn_sorting_order> c_sort_loop[] = {
    {wyn::attribute_filename, wyn::sorting_ascending},
    {wyn::attribute_filename, wyn::sorting_descending},
    {wyn::attribute_ext, wyn::sorting_ascending},
    {wyn::attribute_ext, wyn::sorting_descending},
};

}  // namespace

JUPFilesView::JUPFilesView(unsigned tag, QWidget* parent)
    : QWidget(parent),
      tag_(tag),
      model_(new JUPFilesModel(this)),
      image_extractor_(ImageExtractor::create()),
      fonts_(panel_fonts::make()),
      click_rename_timer_(new QTimer(this))
{
    WYN_LOG(2) << "view created: " << tag_;
    // The larger need wins: a 16 pixel icon asks for 18 and a font 15 pixels high for 21, so the
    // rows become 21 high.
    row_height_ = std::max(WYNSystemDefaults::iconSize() + 2,
                           QFontMetrics(fonts_.directory).height() + 6);
    list_ = new JUPListTable(this, this);
    list_->setModel(model_);
    list_->verticalHeader()->setDefaultSectionSize(row_height_);
    brief_view_ = new JUPBriefView(this, this);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(list_);
    stack_->addWidget(brief_view_);
    setFocusProxy(list_);
    // Both headers report to one handler, which takes the section number as a column of the shared
    // model.
    for (JQFilesHeaderView* header : {list_->filesHeader(), brief_view_->filesHeader()})
        connect(header, &QHeaderView::sectionClicked, this, &JUPFilesView::onHeaderClicked);
    click_rename_timer_->setSingleShot(true);
    connect(click_rename_timer_, &QTimer::timeout, this, &JUPFilesView::clickToRenameTimerFired);
    WYN_LOG(2) << "view awaked: " << tag_;
}

JUPFilesView::~JUPFilesView()
{
    click_rename_.stop();
    click_rename_timer_->stop();
    // An open editor goes with the other children; its end of editing has no effect then.
    if (editor_)
        editor_->disconnect(this);
    // The child widgets are deleted by the base class destructor, after this class's own members
    // are gone, so no signal of the editor may reach this view from here on.
    editor_ = nullptr;
    // The panel model calls back into this view while it goes; it must go first.
    model_->setContext(nullptr);
    // This ends the context only when no caller still holds the pointer from getContext().
    context_.reset();
}

void JUPFilesView::loadView(bool load, wyn::wyn_view_location location,
                            wyn::wyn_search_ctrl* search, JUPFilesView* templateView)
{
    // A context is made once and stays for the life of the view; later calls change nothing,
    // whatever their arguments.
    if (context_)
        return;
    WYN_LOG(2) << "loading view...: " << tag_;
    context_ = std::make_shared<wyn::wyn_context>(location, load, tag_);
    // The context and the model are both in place before init() gets this view, so a callback from
    // there finds them.
    model_->setContext(context_.get());
    context_->init(this, search);
    if (load) {
        wyn::guarded([&] {
            // A template view that has not been loaded has no context to copy; the panel then
            // reads its own settings.
            if (templateView && templateView->getContext())
                context_->copy_config(*templateView->getContext());
            else
                context_->load_config();
        });
    }
    WYN_LOG(2) << "view loaded: " << tag_;
}

QWidget* JUPFilesView::currentPresentation() const
{
    // The answer follows brief_ alone, so code that needs the outgoing presentation has to ask
    // before changing the flag.
    return brief_ ? static_cast<QWidget*>(brief_view_) : static_cast<QWidget*>(list_);
}

void JUPFilesView::setBriefMode(bool brief)
{
    WYN_LOG(2) << "set view mode: " << tag_ << " -> " << (brief ? 1 : 0);
    const bool had_focus = currentPresentation()->hasFocus();
    // Showing the other presentation may move its own current row; the cursor stays.
    const int row = cursor_;
    // Has to come before brief_ changes: storeColumnInfo() does nothing in brief mode, so after a
    // switch away from the list the user's latest widths would be missed.
    storeColumnInfo();
    brief_ = brief;
    stack_->setCurrentWidget(currentPresentation());
    setFocusProxy(currentPresentation());
    if (had_focus)
        currentPresentation()->setFocus();
    onContentChanged(wyn::content_columns_changed, row);
}

int JUPFilesView::briefPage() const
{
    return brief_view_->geometry().rows_per_page;
}

void JUPFilesView::storeColumnInfo()
{
    if (brief_)
        return;
    // Keyed by identifier and not by position, the widths follow a column when the column list
    // changes, and those of columns not shown now are kept for their return.
    for (int column = 0; column < model_->columnCount(); ++column)
        column_info_[column_identifier(model_->attributeOfColumn(column))] =
            list_->columnWidth(column);
}

// The widest text a column usually shows (a size of ten digits with grouping, a date, ten
// attribute letters) with the cells' padding; 0 for the other columns.
int JUPFilesView::usualTextWidth(int attribute) const
{
    std::string widest;
    auto* formatter = wyn::get_services()->formatter_man.get_formatter(
        static_cast<wyn::wyn_attribute>(attribute));
    const auto sample = std::make_shared<wyn::wyn_file>(
        nullptr, "/sample", 9999999999ull,
        wyn::wyn_time(std::chrono::seconds(1766188800 + 22 * 3600 + 58 * 60)), 0, 0);
    if (attribute == wyn::attribute_attributes)
        widest = "drwxrwxrwx";
    else if ((attribute == wyn::attribute_size || attribute == wyn::attribute_date) && formatter)
        widest = formatter->get_text(sample);
    // Other attributes, and a size or date without a formatter, end here, which leaves the default
    // width to decide in applyColumnWidths().
    if (widest.empty()) return 0;
    const QFontMetrics metrics(fonts_.directory);
    // Digits of other widths than the sample's: measured with the widest one.
    QString text = QString::fromStdString(widest);
    int digit = 0;
    for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1))
        digit = std::max(digit, metrics.horizontalAdvance(c));
    int width = 0;
    for (const QChar c : text) width += c.isDigit() ? digit : metrics.horizontalAdvance(c);
    // With digits 7 pixels wide and separators 3, a size of ten digits and three separators takes
    // 79 pixels; the padding of both sides and 2 spare pixels are added.
    return width + 2 * c_cell_padding + 2;
}

void JUPFilesView::applyColumnWidths()
{
    for (int column = 0; column < model_->columnCount(); ++column) {
        const int attribute = model_->attributeOfColumn(column);
        const auto stored = column_info_.find(column_identifier(attribute));
        // A stored width wins even when it is narrow. Otherwise the larger of the formatter's
        // default and the usual text counts: 60 against 85 gives 85. The 100 is left for a column
        // without a formatter.
        int width = 100;
        if (stored != column_info_.end()) {
            width = stored->second;
        } else if (auto* formatter = wyn::get_services()->formatter_man.get_formatter(
                       static_cast<wyn::wyn_attribute>(attribute))) {
            width = std::max(formatter->get_default_width(), usualTextWidth(attribute));
        }
        list_->setColumnWidth(column, width);
    }
    list_->fitFirstColumn();
}

void JUPFilesView::onContentChanged(int type, int row)
{
    WYN_LOG(2) << "content changed: " << tag_;
    // The rows are read again: the edited name's row may be another one now, or gone.
    if (editor_) {
        WYN_LOG(2) << "inplace edit closed: the list is read again";
        onInplaceCancel();
    }
    // A reset of the item model rebuilds the header sections; the user's widths are kept
    // here across every reload, not only across column changes.
    storeColumnInfo();
    model_->reload();
    applyColumnWidths();
    if (brief_) {
        brief_view_->resetColumnWidth();
        brief_view_->tile();
    }
    enableClickToRenameAfterDelay();
    const int rows = model_->rowCount();
    // The lower bound is checked first so that an empty list ends at -1, meaning no cursor. With
    // 10 rows, -3 becomes 0 and 12 becomes 9; with no rows, 5 becomes -1.
    if (row < 0)
        row = 0;
    if (row >= rows)
        row = rows - 1;
    // The old number belongs to the rows before the reload, so showRow() must not pass it on as
    // the previous cursor.
    cursor_ = -1;
    showRow(row);
    currentPresentation()->update();
    list_->viewport()->update();
    brief_view_->viewport()->update();
}

void JUPFilesView::showRow(int row)
{
    const int old_row = cursor_;
    // Set before the presentation moves, so that a cursorMoved() coming back from it finds the new
    // row already in place.
    cursor_ = row;
    cursorChanged(old_row);
    if (row < 0)
        return;
    if (brief_) {
        brief_view_->setCursorRow(row);
        brief_view_->scrollRowToVisible(row);
    } else {
        const QModelIndex index = model_->index(row, 0);
        if (list_->currentIndex() != index)
            list_->setCurrentIndex(index);
        list_->scrollTo(index);
    }
}

QRect JUPFilesView::getScreenBounds() const
{
    const QWidget* shown = currentPresentation();
    return QRect(shown->mapToGlobal(QPoint(0, 0)), shown->size());
}

void JUPFilesView::onHeaderClicked(int column)
{
    if (!context_)
        return;
    const int attribute = model_->attributeOfColumn(column);
    if (attribute == 0)
        return;
    wyn::guarded([&] {
        if (attribute != wyn::attribute_filename) {
            context_->toggle_sorting_attribute(static_cast<wyn::wyn_attribute>(attribute));
            return;
        }
        const auto current =
            std::make_pair(context_->get_sorting_attribute(), context_->get_sorting_order());
        // Filename descending is pair 1 and leads to pair 2, extension ascending; pair 3 wraps to
        // 0. When the panel is sorted by something else, such as size, no pair matches and the
        // loop starts at filename ascending.
        std::size_t next = 0;
        for (std::size_t i = 0; i < std::size(c_sort_loop); ++i)
            if (c_sort_loop[i] == current)
                next = (i + 1) % std::size(c_sort_loop);
        context_->switch_sorting(c_sort_loop[next].first, c_sort_loop[next].second);
    });
    model_->refreshHeaders();
}

void JUPFilesView::fire_content_changed(wyn::wyn_content_change_type type, int row)
{
    onContentChanged(type, row);
}

void JUPFilesView::fire_row_changed(int row)
{
    if (brief_)
        brief_view_->viewport()->update(brief_view_->rowRect(row));
    else
        list_->viewport()->update(list_->rowRect(row));
}

void JUPFilesView::set_current_row(int row)
{
    // A row out of range is ignored and the cursor stays, unlike in onContentChanged(), which
    // moves it to the nearest row.
    if (row < 0 || row >= model_->rowCount())
        return;
    showRow(row);
}

void JUPFilesView::set_focus()
{
    currentPresentation()->setFocus(Qt::OtherFocusReason);
}

void JUPFilesView::get_bounds(wyn::wyn_rect& rect)
{
    rect = convertQRectToWynRect(getScreenBounds());
}

void JUPFilesView::inplace_rename(int row)
{
    inplaceRename(row);
}

QRect JUPFilesView::rowRectInView(int row) const
{
    // rowRect() counts from the viewport, which lies below the header: with a header 24 pixels
    // high, a row at 40 is at 64 here. An empty rectangle is returned as it is, so callers can
    // still test for it.
    if (brief_) {
        const QRect rect = brief_view_->rowRect(row);
        return rect.isEmpty() ? rect
                              : rect.translated(brief_view_->viewport()->mapTo(
                                    const_cast<JUPFilesView*>(this), QPoint(0, 0)));
    }
    const QRect rect = list_->rowRect(row);
    return rect.isEmpty() ? rect
                          : rect.translated(list_->viewport()->mapTo(
                                const_cast<JUPFilesView*>(this), QPoint(0, 0)));
}

bool JUPFilesView::isMarked(int row) const
{
    return context_ && context_->get_file_selected(row);
}

QIcon JUPFilesView::iconFor(const std::shared_ptr<wyn::wyn_file>& file, QWidget* caller)
{
    return image_extractor_->getImage(file, caller);
}

void JUPFilesView::iconsDrawn()
{
    wyn::guarded([&] { image_extractor_->scheduleResolving(); });
}

bool JUPFilesView::offerKey(QKeyEvent* event)
{
    const std::uint32_t code = jup_key_code(*event);
    // Code 0 is a key without a translation; it is not offered, and false leaves the event to the
    // caller.
    return code != 0 && offerKeyCode(code);
}

bool JUPFilesView::offerKeyCode(std::uint32_t code)
{
    bool used = false;
    wyn::guarded([&] {
        // The active panel's own keys come first; any other panel (a result list) only
        // passes keys to the keyboard manager.
        if (context_ && context_->is_active())
            used = context_->on_key_pressed(code);
        else
            used = wyn::get_services()->keyboard_manager.process_key(code, true);
    });
    return used;
}

void JUPFilesView::openCurrent()
{
    if (open_action_) {
        open_action_();
        return;
    }
    enableClickToRenameAfterDelay();
    // A double click is Return without modifiers: open (or what the key scheme makes of it).
    if (!offerKeyCode(0x0D)) {
        // The command runs only when nobody took the Return key, so one double click does not open
        // the file twice.
        wyn::guarded([] {
            wyn::get_services()->processor.run_command(wyn::wyn_action::open_object,
                                                       {0, false}, {});
        });
    }
}

void JUPFilesView::rowClicked(int row, Qt::KeyboardModifiers modifiers)
{
    // Has to run before the cursor moves, since it needs the row the click came from: a click on
    // row 7 with the cursor on 3 passes 7 and 3, afterwards it would be 7 and 7.
    if (context_)
        wyn::guarded([&] { context_->process_row_click(row, cursor_, jup_modifier_flags(modifiers)); });
    set_current_row(row);
}

void JUPFilesView::cursorMoved(QWidget* presentation, int row)
{
    // The hidden presentation can move its own current row, for instance when the model is reset;
    // that must not change the shared cursor.
    if (presentation != currentPresentation())
        return;
    const int old_row = cursor_;
    // Only the number is taken over. The presentation has already moved, so showRow() is not
    // needed.
    cursor_ = row;
    cursorChanged(old_row);
}

void JUPFilesView::focusEntered()
{
    WYN_LOG(2) << "file view becomes first responder";
    // The focus can arrive before loadView() has made a context.
    if (context_)
        wyn::guarded([&] { context_->on_activate_ctrl(); });
    enableClickToRenameAfterDelay();
}

void JUPFilesView::focusLeft()
{
    WYN_LOG(2) << "file view resigns responsibilities";
}

void JUPFilesView::selectAllFiles()
{
    // Goes through the command processor, like the fallback in openCurrent(), and does not look at
    // context_.
    wyn::guarded([] {
        wyn::get_services()->processor.run_command(wyn::wyn_action::select_all, {0, false},
                                                   {});
    });
}

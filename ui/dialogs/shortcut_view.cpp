/*
 * Shows the places as a table whose rows live in the view itself. reload collects the shortcuts
 * that pass the filter into targets, resets the model and then selects a row. The model holds no
 * data of its own: it answers from targets through targetByRow, and the delegate draws the first
 * column from what the model returns. Anything that changes targets must therefore be followed by
 * a model reset before the table is painted or queried again.
 */
#include "ui/dialogs/shortcut_view.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "core/services/wyn_shortcut_man.h"
#include "ui/image_extractor.h"
#include "ui/jup_cells.h"

namespace {

constexpr int c_image_column_width = 24;
constexpr int c_drive_column_width = 360;
constexpr int c_drive_image_size = 32;

bool is_network_type(int type)
{
    // Type 4 is drawn as a network connection too.
    return type == wyn::provider_network || type == 4;
}

// The drive cell: the place's icon, its caption and its path as the second line.
class DriveCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        DriveCell cell;
        // The model offers the path only under the tool tip role, so that role feeds both the
        // hover text and the second line here.
        const QString path = index.data(Qt::ToolTipRole).toString();
        cell.setImage(get_image_by_path(path.toStdString()),
                      QSize(c_drive_image_size, c_drive_image_size));
        cell.setTitle(index.data(Qt::DisplayRole).toString());
        cell.setComment(path);
        const bool selected = option.state & QStyle::State_Selected;
        cell.setHighlighted(selected);
        // The cell does its own drawing, so the selection colours have to be passed on from the
        // palette.
        if (selected) {
            cell.setDrawsBackground(true);
            cell.setBackgroundColor(option.palette.highlight().color());
            cell.setTextColor(option.palette.highlightedText().color());
        }
        // The painter is shared with the other cells; without the restore, pens or clipping set
        // here could carry over to them.
        painter->save();
        cell.drawWithFrame(*painter, option.rect);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return DriveCell::cellSize();
    }
};

}  // namespace

// A thin adapter over the view's targets. It is a child of the view and so is deleted with it,
// which keeps view_ valid for the model's lifetime.
class ShortcutModel : public QAbstractTableModel {
public:
    explicit ShortcutModel(ShortcutView& view) : QAbstractTableModel(&view), view_(view) {}

    int rowCount(const QModelIndex& parent) const override
    {
        // A table has no child rows, so a valid parent has none.
        return parent.isValid() ? 0 : view_.rowCount();
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto shortcut = view_.targetByRow(index.row());
        if (!shortcut) return {};
        const bool connected = shortcut->get_flags() & wyn::shortcut_connected;
        const int type = shortcut->get_provider().get_type();
        switch (index.column()) {
            case ShortcutView::column_drive:
                // Names are plain text; the path travels as bytes in UTF-8 form.
                if (role == Qt::DisplayRole) return QString::fromStdString(shortcut->get_caption());
                if (role == Qt::ToolTipRole) return QString::fromStdString(shortcut->get_path());
                break;
            case ShortcutView::column_status:
                // Local places get no status image, whether connected or not.
                if (role == Qt::DecorationRole && is_network_type(type))
                    return named_image(connected ? QStringLiteral("status_online.png")
                                                 : QStringLiteral("status_offline.png"));
                break;
            case ShortcutView::column_unmount:
                // The image appears only while the place is connected: disconnect for network
                // types, eject for the rest.
                if (role == Qt::DecorationRole && connected)
                    return named_image(is_network_type(type) ? QStringLiteral("disconnect.png")
                                                             : QStringLiteral("eject.png"));
                break;
            default:
                break;
        }
        return {};
    }

    // Nothing happens between the two calls because targets has already been replaced by then. The
    // reset also drops the view's selection, so reload selects its row afterwards.
    void refresh()
    {
        beginResetModel();
        endResetModel();
    }

private:
    ShortcutView& view_;
};

// model_ is declared after targets and current_filter, so both are initialised before the model
// receives the view; setModel then finds zero rows.
ShortcutView::ShortcutView(QWidget* parent) : QTableView(parent), model_(new ShortcutModel(*this))
{
    setModel(model_);
    setItemDelegateForColumn(column_drive, new DriveCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(DriveCell::cellSize().height());
    setColumnWidth(column_drive, c_drive_column_width);
    setColumnWidth(column_status, c_image_column_width);
    setColumnWidth(column_unmount, c_image_column_width);
    // Room for all three columns plus 24 spare pixels: 360 + 2 * 24 + 24 = 432.
    setMinimumWidth(c_drive_column_width + 2 * c_image_column_width + 24);
}

void ShortcutView::reload(const std::string& path)
{
    wyn::wyn_shortcut_list all;
    wyn::get_services()->shortcut_man.get_shortcuts(all);
    targets.clear();
    std::vector<std::string> paths;
    for (const auto& shortcut : all) {
        // A new filter takes effect only here, at the next reload, since setFilter just stores the
        // number.
        if (current_filter != -1 && shortcut->get_provider().get_type() != current_filter) continue;
        // paths and targets grow together, so the index found in paths below is also the row.
        paths.push_back(shortcut->get_path());
        targets.push_back(shortcut);
    }
    model_->refresh();
    int row = path.empty() ? 0 : wyn::find_preselected(paths, path);
    if (row < 0) row = 0;
    // An empty list has no row 0 to fall back on; -1 just clears the selection.
    selectRowAlone(targets.empty() ? -1 : row);
}

std::shared_ptr<wyn::wyn_shortcut_face> ShortcutView::targetByRow(int row) const
{
    // rowCount is the view's own count of targets, so this check bounds the access below.
    if (row < 0 || row >= rowCount()) return {};
    return targets[static_cast<std::size_t>(row)];
}

int ShortcutView::selectedRow() const
{
    const auto rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void ShortcutView::selectRowAlone(int row)
{
    // Cleared before the range check, so a row outside the list leaves nothing selected. The
    // current index is set as well, so that the arrow keys continue from this row.
    clearSelection();
    if (row < 0 || row >= rowCount()) return;
    selectRow(row);
    setCurrentIndex(model_->index(row, column_drive));
    scrollTo(model_->index(row, column_drive));
}

std::string ShortcutView::selectedPath() const
{
    // With no selection, -1 passes through targetByRow as an empty pointer and ends as an empty
    // string.
    const auto shortcut = targetByRow(selectedRow());
    return shortcut ? shortcut->get_path() : std::string();
}

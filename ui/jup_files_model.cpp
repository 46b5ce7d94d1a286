/*
 * Answers the views' questions about a panel's rows and columns from the context it points to. The
 * only state is that pointer and a copy of the context's column attributes; files, row count and
 * sorting are fetched at each call. setContext() leaves the column list empty, so reload() has to
 * follow before a column shows, and again whenever the context's content changes. Cell texts,
 * alignments and captions go from column to attribute to formatter, with attribute 0 meaning that
 * there is no such column.
 */
#include "ui/jup_files_model.h"

#include <array>

#include "core/panel/wyn_context.h"
#include "core/paths/wyn_formatters.h"
#include "ui/jq_localize.h"
#include "wyn_exception.h"
#include "wyn_faces.h"
#include "wyn_log.h"

namespace {

// The position is the attribute's number, so the order must match the attribute values. The texts
// also key the column widths the view stores.
constexpr std::array<const char*, 8> c_identifiers = {
    "????", "name", "ext", "filename", "size", "attr", "time", "compression"};

// The caption of a formatter; the file-name column tells when it sorts by extension.
QString header_caption(wyn::wyn_formatter* formatter, int attribute, wyn::wyn_context& context)
{
    std::string caption = formatter ? formatter->get_caption() : std::string();
    if (attribute == wyn::attribute_filename &&
        context.get_sorting_attribute() == wyn::attribute_ext)
        caption += wyn::get_services()->localize.load_string("IDS_COLUMN_EXT_SORT");
    return QString::fromStdString(caption);
}

}  // namespace

QString column_identifier(int attribute)
{
    // Attributes 1 to 7 have an identifier of their own; 0, negatives and 8 upwards share the
    // first entry.
    if (attribute < 1 || attribute >= static_cast<int>(c_identifiers.size()))
        return QString::fromLatin1(c_identifiers[0]);
    return QString::fromLatin1(c_identifiers[attribute]);
}

int get_wyn_attribute(const QString& identifier)
{
    for (std::size_t i = 1; i < c_identifiers.size(); ++i)
        if (identifier == QLatin1String(c_identifiers[i]))
            return static_cast<int>(i);
    return 0;
}

JUPFilesModel::JUPFilesModel(QObject* parent) : QAbstractTableModel(parent) {}

void JUPFilesModel::setContext(wyn::wyn_context* context)
{
    beginResetModel();
    context_ = context;
    // The old context's columns must not be read against the new one. With a null context the
    // model has neither rows nor columns.
    attributes_.clear();
    endResetModel();
}

void JUPFilesModel::reload()
{
    beginResetModel();
    attributes_.clear();
    if (context_) {
        // The list ends with 0, and a null list gives no columns. For example 3, 4, 6, 0 makes
        // three columns: "filename", "size" and "time".
        if (const int* list = context_->acceptable_attributes())
            for (; *list != 0; ++list)
                attributes_.push_back(*list);
    }
    endResetModel();
}

void JUPFilesModel::refreshHeaders()
{
    // Without columns the last section would be -1, which is no valid range for the signal. No
    // reset happens here, so widths and scroll positions stay.
    if (!attributes_.empty())
        emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(attributes_.size()) - 1);
}

int JUPFilesModel::attributeOfColumn(int column) const
{
    // 0 ends the context's list and is never stored, so it can safely stand for a column out of
    // range.
    if (column < 0 || column >= static_cast<int>(attributes_.size()))
        return 0;
    return attributes_[static_cast<std::size_t>(column)];
}

int JUPFilesModel::columnOfAttribute(int attribute) const
{
    for (std::size_t i = 0; i < attributes_.size(); ++i)
        if (attributes_[i] == attribute)
            return static_cast<int>(i);
    return -1;
}

std::shared_ptr<wyn::wyn_file> JUPFilesModel::fileAt(int row) const
{
    return context_ ? context_->get_file(row) : nullptr;
}

wyn::wyn_formatter* JUPFilesModel::formatter(int column) const
{
    const int attribute = attributeOfColumn(column);
    if (attribute == 0)
        return nullptr;
    return wyn::get_services()->formatter_man.get_formatter(
        static_cast<wyn::wyn_attribute>(attribute));
}

QString JUPFilesModel::textAt(int row, int column) const
{
    auto file = fileAt(row);
    wyn::wyn_formatter* column_formatter = formatter(column);
    if (!file || !column_formatter)
        return {};
    return wyn::guarded_or(QString(), [&] {
        return QString::fromStdString(column_formatter->get_text(file));
    }, false);
}

int JUPFilesModel::folderLengthAt(int row, int column) const
{
    // The length is counted in the converted QString, not in bytes, because it indexes the text of
    // textAt(): a folder "é/" has three bytes but counts as 2.
    const int attribute = attributeOfColumn(column);
    if (attribute != wyn::attribute_name && attribute != wyn::attribute_filename)
        return 0;
    auto file = fileAt(row);
    // The folders end with a separator: their text is the same alone as before the name.
    return file ? static_cast<int>(QString::fromStdString(wyn::listed_folder_of(*file)).size())
                : 0;
}

int JUPFilesModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so a valid parent has no rows. The count is read live, while the
    // columns are the copy made by reload().
    if (parent.isValid() || !context_)
        return 0;
    return context_->get_file_count(true);
}

int JUPFilesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(attributes_.size());
}

QVariant JUPFilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return textAt(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        wyn::wyn_formatter* column_formatter = formatter(index.column());
        const int align = column_formatter ? column_formatter->get_align() : 0;
        // 1 is right and 2 is centred; any other value, or a missing formatter, is left.
        const Qt::Alignment horizontal =
            align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    return {};
}

QVariant JUPFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !context_)
        return {};
    const int attribute = attributeOfColumn(section);
    if (attribute == 0)
        return {};
    if (role == Qt::DisplayRole)
        return header_caption(formatter(section), attribute, *context_);
    if (role == SortIndicatorRole) {
        const int sorted_by = context_->get_sorting_attribute();
        const bool indicated =
            sorted_by == attribute ||
            (attribute == wyn::attribute_filename && sorted_by == wyn::attribute_ext);
        // The -1 is a valid value, unlike the empty answer for an unknown section; the header
        // draws no indicator for either.
        return indicated ? static_cast<int>(context_->get_sorting_order()) : -1;
    }
    return {};
}

Qt::ItemFlags JUPFilesModel::flags(const QModelIndex& index) const
{
    // Names are edited only by the panel's own rename editor.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

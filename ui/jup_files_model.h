// The rows and columns of one panel as a Qt item model. The panel model (`wyn_context`) stays
// the owner of the data; this only answers the views' questions from it.
#pragma once

#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "wyn_formatter.h"

namespace wyn {
class wyn_context;
class wyn_file;
}  // namespace wyn

// A column's identifier names its attribute: "name", "ext", "filename", "size", "attr",
// "time", "compression"; "????" for anything else.
QString column_identifier(int attribute);
// The attribute of an identifier; 0 for an unknown one.
int get_wyn_attribute(const QString& identifier);

class JUPFilesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The header's sort indicator: an int, -1 none, else the context's sort order.
    static constexpr int SortIndicatorRole = Qt::UserRole + 1;

    explicit JUPFilesModel(QObject* parent = nullptr);

    // Not owned; null detaches the model.
    void setContext(wyn::wyn_context* context);
    wyn::wyn_context* context() const { return context_; }

    // Takes the rows and the column list of the context again.
    void reload();
    // Refreshes the header texts and indicators only.
    void refreshHeaders();

    int attributeOfColumn(int column) const;
    // The column showing `attribute`, -1 when none does.
    int columnOfAttribute(int attribute) const;
    std::shared_ptr<wyn::wyn_file> fileAt(int row) const;
    // The text of the file in the column's formatter; empty without formatter or file.
    QString textAt(int row, int column) const;
    // How many characters at the start of `textAt` name the folders on the way to the file
    // (a search's result in a name column); 0 for a file named alone.
    int folderLengthAt(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    wyn::wyn_formatter* formatter(int column) const;

    wyn::wyn_context* context_ = nullptr;
    std::vector<int> attributes_;
};

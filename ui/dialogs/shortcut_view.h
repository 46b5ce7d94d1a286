// The table of the places list: one row per shortcut of the registry's providers, filtered
// by provider type. Columns: 0 the drive (icon, caption, path), 1 the status of a network
// connection, 2 the eject or disconnect image of a connected place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QTableView>

#include "wyn_faces.h"

class ShortcutModel;

class ShortcutView : public QTableView {
    Q_OBJECT

public:
    enum column { column_drive = 0, column_status = 1, column_unmount = 2 };

    explicit ShortcutView(QWidget* parent = nullptr);

    // Lists the shortcuts again and selects the row of the longest place that holds `path`
    // (whole components; the first of equally long ones), row 0 when none does or `path`
    // is empty.
    void reload(const std::string& path);
    // The row's shortcut; empty for a row outside the list, also for -1.
    std::shared_ptr<wyn::wyn_shortcut_face> targetByRow(int row) const;
    // -1 when no row is selected.
    int selectedRow() const;
    // Selects `row` alone and scrolls it into view; -1 clears the selection.
    void selectRowAlone(int row);
    // The path of the selected row's shortcut; empty when none.
    std::string selectedPath() const;
    int rowCount() const { return static_cast<int>(targets.size()); }

    // The provider type shown; -1 for all.
    int filter() const { return current_filter; }
    void setFilter(int type) { current_filter = type; }

private:
    friend class ShortcutModel;

    std::vector<std::shared_ptr<wyn::wyn_shortcut_face>> targets;
    int current_filter = -1;
    ShortcutModel* model_;
};

// The two presentations of a file panel. Both leave the keys, the cursor and the marks to
// their `JUPFilesView`.
#pragma once

#include <QAbstractScrollArea>
#include <QTableView>

#include "ui/jup_brief_geometry.h"

class JUPFilesView;
class JQFilesHeaderView;

// List mode: one row per file with the attribute columns.
class JUPListTable : public QTableView {
    Q_OBJECT

public:
    explicit JUPListTable(JUPFilesView* owner);

    // The rectangle of a row across all columns, in viewport coordinates.
    QRect rowRect(int row) const;
    // The first column takes the width the other columns leave, at least 100.
    void fitFirstColumn();
    JQFilesHeaderView* filesHeader() const { return header_; }

public slots:
    void selectAll() override;
    // The window's edit keys: files, never the text of a cell.
    void cut();
    void copy();
    void paste();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    JUPFilesView* owner_;
    JQFilesHeaderView* header_;
};

// Brief mode: file names in columns of P rows, filled top to bottom then left to right,
// scrolled horizontally only.
class JUPBriefView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit JUPBriefView(JUPFilesView* owner);

    // The spacing between brief columns and rows.
    static QSizeF spacing() { return QSizeF(3, 0); }

    // Measures the brief column width again on the next layout.
    void resetColumnWidth() { geometry_.column_width = 0; }
    // Lays the rows out for the current size (measuring W when it is 0).
    void tile();
    const brief_geometry& geometry() const { return geometry_; }
    // The rectangle of a row in viewport coordinates (scrolled).
    QRect rowRect(int row) const;
    void scrollRowToVisible(int row);
    void setCursorRow(int row);
    int cursorRow() const { return cursor_; }
    JQFilesHeaderView* filesHeader() const { return header_; }
    int headerHeight() const;

public slots:
    void selectAll();
    void cut();
    void copy();
    void paste();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int rowAtViewportPoint(const QPoint& point) const;
    void moveCursor(int row);

    JUPFilesView* owner_;
    JQFilesHeaderView* header_;
    brief_geometry geometry_;
    int cursor_ = -1;
};

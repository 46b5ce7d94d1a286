// The brief mode of a file panel: file names in columns. It leaves the keys, the cursor and
// the marks to its panel.
#pragma once

#include <QAbstractScrollArea>

#include "ui/jup_brief_geometry.h"

class JUPFilesViewFace;
class JQFilesHeaderView;

// Brief mode: file names in columns of P rows, filled top to bottom then left to right,
// scrolled horizontally only.
class JUPBriefView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // `owner` is the panel the view shows; `parent` the widget that holds it.
    JUPBriefView(JUPFilesViewFace* owner, QWidget* parent);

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

    JUPFilesViewFace* owner_;
    JQFilesHeaderView* header_;
    brief_geometry geometry_;
    int cursor_ = -1;
};

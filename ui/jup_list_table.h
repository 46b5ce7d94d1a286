// The list mode of a file panel: one row per file with the attribute columns. It leaves the
// keys, the cursor and the marks to its panel.
#pragma once

#include <QTableView>

class JUPFilesViewFace;
class JQFilesHeaderView;

// List mode: one row per file with the attribute columns.
class JUPListTable : public QTableView {
    Q_OBJECT

public:
    // `owner` is the panel the table shows; `parent` the widget that holds it.
    JUPListTable(JUPFilesViewFace* owner, QWidget* parent);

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
    JUPFilesViewFace* owner_;
    JQFilesHeaderView* header_;
};

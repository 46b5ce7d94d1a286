// The header of a file panel: titles with the sort indicator drawn left of them, as many
// indicators as the model reports (the file-name column shows one while the panel sorts by
// extension, beside the extension column's own).
#pragma once

#include <QHeaderView>

class JQFilesHeaderView : public QHeaderView {
    Q_OBJECT

public:
    explicit JQFilesHeaderView(QWidget* parent = nullptr);

    // The picture of a sort order: order 0 (ascending) points down, 1 (descending) up.
    static QPolygonF sortIndicator(int order, const QRectF& box);
    // Where the indicator and the title of a section go, from the title's width.
    static QRectF indicatorRect(const QRect& section);
    static QRect titleRect(const QRect& section, bool with_indicator);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

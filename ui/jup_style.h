// The application's style: the style Qt chose for the platform (or the one the user asked for),
// with its standard icons read when they are first drawn rather than when they are asked for.
//
// A menu bar and a tool bar each ask for the icon of their extension button as they are made;
// reading that picture loads every image-format plug-in Qt has. The buttons show only when
// the bar is too narrow for its items, so a window that never shows them maps none of the
// plug-ins.
#pragma once

#include <QProxyStyle>

class JUPStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Takes `base` over, as QProxyStyle does.
    explicit JUPStyle(QStyle* base);

    // The base style's icon, read on first use with a copy of `option` (the bars pass a plain
    // QStyleOption); for an option of a subclass, which is not copied, read at once.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

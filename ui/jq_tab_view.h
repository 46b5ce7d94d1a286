// One side's tab strip: a drawn row of tabs, each with a close button, and a "+" button, over
// a page area that shows the selected tab's page. The strip only draws and reports clicks; the
// tab controller decides ids, the limit and the selection. Main thread only.
#pragma once

#include <vector>

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include "wyn_defs.h"

class QStackedWidget;

class JQTabView : public QWidget {
    Q_OBJECT

public:
    // Height of the strip above the pages.
    static constexpr int c_strip_height = 24;
    static constexpr int c_max_tab_width = 180;
    static constexpr int c_overlap = 16;

    explicit JQTabView(wyn::wyn_view_location location, QWidget* parent = nullptr);
    ~JQTabView() override;

    wyn::wyn_view_location location() const { return location_; }

    // Appends a tab showing `page` (the strip takes it over); it is not selected by this.
    void addPage(unsigned id, QWidget* page, const QString& title);
    // Removes the tab and deletes its page; an unknown id changes nothing. The selection is
    // left to the caller (nothing shows until it selects another tab).
    void removePage(unsigned id);
    // Shows the tab's page; false for an unknown id.
    bool select(unsigned id);
    // 0 when no tab is selected.
    unsigned currentId() const { return current_; }
    QWidget* page(unsigned id) const;
    QWidget* currentPage() const { return page(current_); }
    // The tab's title, shown as plain text.
    void setTitle(unsigned id, const QString& title);
    QString title(unsigned id) const;
    // The tab shows the folder `path`: its title and its folder's picture.
    void setPath(unsigned id, const std::string& path);
    // The name of the picture the tab shows (as `named_image` takes it).
    QString iconName(unsigned id) const;
    std::vector<unsigned> ids() const;
    int count() const { return static_cast<int>(tabs_.size()); }
    // Whether the tabs' close buttons work: a side keeps its last tab, whose button is shown
    // greyed out.
    bool canClose() const { return count() > 1; }
    // The title a panel's tab shows for its directory: the last path component, or the whole
    // path when that is empty (the root).
    static QString titleForPath(const std::string& path);
    // The picture of a tab showing `path`: the server's for a server's folder, the archive's
    // inside an archive, the device's on a device, else the plain folder.
    static QString iconNameForPath(const std::string& path);

    // Geometry in the widget's coordinates.
    int tabWidth() const;
    QRect tabRect(int index) const;
    QRect newButtonRect() const;
    QRect closeRect(int index) const;
    QRect labelRect(int index) const;
    QRect iconRect(int index) const;
    // The tab under the point (the lowest index wins where tabs overlap); -1 for none.
    int tabAt(const QPoint& point) const;

signals:
    // The user pressed a tab outside its close button.
    void tabClicked(unsigned id);
    // The user released the mouse on the close button of a tab.
    void closeClicked(unsigned id);
    // The user released the mouse on the "+" button.
    void newTabClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct tab {
        unsigned id;
        QString title;
        QPointer<QWidget> page;
        QString icon = QStringLiteral("folder.png");
    };
    int indexOf(unsigned id) const;
    void paintTab(class QPainter& painter, int index, bool selected);
    void onFilesChanged(unsigned view_id, const std::string& path);

    wyn::wyn_view_location location_;
    std::vector<tab> tabs_;
    unsigned current_ = 0;
    QStackedWidget* pager_;
    // The mouse went down on a close button (its tab id) or on "+" and is still pressed.
    unsigned pressed_close_ = 0;
    bool pressed_new_ = false;
    boost::signals2::connection files_changed_;
};

// The document of a viewer window: the view model's platform face, the scroll area that owns
// the model and paints the column backgrounds, and the document view that draws the cells and
// the caret and turns keys and the mouse into the model's events.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>

#include "viewer/core/wyn_viewer_text_view.h"
#include "wyn_exception.h"

class JUPViewerController;
class JUPViewerScrollView;

// The view model's texts (UTF-32 wide strings) and Qt's.
inline QString viewer_qstring(const std::wstring& text, std::int32_t start = 0,
                              std::int32_t count = -1)
{
    if (count < 0) count = static_cast<std::int32_t>(text.size()) - start;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(text.data() + start), count);
}
inline std::wstring viewer_wstring(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    return std::wstring(ucs4.begin(), ucs4.end());
}
class QPainter;

namespace wyn::viewer {

class macos_text_view : public wyn_viewer_text_view {
public:
    explicit macos_text_view(JUPViewerScrollView* scroll_view) : scroll_view_(scroll_view) {}
    ~macos_text_view() override;
    void detach() { scroll_view_ = nullptr; }

    bool is_window_create() override;
    void process_idle() override;
    void on_find_text_done() override;
    void on_render_ready(bool success) override;
    void on_caret_pos_changed(const caret_position& caret) override;

    void invalidate_window(bool flag) override;
    void invalidate_rect(const viewer_rect_t& rect) override;
    bool is_focused() override;
    viewer_size_t get_text_dimmension(const std::wstring& text, std::int32_t start,
                                      std::int32_t count) override;
    bool is_shift_pressed() override;
    bool is_control_pressed() override;
    viewer_rect_t get_client_visible_rect() override;
    viewer_point_t get_client_scroll_pos() override;
    void set_client_scroll_pos(const viewer_point_t& point) override;
    viewer_size_t get_client_scroll_size() override;
    void set_client_scroll_size(const viewer_size_t& size) override;

private:
    JUPViewerController* controller() const;
    JUPViewerScrollView* scroll_view_;
};

}  // namespace wyn::viewer

// The document view: the scroll area's viewport. Draws in document pixels moved by the scroll
// position, which stays 64-bit; Qt's rectangles only ever hold what is on the screen.
class JUPViewerView : public QWidget {
    Q_OBJECT
public:
    explicit JUPViewerView(JUPViewerScrollView* scroll_view);
    void setController(JUPViewerController* controller) { controller_ = controller; }
    std::shared_ptr<wyn::viewer::macos_text_view> getGridImpl() const;
    bool isFirstResponder() const { return first_responder_; }
    // Called by the scroll area with the focus changes it gets.
    void becomeFirstResponder();
    void resignFirstResponder();
    // The model's key event for a key code of the program's key translation; 0 when none.
    static int convertKeyEvent(std::uint32_t key_code);
    // Cells and caret inside the update rectangle (viewport pixels).
    void drawRect(QPainter& painter, const QRect& update);
    // The colour of a colour role.
    static QColor convertFromWynColor(wyn::viewer::wyn_color_t color);
    static QFont viewerFont();

private:
    void drawCellRow(QPainter& painter, std::int64_t row, std::int32_t column);
    void drawCaret(QPainter& painter, const QRect& update);

    JUPViewerScrollView* scroll_view_;
    JUPViewerController* controller_ = nullptr;
    bool first_responder_ = false;
};

// Owns the model. The vertical scroll bar counts rows (scaled down when there are more than
// it can hold), the horizontal one pixels.
class JUPViewerScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit JUPViewerScrollView(QWidget* parent = nullptr);
    ~JUPViewerScrollView() override;
    void setController(JUPViewerController* controller);
    JUPViewerController* controller() const { return controller_; }
    JUPViewerView* documentView() const { return view_; }
    std::shared_ptr<wyn::viewer::macos_text_view> getGridImpl() const { return grid_; }
    bool openFile(const QString& path);
    void processIdle();

    // The face's scrolling, in document pixels.
    wyn::viewer::viewer_point_t scrollPos() const { return {scroll_x_, scroll_y_}; }
    void setScrollPos(wyn::viewer::viewer_point_t point);
    wyn::viewer::viewer_size_t documentSize() const { return document_; }
    void setDocumentSize(wyn::viewer::viewer_size_t size);
    Qt::KeyboardModifiers eventModifiers() const { return modifiers_; }
    // Document pixels of a viewport point.
    wyn::viewer::viewer_point_t toDocument(QPoint point) const;
    // Viewport pixels of a document rectangle, cut to what fits in Qt's coordinates.
    QRect toViewport(const wyn::viewer::viewer_rect_t& rect) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateScrollBars();
    void mouseEvent(wyn::viewer::mouse_event_t type, QMouseEvent* event);

    JUPViewerView* view_;
    JUPViewerController* controller_ = nullptr;
    std::shared_ptr<wyn::viewer::macos_text_view> grid_;
    std::int64_t scroll_x_ = 0;
    std::int64_t scroll_y_ = 0;
    wyn::viewer::viewer_size_t document_;
    Qt::KeyboardModifiers modifiers_;
    bool updating_bars_ = false;
};

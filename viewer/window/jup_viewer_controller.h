// The viewer windows: the user interface object that keeps them, the controller of each
// window (controls, captions, menus, the window commands) and the window class.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <memory>
#include <vector>

#include "ui/jq_window.h"
#include "viewer/core/wyn_viewer.h"
#include "viewer/window/macos_text_view.h"

class JUPGoToLineDialog;
class JUPViewerSearchField;
class JUPViewerWindow;
class QLabel;
class QToolBar;
class QToolButton;

class JUPViewerController : public QObject {
    Q_OBJECT
public:
    // The toolbar item of the search caption.
    static constexpr int c_search_item_tag = 100;

    static std::unique_ptr<JUPViewerController> createInstance();
    ~JUPViewerController() override;

    // Builds and shows the window for `path`; answers whether the file opened. The window is
    // shown either way.
    bool showWindowWithPath(const QString& path, const wyn::wyn_view_file_params* params);
    void processIdle();
    bool isControllerWindowClosed() const { return closed_; }

    JUPViewerView* contentView() const;
    JUPViewerScrollView* scrollView() const { return scrollView_; }
    JUPViewerWindow* frameWindow() const { return viewerWindow_; }
    JUPViewerSearchField* searchField() const { return searchCtrl_; }
    std::shared_ptr<wyn::viewer::macos_text_view> getGridImpl() const;
    bool getRenderOptions(wyn::viewer::wyn_render_options& options) const;
    static QString getRenderName(int type);
    static QString getDecoderName(int type);
    static QString getLineBreakName(int type);

    // The command of the key table for a key event; 0 when none.
    static int viewerCommandFromEvent(const QKeyEvent& event);
    bool processKeyboardCommand(int command);
    void activateView();

    void setLineCaption(std::int64_t line);
    void setColumnCaption(std::int64_t column);
    void setSizeCaption(std::int64_t rows);
    void setSearchInProgress();
    void setSearchMatchesCount(std::size_t count);
    void setSearchToolbarItemLabel(const QString& text);
    // The text of the search caption, for the tests too.
    QString searchCaption() const;
    void showToolbar();
    void renderChanged();
    // The rendering became ready: the partial-file notice.
    void renderReady();
    void windowWillClose();

    // Actions of the controls.
    void onClickPrevOrNextPage(int segment);
    void onClickRender();
    void onClickShowOptions();
    void onClickEncoding();
    void onClickLineNumber();
    void onClickLineBreak() {}

    void storePosition() {}
    void restorePosition();

    // Status bar controls, reached by the tests.
    QToolButton* lineButton() const { return lineBtn_; }
    QToolButton* columnButton() const { return columnBtn_; }
    QToolButton* encodingButton() const { return encodingBtn_; }
    QToolButton* lineBreakButton() const { return lineBreakBtn_; }
    QToolButton* sizeButton() const { return sizeBtn_; }
    QToolButton* renderButton() const { return renderBtn_; }
    QToolButton* optionsButton() const { return showOptionsBtn_; }
    QLabel* partialNotice() const { return partialNotice_; }
    JUPGoToLineDialog* goToLineDialog();

private:
    JUPViewerController() = default;
    void buildWindow();
    void setControlsLinks();
    void setControlsAppearance();

    QPointer<JUPViewerWindow> viewerWindow_;
    JUPViewerScrollView* scrollView_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QToolButton* prevPageBtn_ = nullptr;
    QToolButton* nextPageBtn_ = nullptr;
    QToolButton* renderBtn_ = nullptr;
    QToolButton* showOptionsBtn_ = nullptr;
    JUPViewerSearchField* searchCtrl_ = nullptr;
    QLabel* searchLabel_ = nullptr;
    QToolButton* lineBtn_ = nullptr;
    QToolButton* columnBtn_ = nullptr;
    QToolButton* encodingBtn_ = nullptr;
    QToolButton* lineBreakBtn_ = nullptr;
    QToolButton* sizeBtn_ = nullptr;
    QLabel* partialNotice_ = nullptr;
    JUPGoToLineDialog* gotoLineDlg_ = nullptr;
    QString strFileName_;
    wyn::wyn_view_file_params viewParams_{};
    bool closed_ = false;
    bool fileOpenSuccess_ = false;
};

class JUPViewerWindow : public JQWindow {
    Q_OBJECT
public:
    JUPViewerWindow();
    void setController(JUPViewerController* controller) { controller_ = controller; }
    JUPViewerController* controller() const { return controller_; }
    // Window commands and the edit keys of the search field; true when the key was used.
    bool performKeyEquivalent(QKeyEvent* event);
    // The frame the whole document would need, within the screen.
    QSize maxClientSize() const;
    // Kept inside the available part of the screen and never below the smallest size.
    QRect normalizeRect(QRect rect) const;
    void fitWindowToMainWndRect(const QRect& rect);
    QSize minWindowSize() const { return minWindowSize_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    JUPViewerController* controller_ = nullptr;
    QSize minWindowSize_{480, 320};
};

namespace wyn::viewer {

class cocoa_viewer_ui : public wyn_viewer_ui {
public:
    ~cocoa_viewer_ui() override;
    bool view_file(const std::string& path, const wyn_view_file_params& params) override;
    void process_idle() override;
    const std::vector<std::unique_ptr<JUPViewerController>>& controllers() const
    {
        return controllers_;
    }

private:
    std::vector<std::unique_ptr<JUPViewerController>> controllers_;
};

}  // namespace wyn::viewer

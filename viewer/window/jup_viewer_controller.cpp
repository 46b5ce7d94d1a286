/*
 * Builds the Qt window of a viewed file and turns its clicks and keys into work on the text view.
 * Menu handlers read the rendering options, change a copy and hand it to set_render_options, which
 * opens the file again; captions are then refreshed from the options in force. The window forwards
 * key presses and its closing to its controller. A closed controller is only marked at first, and
 * the idle pass of cocoa_viewer_ui removes it later, outside the close event.
 */
#include "viewer/window/jup_viewer_controller.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "core/desktop/jup_key_translation.h"
#include "viewer/core/wyn_viewer_stream.h"
#include "viewer/window/jup_viewer_dialogs.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_path_api.h"

using namespace wyn::viewer;

namespace {

QString localized(const char* key)
{
    return QString::fromStdString(wyn::get_services()->localize.load_string(key));
}

QString digit_grouping(std::uint64_t value)
{
    return QString::fromStdString(wyn::get_services()->localize.format_digit_grouping(value));
}

// The parent owns the button, as is usual in Qt, so nothing here deletes it.
QToolButton* flat_button(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

}  // namespace

// ---- JUPViewerController ------------------------------------------------------------------

std::unique_ptr<JUPViewerController> JUPViewerController::createInstance()
{
    return std::unique_ptr<JUPViewerController>(new JUPViewerController);
}

JUPViewerController::~JUPViewerController()
{
    // A window left at the end of the process goes with the application, not after it.
    if (QApplication::instance()) delete viewerWindow_;
}

// Creates the widgets that the other methods use without a null check, so it must run before
// setControlsLinks and setControlsAppearance. They are children of the window and are deleted with
// it.
void JUPViewerController::buildWindow()
{
    viewerWindow_ = new JUPViewerWindow;
    viewerWindow_->setController(this);
    scrollView_ = new JUPViewerScrollView(viewerWindow_);
    viewerWindow_->setCentralWidget(scrollView_);

    toolbar_ = new QToolBar(viewerWindow_);
    toolbar_->setMovable(false);
    viewerWindow_->addToolBar(toolbar_);
    prevPageBtn_ = flat_button(toolbar_);
    nextPageBtn_ = flat_button(toolbar_);
    renderBtn_ = flat_button(toolbar_);
    showOptionsBtn_ = flat_button(toolbar_);
    for (QToolButton* button : {prevPageBtn_, nextPageBtn_, renderBtn_, showOptionsBtn_})
        toolbar_->addWidget(button);
    // The spacer takes up the spare width and so pushes the search field and its label to the far
    // end of the toolbar.
    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    searchCtrl_ = new JUPViewerSearchField(toolbar_);
    searchCtrl_->setMinimumWidth(200);
    toolbar_->addWidget(searchCtrl_);
    searchLabel_ = new QLabel(toolbar_);
    // Keeps QLabel from guessing that a caption is rich text and interpreting markup in it.
    searchLabel_->setTextFormat(Qt::PlainText);
    searchLabel_->setMinimumWidth(150);
    // addWidget returns the action that stands for the label; the tag on it is how
    // setSearchToolbarItemLabel finds the label again.
    toolbar_->addWidget(searchLabel_)->setData(c_search_item_tag);

    QStatusBar* status = viewerWindow_->statusBar();
    partialNotice_ = new QLabel(status);
    partialNotice_->setTextFormat(Qt::PlainText);
    partialNotice_->hide();
    // Permanent widgets are not covered by temporary messages, so the notice and the buttons stay
    // visible while processKeyboardCommand shows its copy message.
    status->addPermanentWidget(partialNotice_);
    lineBtn_ = flat_button(status);
    columnBtn_ = flat_button(status);
    encodingBtn_ = flat_button(status);
    lineBreakBtn_ = flat_button(status);
    sizeBtn_ = flat_button(status);
    for (QToolButton* button : {lineBtn_, columnBtn_, encodingBtn_, lineBreakBtn_, sizeBtn_})
        status->addPermanentWidget(button);

    // Key presses for these two widgets reach JUPViewerWindow::eventFilter first, so viewer
    // commands work wherever of the two the focus is.
    scrollView_->installEventFilter(viewerWindow_);
    searchCtrl_->installEventFilter(viewerWindow_);

    // Passing `this` as the context ends the connections with the controller, so no lambda runs on
    // a destroyed one. The column and size buttons get no handler: they only display values.
    connect(prevPageBtn_, &QToolButton::clicked, this, [this] { onClickPrevOrNextPage(0); });
    connect(nextPageBtn_, &QToolButton::clicked, this, [this] { onClickPrevOrNextPage(1); });
    connect(renderBtn_, &QToolButton::clicked, this, [this] { onClickRender(); });
    connect(showOptionsBtn_, &QToolButton::clicked, this, [this] { onClickShowOptions(); });
    connect(encodingBtn_, &QToolButton::clicked, this, [this] { onClickEncoding(); });
    connect(lineBtn_, &QToolButton::clicked, this, [this] { onClickLineNumber(); });
    connect(lineBreakBtn_, &QToolButton::clicked, this, [this] { onClickLineBreak(); });
}

void JUPViewerController::setControlsLinks()
{
    scrollView_->setController(this);
    searchCtrl_->setController(this);
    // Called after setController, so the field already knows its controller when it finishes its
    // setup.
    searchCtrl_->initDone();
}

void JUPViewerController::setControlsAppearance()
{
    prevPageBtn_->setIcon(QIcon(":/jup/viewer/prev_page.svg"));
    nextPageBtn_->setIcon(QIcon(":/jup/viewer/next_page.svg"));
    renderBtn_->setIcon(QIcon(":/jup/viewer/drop_down.svg"));
    showOptionsBtn_->setIcon(QIcon(":/jup/viewer/drop_down.svg"));
    lineBtn_->setIcon(QIcon(":/jup/viewer/up_down.svg"));
    encodingBtn_->setIcon(QIcon(":/jup/viewer/up_down.svg"));
}

// Shows the window even if the file could not be opened; the result tells which it was. The
// widgets must exist before the file is opened, and the file must be opened before renderChanged
// can read its options.
bool JUPViewerController::showWindowWithPath(const QString& path,
                                             const wyn::wyn_view_file_params* params)
{
    strFileName_ = path;
    // Copied, because restorePosition reads it later from the member. A null `params` leaves the
    // member as it is.
    if (params) viewParams_ = *params;
    buildWindow();
    closed_ = false;
    setControlsLinks();
    // Translated before any caption is set: the translation runs once and would take the
    // captions for texts of the window.
    viewerWindow_->awakeFromNib();
    // The outcome is kept in a member because windowWillClose stores the position only for a file
    // that was opened.
    wyn::guarded([&] { fileOpenSuccess_ = scrollView_->openFile(path); });

    std::string file_name;
    wyn::path_api::split_path(path.toStdString(), nullptr, nullptr, nullptr, &file_name);
    viewerWindow_->setWindowTitle(QString::fromStdString(file_name));
    setControlsAppearance();
    wyn::guarded([&] { renderChanged(); });
    setSearchMatchesCount(0);
    restorePosition();
    viewerWindow_->show();
    viewerWindow_->raise();
    viewerWindow_->activateWindow();
    // Comes last, so the document rather than a toolbar control has the focus and keys go to the
    // text.
    activateView();
    return fileOpenSuccess_;
}

void JUPViewerController::processIdle()
{
    if (scrollView_) scrollView_->processIdle();
}

JUPViewerView* JUPViewerController::contentView() const
{
    return scrollView_ ? scrollView_->documentView() : nullptr;
}

// Null until buildWindow has created the scroll view, which is why callers test the result before
// using it.
std::shared_ptr<macos_text_view> JUPViewerController::getGridImpl() const
{
    return scrollView_ ? scrollView_->getGridImpl() : nullptr;
}

// False without a grid and also while the grid has no rendering. The menu handlers and
// renderChanged then return without touching anything.
bool JUPViewerController::getRenderOptions(wyn_render_options& options) const
{
    auto grid = getGridImpl();
    return grid && grid->get_render_options(options);
}

QString JUPViewerController::getRenderName(int type)
{
    return QString::fromStdString(
        viewer().render_man().get_render_name(static_cast<wyn_render_type_t>(type)));
}

QString JUPViewerController::getDecoderName(int type)
{
    return QString::fromStdString(
        viewer().decoder_man().get_decoder_name(static_cast<wyn_encoding_type_t>(type)));
}

QString JUPViewerController::getLineBreakName(int type)
{
    return QString::fromStdString(
        viewer().decoder_man().get_line_break_name(static_cast<wyn_line_break_t>(type)));
}

// A code of 0 means that the key has no translation, so it is answered as no command without
// asking the keyboard manager.
int JUPViewerController::viewerCommandFromEvent(const QKeyEvent& event)
{
    const std::uint32_t code = jup_key_code(event);
    if (code == 0) return viewer_command_none;
    return viewer().keyboard_man().get_command_by_key(code);
}

// The result says whether the key was used up. On false the window's event filter hands the event
// on, and the focused widget may still treat it as ordinary input.
bool JUPViewerController::processKeyboardCommand(int command)
{
    switch (command) {
    case viewer_command_close:
        viewerWindow_->close();
        return true;
    case viewer_command_render_menu:
        onClickRender();
        return true;
    case viewer_command_options_menu:
        onClickShowOptions();
        return true;
    case viewer_command_find: {
        auto grid = getGridImpl();
        if (!grid) return false;
        // The toolbar holds the search field, and setSearchToolbarItemLabel drops its text while
        // the toolbar is hidden, so it is shown before anything else.
        showToolbar();
        std::wstring text;
        // Asks for the first selected row only, so the search text has no line feed. Without a
        // selection the field keeps what it had.
        if (grid->get_selected_text(text, true))
            searchCtrl_->setSearchText(viewer_qstring(text));
        searchCtrl_->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    case viewer_command_go_to_line:
        onClickLineNumber();
        return true;
    case viewer_command_encoding_menu:
        onClickEncoding();
        return true;
    case viewer_command_copy: {
        auto grid = getGridImpl();
        if (!grid) return false;
        std::wstring text;
        bool too_long = false;
        // An empty selection, with the caret still at the anchor, is treated like none, so the
        // clipboard keeps its content. Only a refusal for size gets a message, which stays for
        // 10000 milliseconds, that is ten seconds.
        if (!grid->get_selected_text(text, false, too_long) || text.empty()) {
            if (too_long)
                viewerWindow_->statusBar()->showMessage(localized("IDS_VIEWER_COPY_TOO_LARGE"),
                                                        10000);
            return false;
        }
        return wyn::get_services()->shell.copy_text_to_clipboard(
            viewer_qstring(text).toStdString());
    }
    default:
        return false;
    }
}

void JUPViewerController::activateView()
{
    if (scrollView_) scrollView_->setFocus(Qt::OtherFocusReason);
}

void JUPViewerController::setLineCaption(std::int64_t line)
{
    lineBtn_->setText(localized("IDS_VIEWER_LINE_NO") + " " + QString::number(line));
}

void JUPViewerController::setColumnCaption(std::int64_t column)
{
    columnBtn_->setText(localized("IDS_VIEWER_COLUMN_NO") + " " + QString::number(column));
}

void JUPViewerController::setSizeCaption(std::int64_t rows)
{
    // The cast expects a row count that is not negative; a negative one would come out as a huge
    // number.
    sizeBtn_->setText(digit_grouping(static_cast<std::uint64_t>(rows)) + " " +
                      localized("IDS_VIEWER_SIZE_LINES"));
}

void JUPViewerController::setSearchInProgress()
{
    setSearchToolbarItemLabel("Searching...");
}

// Exact up to and including 100: a count of 100 is shown as a number, 101 gets the fixed text for
// more than 100.
void JUPViewerController::setSearchMatchesCount(std::size_t count)
{
    if (count == 0) setSearchToolbarItemLabel(localized("IDS_FIND_NO_MATCHES"));
    else if (count <= 100)
        setSearchToolbarItemLabel(QString("%1 %2").arg(count).arg(
            localized("IDS_FIND_MORE_MATCHES")));
    else setSearchToolbarItemLabel(localized("IDS_FIND_MORE_THAN_100_MATCHES"));
}

// Does nothing while the toolbar is hidden: the text is not kept for later, and the label goes on
// holding its previous caption. The search goes by the tag on the action, not by the position in
// the toolbar.
void JUPViewerController::setSearchToolbarItemLabel(const QString& text)
{
    if (!toolbar_ || toolbar_->isHidden()) return;
    for (QAction* action : toolbar_->actions())
        if (action->data().toInt() == c_search_item_tag)
            if (auto* label = qobject_cast<QLabel*>(toolbar_->widgetForAction(action))) {
                label->setText(text);
                return;
            }
}

QString JUPViewerController::searchCaption() const
{
    return searchLabel_ ? searchLabel_->text() : QString();
}

void JUPViewerController::showToolbar()
{
    if (toolbar_ && toolbar_->isHidden()) toolbar_->show();
}

// Brings the captions in line with the options in force. Line, column, encoding and line break
// apply to the text rendering and are hidden for others; the size button stays. Without a
// rendering the controls keep their state.
void JUPViewerController::renderChanged()
{
    wyn_render_options options;
    if (!getRenderOptions(options)) return;
    renderBtn_->setText(getRenderName(options.render_type()));
    const bool text = options.render_type() == render_type_text;
    if (text) {
        encodingBtn_->setText(getDecoderName(options.text_options().decoder_type()));
        lineBreakBtn_->setText(getLineBreakName(options.text_options().line_break()));
    }
    for (QToolButton* button : {lineBtn_, columnBtn_, encodingBtn_, lineBreakBtn_})
        button->setVisible(text);
}

// Tells the user when only part of the file was loaded. It needs the rendering's stream, so it
// does nothing before there is a rendering.
void JUPViewerController::renderReady()
{
    auto grid = getGridImpl();
    if (!grid || !grid->data_source().render()) return;
    const auto& stream = grid->data_source().render()->get_stream();
    // Hides the notice as well as returning, since an earlier rendering in the same window may
    // have shown it.
    if (!stream || !stream->is_truncated()) {
        partialNotice_->hide();
        return;
    }
    QString notice = localized("IDS_VIEWER_PARTIAL_FILE");
    notice.replace("%1", digit_grouping(stream->get_length()));
    // The full size is optional; when it is unknown, a question mark takes its place beside the
    // loaded length.
    notice.replace("%2", stream->full_size() ? digit_grouping(*stream->full_size())
                                             : QString("?"));
    partialNotice_->setText(notice);
    partialNotice_->show();
}

// Only marks the controller as closed. Removing it here would delete the window while its own
// close event is still running; cocoa_viewer_ui::process_idle does it afterwards.
void JUPViewerController::windowWillClose()
{
    if (fileOpenSuccess_) storePosition();
    closed_ = true;
}

// Segment 0 is the previous page; any other value is the next one.
void JUPViewerController::onClickPrevOrNextPage(int segment)
{
    auto grid = getGridImpl();
    if (!grid) return;
    wyn::guarded([&] {
        if (segment == 0) grid->scroll_to_prev_page();
        else grid->scroll_to_next_page();
    });
}

void JUPViewerController::onClickRender()
{
    wyn::guarded([&] {
        wyn_render_options options;
        if (!getRenderOptions(options)) return;
        JUPPopupMenu menu("Render Menu");
        std::vector<wyn_render_type_t> types;
        viewer().render_man().enum_render_types(types);
        for (wyn_render_type_t type : types)
            menu.addMenuItem(getRenderName(type), type, type == options.render_type());
        const int key = menu.popupMenuAtControlPosition(renderBtn_);
        // A key of -1 means that nothing was chosen. Any other key is the render type itself, as
        // the items were added with it, and choosing the type already ticked opens the file again
        // too.
        if (key != -1) {
            options.set_render_type(static_cast<wyn_render_type_t>(key));
            getGridImpl()->set_render_options(options);
        }
        // Runs after a cancelled menu as well and then just sets the same captions again.
        renderChanged();
    });
}

// Offers the options of the current rendering: two switches and a width for hex, a single switch
// for the others. The chosen change is made on a copy of the options and takes effect when the
// grid opens the file again with them.
void JUPViewerController::onClickShowOptions()
{
    wyn::guarded([&] {
        wyn_render_options options;
        if (!getRenderOptions(options)) return;
        JUPPopupMenu menu("Show Menu");
        if (options.render_type() == render_type_hex) {
            const wyn_hex_options& hex = options.hex_options();
            menu.addMenuItem("Show Address", 0, hex.show_address());
            menu.addMenuItem("Show Hex Dump", 1, hex.show_hex());
            menu.addSeparator();
            menu.addMenuItem("8 bytes", 2, hex.hex_width() == hex_width_8);
            menu.addMenuItem("16 bytes", 3, hex.hex_width() == hex_width_16);
            menu.addMenuItem("32 bytes", 4, hex.hex_width() == hex_width_32);
            const int key = menu.popupMenuAtControlPosition(showOptionsBtn_);
            if (key == -1) return;
            wyn_hex_options changed = hex;
            // Keys 0 and 1 flip a switch; 2 to 4 become a width by subtracting 2, so key 3 casts
            // the value 1. This relies on the 8, 16 and 32 byte widths having the consecutive
            // values 0, 1 and 2, and on the keys of the items above.
            if (key == 0) changed.set_show_address(!hex.show_address());
            else if (key == 1) changed.set_show_hex(!hex.show_hex());
            else changed.set_hex_width(static_cast<wyn_hex_width_t>(key - 2));
            options.set_hex_options(changed);
        } else {
            const wyn_text_options& text = options.text_options();
            menu.addMenuItem(localized("IDS_VIEWER_SHOW_LINE_NUMBERS"), 0,
                             text.show_line_numbers());
            // The menu has one item, so any answer other than -1 means that line numbers are to be
            // flipped.
            if (menu.popupMenuAtControlPosition(showOptionsBtn_) == -1) return;
            wyn_text_options changed = text;
            changed.set_show_line_numbers(!text.show_line_numbers());
            options.set_text_options(changed);
        }
        if (auto grid = getGridImpl()) grid->set_render_options(options);
    });
}

void JUPViewerController::onClickEncoding()
{
    wyn::guarded([&] {
        activateView();
        wyn_render_options options;
        // Encodings apply to the text rendering only; with another rendering no menu is opened,
        // though the focus has already moved to the document.
        if (!getRenderOptions(options) || options.render_type() != render_type_text) return;
        JUPPopupMenu menu("Decoder Menu");
        std::vector<wyn_encoding_type_t> types;
        viewer().decoder_man().enum_decoder_types(types);
        for (wyn_encoding_type_t type : types)
            menu.addMenuItem(getDecoderName(type), type,
                             type == options.text_options().decoder_type());
        const int key = menu.popupMenuAtControlPosition(encodingBtn_);
        if (key == -1) return;
        wyn_text_options text = options.text_options();
        text.set_decoder_type(static_cast<wyn_encoding_type_t>(key));
        options.set_text_options(text);
        getGridImpl()->set_render_options(options);
        // The options are read back instead of using `text`: opening the file again repeats the
        // detection, so the encoding and line break in force may differ from those held before.
        wyn_render_options applied;
        if (!getRenderOptions(applied)) return;
        encodingBtn_->setText(getDecoderName(applied.text_options().decoder_type()));
        lineBreakBtn_->setText(getLineBreakName(applied.text_options().line_break()));
    });
}

// Created at first use and then reused. The window is its parent, so the dialog is deleted along
// with it.
JUPGoToLineDialog* JUPViewerController::goToLineDialog()
{
    if (!gotoLineDlg_) gotoLineDlg_ = new JUPGoToLineDialog(viewerWindow_);
    return gotoLineDlg_;
}

void JUPViewerController::onClickLineNumber()
{
    wyn::guarded([&] {
        JUPGoToLineDialog* dialog = goToLineDialog();
        if (!dialog->runModal(viewerWindow_)) return;
        const std::int64_t line = dialog->lineNumber();
        if (line == 0) return;
        activateView();
        if (auto grid = getGridImpl()) grid->goto_line(line);
    });
}

void JUPViewerController::restorePosition()
{
    // Turns edges into a position and a size: left 100 and right 900 give a width of 800.
    // fitWindowToMainWndRect uses just the size.
    const wyn::wyn_rect& main = viewParams_.rect_main_window;
    const QRect rect(main.left, main.top, main.right - main.left, main.bottom - main.top);
    viewerWindow_->fitWindowToMainWndRect(rect);
}

// ---- JUPViewerWindow ----------------------------------------------------------------------

JUPViewerWindow::JUPViewerWindow()
{
    // The controller's destructor deletes the window, so Qt must not delete it on close as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(minWindowSize_);
}

// Returns true if the key ran a viewer command. Until a controller is set, the base class decides.
bool JUPViewerWindow::performKeyEquivalent(QKeyEvent* event)
{
    if (!controller_) return JQWindow::performKeyEquivalent(event);
    // The search field keeps its own editing keys and Escape, Return and Down.
    QWidget* focus = QApplication::focusWidget();
    const bool in_field = focus && focus == controller_->searchField();
    // In the search field, keys without Ctrl and the editing shortcuts return false and so reach
    // the field; other Ctrl combinations are still looked up as viewer commands.
    if (in_field && (edit_command_for_key(*event) != edit_command::none ||
                     !(event->modifiers() & Qt::ControlModifier)))
        return false;
    const int command = JUPViewerController::viewerCommandFromEvent(*event);
    // Stays false if the guarded call does not finish, and the key is then passed on.
    bool handled = false;
    wyn::guarded([&] { handled = controller_->processKeyboardCommand(command); });
    return handled;
}

// Returning true stops the event, so a key that ran a command is not typed into the watched widget
// too.
bool JUPViewerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && performKeyEquivalent(static_cast<QKeyEvent*>(event)))
        return true;
    return JQWindow::eventFilter(watched, event);
}

void JUPViewerWindow::closeEvent(QCloseEvent* event)
{
    // The controller is told before the base class handles the event, so it stores the position
    // while the window is still open.
    if (controller_) controller_->windowWillClose();
    JQWindow::closeEvent(event);
}

// Moves the rectangle's start onto the available screen area, cuts off what runs past the far
// edges, then applies the minimum size. On a screen from 0 to 1920, x 1500 and width 800 give a
// width of 420. The minimum comes last and therefore wins, even where the window then reaches past
// the screen.
QRect JUPViewerWindow::normalizeRect(QRect rect) const
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect s = screen ? screen->availableGeometry() : QRect();
    int x = std::max(s.x(), rect.x());
    int width = rect.width();
    if (x + width > s.x() + s.width()) width = s.x() + s.width() - x;
    int y = std::max(s.y(), rect.y());
    int height = rect.height();
    if (y + height > s.y() + s.height()) height = s.y() + s.height() - y;
    width = std::max(width, minWindowSize_.width());
    height = std::max(height, minWindowSize_.height());
    return QRect(x, y, width, height);
}

// Takes over the size of `rect` but not its position. An empty rectangle, as from parameters that
// carry none, leaves the window's own size.
void JUPViewerWindow::fitWindowToMainWndRect(const QRect& rect)
{
    QRect frame = geometry();
    if (rect.width() > 0 && rect.height() > 0) frame.setSize(rect.size());
    setGeometry(normalizeRect(frame));
}

// Gives the size of the whole window at which the document fits without scrolling, between the
// minimum and the screen. A window 900 wide with a viewport of 880 has 20 of surroundings, so a
// document 1500 wide asks for 1520.
QSize JUPViewerWindow::maxClientSize() const
{
    auto grid = controller_ ? controller_->getGridImpl() : nullptr;
    if (!grid) return minWindowSize_;
    const viewer_size_t document = grid->get_client_scroll_size();
    // No layout yet, or nothing to show, so there is no document size to fit.
    if (document.width == 0 || document.height == 0) return minWindowSize_;
    JUPViewerScrollView* scroll = controller_->scrollView();
    const QSize view = scroll->viewport()->size();
    const std::int64_t extra_width = width() - view.width();
    const std::int64_t extra_height = height() - view.height();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect s = screen ? screen->availableGeometry() : QRect(0, 0, INT_MAX, INT_MAX);
    // Clamped in 64 bits before the cast to int: a long document in hex can be taller than an int
    // can hold.
    const auto w = std::clamp<std::int64_t>(document.width + extra_width,
                                            minWindowSize_.width(), s.width());
    const auto h = std::clamp<std::int64_t>(document.height + extra_height,
                                            minWindowSize_.height(), s.height());
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

// ---- cocoa_viewer_ui ----------------------------------------------------------------------

namespace wyn::viewer {

cocoa_viewer_ui::~cocoa_viewer_ui()
{
    controllers_.clear();
}

// The controller is kept even if the file cannot be opened, because its window is on screen
// regardless; it leaves the list once that window is closed.
bool cocoa_viewer_ui::view_file(const std::string& path, const wyn_view_file_params& params)
{
    controllers_.push_back(JUPViewerController::createInstance());
    return controllers_.back()->showWindowWithPath(QString::fromStdString(path), &params);
}

// Removes at most one closed controller per pass. Erasing invalidates the iterator, so the loop
// ends there, and the controllers after it get their idle work in the next pass.
void cocoa_viewer_ui::process_idle()
{
    guarded([this] {
        for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
            if ((*it)->isControllerWindowClosed()) {
                controllers_.erase(it);
                return;
            }
            (*it)->processIdle();
        }
    }, false);
}

void attach_viewer_ui()
{
    // A second call replaces the earlier object; if nothing else shares it, its controllers and
    // their windows go with it.
    g_viewer_ui = std::make_shared<cocoa_viewer_ui>();
}

}  // namespace wyn::viewer

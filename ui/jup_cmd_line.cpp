/*
 * Implements the command line field and the adapter through which the model reaches it. Calls from
 * the model arrive as UTF-8 in `macos_wyn_cmd_line_ui` and are passed to the field as QString;
 * keys, drops and the history menu go the other way, to the model found through the services.
 * `registerCmdLine` has to run before the model can call the field, and the destructor withdraws
 * that link. The prompt and the history button are child widgets laid over the text field, so
 * `layoutCell` runs again when the path or the size changes.
 */
#include "ui/jup_cmd_line.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>

#include "core/cmdline/wyn_cmd_line.h"
#include "core/cmdline/wyn_shell_words.h"
#include "core/desktop/jup_key_translation.h"
#include "ui/image_extractor.h"
#include "ui/jq_localize.h"
#include "ui/jup_file_drag.h"
#include "ui/jup_plain_text.h"
#include "wyn_exception.h"
#include "wyn_faces.h"

namespace {

// A key code holds the character in its low 16 bits and the modifier flags outside them. These two
// combinations go to the model's `process_key` instead of running the line.
constexpr std::uint32_t c_control_return = wyn::c_key_control | 0x0D;
constexpr std::uint32_t c_shift_control_return =
    wyn::c_key_shift | wyn::c_key_control | 0x0D;
constexpr char16_t c_return = 0x0D;
constexpr char16_t c_enter = 0x03;

// The prompt starts this far from the left edge and keeps this much room after its text.
constexpr int c_prompt_left = 5;
constexpr int c_prompt_padding = 12;
// The history button's width and its distance from the right edge.
constexpr int c_button_width = 24;
// Measured to the button's left edge: 28 less the width of 24 leaves 4 free at the right. It is
// also the text's right margin.
constexpr int c_button_right = 28;

// Null while there are no services, so callers test the result before using it.
wyn::wyn_cmd_line_face* cmd_line_face()
{
    wyn::wyn_service* services = wyn::get_services_insance();
    return services ? services->processor.get_cmd_line() : nullptr;
}

wyn::wyn_cmd_line* cmd_line_model()
{
    // The cast gives null for a null face and for a face of another class; running a line or
    // scrolling the history then does nothing in the model.
    return dynamic_cast<wyn::wyn_cmd_line*>(cmd_line_face());
}

QString from_utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string to_utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Return or Enter, alone or with Shift: runs the line.
bool is_run_key(std::uint32_t key)
{
    // Once the character matches, no bit but Shift may remain. Shift with 0x0D passes; Control
    // with 0x0D fails here and is compared with `c_control_return` instead.
    const auto character = static_cast<char16_t>(key & 0xFFFF);
    return (character == c_return || character == c_enter) &&
           (key & ~(0xFFFFu | wyn::c_key_shift)) == 0;
}

// Keys the field takes itself, before the window's shortcuts may claim them.
bool is_own_key(std::uint32_t key)
{
    // Keep this in step with `keyPressEvent`: a key handled there but missing here can be taken by
    // a window shortcut before the field sees it.
    return wyn::cmd_line_field_key(key) != wyn::wyn_cmd_line_field_key::none ||
           key == c_control_return || key == c_shift_control_return || is_run_key(key);
}

// Only drops of local files count; the field takes them as a copy.
bool accept_files(QDropEvent* event)
{
    if (!(event->possibleActions() & Qt::CopyAction) ||
        jup_dropped_paths(event->mimeData()).empty()) {
        event->ignore();
        return false;
    }
    // The action is set to copy even when the source proposed a move, so that the source does not
    // take the files as moved.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

}  // namespace

// ------------------------------------------------------------------------------------------

void macos_wyn_cmd_line_ui::activate_cmd_line(const std::string& text)
{
    field_->activateCmdLine(from_utf8(text));
}

void macos_wyn_cmd_line_ui::set_path_text(const std::string& text)
{
    field_->setPathStringValue(from_utf8(text));
}

void macos_wyn_cmd_line_ui::set_cmd_line_text(const std::string& text, bool append)
{
    field_->setCmdLineText(from_utf8(text), append);
}

std::string macos_wyn_cmd_line_ui::get_cmd_line_text()
{
    return to_utf8(field_->text());
}

bool macos_wyn_cmd_line_ui::is_focused()
{
    return field_->isFocused();
}

// ------------------------------------------------------------------------------------------

JUPCmdLine::JUPCmdLine(QWidget* parent)
    : QLineEdit(parent), prompt_(new QLabel(this)), history_button_(new QToolButton(this))
{
    QPalette grey = prompt_->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    prompt_->setPalette(grey);
    // A child of a text field would take the field's text role, and its colour.
    prompt_->setForegroundRole(QPalette::WindowText);
    prompt_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Clicks on the prompt pass through to the text field beneath it.
    prompt_->setAttribute(Qt::WA_TransparentForMouseEvents);
    set_plain_text(prompt_, QString());

    history_button_->setAutoRaise(true);
    history_button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    history_button_->setIcon(named_image(QStringLiteral("folder_history.png")));
    // A click on the button leaves the keyboard focus where it is.
    history_button_->setFocusPolicy(Qt::NoFocus);
    // Without its own cursor the button would show the text field's beam.
    history_button_->setCursor(Qt::ArrowCursor);
    // The signal's checked flag is not wanted; the lambda passes true so that the menu opens at
    // the mouse.
    connect(history_button_, &QToolButton::clicked, this,
            [this] { onClickHistoryButton(true); });

    setAcceptDrops(true);
    layoutCell();
}

JUPCmdLine::~JUPCmdLine()
{
    // The model must not call a field that is gone.
    wyn::guarded([this] {
        // Only this field's own adapter is withdrawn; if another one has been set since, it stays.
        // This runs before the members are destroyed, so the pointer is compared while the adapter
        // still exists.
        if (wyn::wyn_cmd_line_face* face = cmd_line_face();
            face && cmdLineUI && face->get_ui() == cmdLineUI.get())
            face->set_ui(nullptr);
    }, false);
}

void JUPCmdLine::registerCmdLine()
{
    // The model receives a plain pointer, so the adapter is kept in a member for as long as the
    // model may call it.
    cmdLineUI = std::make_shared<macos_wyn_cmd_line_ui>(this);
    wyn::guarded(
        [this] { wyn::get_services()->processor.get_cmd_line()->set_ui(cmdLineUI.get()); },
        false);
}

void JUPCmdLine::activateCmdLine(const QString& text)
{
    // With "ls" in the field and "a.txt" given, the text becomes "ls a.txt" and the caret goes to
    // 8. `this->text()` is needed because the parameter hides the method.
    setFocus(Qt::OtherFocusReason);
    setCtrlText(text, true);
    selectRange(static_cast<int>(this->text().size()), 0);
}

void JUPCmdLine::setCmdLineText(const QString& text, bool append)
{
    setCtrlText(text, append);
}

void JUPCmdLine::setCtrlText(const QString& text, bool append)
{
    QString value = text;
    if (append) {
        const QString current = this->text();
        // The blank is added even when `text` is empty: "ls" becomes "ls " with the caret's place
        // ready for a new word.
        value = current.isEmpty() ? text : current + QLatin1Char(' ') + text;
    }
    setText(value);
}

void JUPCmdLine::emptyText()
{
    setCtrlText(QString(), false);
}

void JUPCmdLine::selectRange(int location, int length)
{
    // A length of 0 means a caret at `location` with nothing selected.
    if (length > 0)
        setSelection(location, length);
    else
        setCursorPosition(location);
}

bool JUPCmdLine::isFocused() const
{
    return hasFocus();
}

void JUPCmdLine::setPathStringValue(const QString& text)
{
    // The full path is kept and only the label shows it shortened, so a wider field can show more
    // of it again.
    path_text_ = text;
    layoutCell();
}

void JUPCmdLine::actvateLastActiveView()
{
    wyn::guarded([] {
        if (wyn::wyn_cmd_line_face* face = cmd_line_face())
            face->actvate_view();
    }, false);
}

void JUPCmdLine::runCmd(const QString& text)
{
    wyn::guarded(
        [&text] {
            if (wyn::wyn_cmd_line* model = cmd_line_model())
                model->execute(to_utf8(text));
        },
        true);
}

void JUPCmdLine::scrollHistory()
{
    // Stays empty when there is no model, and the field is then emptied.
    std::string cmd;
    wyn::guarded([&cmd] {
        if (wyn::wyn_cmd_line* model = cmd_line_model())
            cmd = model->scroll_history();
    }, false);
    // Also before the field is registered, when the model cannot put the text here itself.
    setCtrlText(from_utf8(cmd), false);
    // With the whole entry selected, typing replaces it.
    selectRange(0, static_cast<int>(text().size()));
}

QMenu* JUPCmdLine::buildHistoryMenu()
{
    // The menu is built anew at each opening, so its check marks and entries show the model's
    // state at that moment. The actions look the model up again when chosen rather than keeping
    // the pointer used here.
    auto* menu = new QMenu(this);
    menu->setTitle(QStringLiteral("Search Menu"));
    std::list<std::string> history;
    bool in_terminal = false;
    wyn::guarded([&] {
        if (wyn::wyn_cmd_line_face* face = cmd_line_face()) {
            face->get_history(history);
            in_terminal = face->is_run_in_terminal();
        }
    }, false);

    // `value` is what choosing the item sets, `checked` what the menu shows now. The two items are
    // opposites of one setting, so exactly one is ticked at opening.
    const auto add_switch = [this, menu](const char* key, const char* title, bool value,
                                         bool checked) {
        QAction* item = menu->addAction(localize_load_string(key, QString::fromUtf8(title)));
        item->setCheckable(true);
        item->setChecked(checked);
        connect(item, &QAction::triggered, this, [value] {
            wyn::guarded([value] {
                if (wyn::wyn_cmd_line_face* face = cmd_line_face())
                    face->set_run_in_terminal(value);
            }, false);
        });
    };
    add_switch("IDS_UNIX_RUN_IN_TERMINAL", "Run in Terminal", true, in_terminal);
    add_switch("IDS_RUN_APPLICATION", "Run as Application", false, !in_terminal);
    // Without history the menu ends after the two switches, with no separator and nothing to
    // clear.
    if (history.empty())
        return menu;

    menu->addSeparator();
    for (const auto& cmd : history) {
        const QString command = from_utf8(cmd);
        // A tab would split the title into a title and a shortcut text.
        QAction* item = menu->addAction(escape_mnemonics(command).replace('\t', ' '));
        // The title is altered for display; the data and the handler keep the command as stored.
        item->setData(command);
        // Choosing an entry only puts it in the field, ready to be edited; Return runs it.
        connect(item, &QAction::triggered, this, [this, command] {
            setCtrlText(command, false);
            setFocus(Qt::OtherFocusReason);
            selectRange(static_cast<int>(command.size()), 0);
        });
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(
        localize_load_string("IDS_CLEAR_MENU", QStringLiteral("Clear History")));
    connect(clear, &QAction::triggered, this, [] {
        wyn::guarded([] {
            if (wyn::wyn_cmd_line_face* face = cmd_line_face())
                face->set_history({});
        }, false);
    });
    return menu;
}

void JUPCmdLine::onClickHistoryButton(bool at_mouse)
{
    // Closing hides the earlier menu, which then deletes itself later; `menu_` can already point
    // to the new one.
    if (menu_)
        menu_->close();
    menu_ = buildHistoryMenu();
    // `popup` returns at once, so the menu has to delete itself. The deferred deletion lets the
    // chosen action's handler run first, and the QPointer then turns null.
    connect(menu_, &QMenu::aboutToHide, menu_, &QObject::deleteLater);
    menu_->popup(getMenuScreenPositionBySender(at_mouse));
}

QPoint JUPCmdLine::getMenuScreenPositionBySender(bool at_mouse) const
{
    if (at_mouse)
        return QCursor::pos();
    // `right()` is the last pixel inside the prompt, hence the 1. A prompt at 5 with a width of
    // 112 ends at 116, and the menu opens at 117, where the text margin ends.
    return mapToGlobal(QPoint(prompt_->geometry().right() + 1, height()));
}

bool JUPCmdLine::dropFiles(const QMimeData* data)
{
    const std::list<std::string> paths = jup_dropped_paths(data);
    if (paths.empty())
        return false;
    // Each path becomes one word of the shell line, whatever characters its name holds.
    setText(from_utf8(wyn::append_shell_words(to_utf8(text()), paths)));
    selectRange(static_cast<int>(text().size()), 0);
    return true;
}

bool JUPCmdLine::event(QEvent* event)
{
    // Accepting the override makes Qt send the key as a normal key press instead of triggering a
    // shortcut.
    if (event->type() == QEvent::ShortcutOverride &&
        is_own_key(jup_key_code(*static_cast<QKeyEvent*>(event)))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void JUPCmdLine::keyPressEvent(QKeyEvent* event)
{
    const std::uint32_t key = jup_key_code(*event);
    // The model's classification is asked first, then the Control combinations, then Return; what
    // is left is ordinary editing for the base class.
    switch (wyn::cmd_line_field_key(key)) {
    case wyn::wyn_cmd_line_field_key::leave:
        emptyText();
        actvateLastActiveView();
        return;
    case wyn::wyn_cmd_line_field_key::history_menu:
        onClickHistoryButton(false);
        return;
    case wyn::wyn_cmd_line_field_key::scroll_history:
        scrollHistory();
        return;
    case wyn::wyn_cmd_line_field_key::none:
        break;
    }
    if (key == c_control_return || key == c_shift_control_return) {
        wyn::guarded([key] {
            if (wyn::wyn_cmd_line_face* face = cmd_line_face())
                face->process_key(key, true);
        }, false);
        return;
    }
    if (is_run_key(key)) {
        // A line that did not run is dropped all the same, as the panel gets the focus back.
        runCmd(text());
        emptyText();
        actvateLastActiveView();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void JUPCmdLine::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    layoutCell();
}

void JUPCmdLine::dragEnterEvent(QDragEnterEvent* event)
{
    // The base class is not called, so dragged plain text is refused here and only local files are
    // taken.
    accept_files(event);
}

void JUPCmdLine::dragMoveEvent(QDragMoveEvent* event)
{
    accept_files(event);
}

void JUPCmdLine::dropEvent(QDropEvent* event)
{
    if (accept_files(event) && !dropFiles(event->mimeData()))
        event->ignore();
}

int JUPCmdLine::calculatePathWidth() const
{
    // Half is rounded up, so 401 gives 201. In a field 400 wide, a path of 100 keeps its 100 and
    // one of 300 is held to 200; an empty path gives 0.
    const int half = (width() + 1) / 2;
    return std::min(half, QFontMetrics(font()).horizontalAdvance(path_text_));
}

void JUPCmdLine::layoutCell()
{
    const QFontMetrics metrics(font());
    const int path_width = calculatePathWidth();
    // Shortened only when it does not fit: the metrics' eliding measures a little wider than
    // its advance, and would shorten a prompt that fits.
    const bool fits = path_width == metrics.horizontalAdvance(path_text_);
    set_plain_text(prompt_, fits ? path_text_
                                 : metrics.elidedText(path_text_, Qt::ElideMiddle, path_width));
    // An empty path takes no room at all, not even the padding.
    const int prompt_width = path_width > 0 ? path_width + c_prompt_padding : 0;
    prompt_->setGeometry(c_prompt_left, 0, prompt_width, height());
    history_button_->setGeometry(width() - c_button_right, 0, c_button_width, height());
    // The margins keep typed text clear of the prompt and the button. A path 100 wide gives a
    // prompt of 112, a left margin of 117 and a right margin of 28.
    setTextMargins(prompt_width > 0 ? c_prompt_left + prompt_width : 0, 0, c_button_right, 0);
}

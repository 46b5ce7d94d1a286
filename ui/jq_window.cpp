/*
 * Adds shared behaviour to a top-level widget through event filters: frame saving, one-time
 * translation and edit keys by position. A key first reaches eventFilter as a ShortcutOverride,
 * which is claimed if the focus widget can take the command, and then as a KeyPress, which
 * performKeyEquivalent turns into a direct call of that widget's slot. Frames go to an INI file
 * under the autosave name, so moves and resizes are stored once setFrameAutosaveName has given
 * one.
 */
#include "ui/jq_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMetaObject>
#include <QSettings>

#include "ui/jq_localize.h"
#include "wyn_exception.h"
#include "wyn_log.h"
#include "wyn_path_api.h"

namespace {

// Hardware key codes (X11 and xkb: evdev code + 8) of the US layout's X, C, V and A keys.
constexpr quint32 c_scan_cut = 53;
constexpr quint32 c_scan_copy = 54;
constexpr quint32 c_scan_paste = 55;
constexpr quint32 c_scan_select_all = 38;
// The X11/xkb Lock modifier bit: Caps Lock on.
constexpr quint32 c_native_lock_mask = 0x2;

// The names keep their parentheses because indexOfMethod looks up full signatures; `none` gives
// null, which edit_target takes as no command.
const char* slot_of(edit_command command)
{
    switch (command) {
        case edit_command::cut:
            return "cut()";
        case edit_command::copy:
            return "copy()";
        case edit_command::paste:
            return "paste()";
        case edit_command::select_all:
            return "selectAll()";
        case edit_command::none:
            break;
    }
    return nullptr;
}

}  // namespace

edit_command edit_command_for_key(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers relevant = Qt::ShiftModifier | Qt::ControlModifier |
                                           Qt::AltModifier | Qt::MetaModifier |
                                           Qt::KeypadModifier | Qt::GroupSwitchModifier;
    if ((event.modifiers() & relevant) != Qt::ControlModifier)
        return edit_command::none;
    if (event.nativeModifiers() & c_native_lock_mask)
        return edit_command::none;
    // A scan code other than 0 decides alone: 54 is copy whatever letter the layout puts there,
    // and a key that types C elsewhere gives `none`.
    if (const quint32 scan = event.nativeScanCode(); scan != 0) {
        switch (scan) {
            case c_scan_cut:
                return edit_command::cut;
            case c_scan_copy:
                return edit_command::copy;
            case c_scan_paste:
                return edit_command::paste;
            case c_scan_select_all:
                return edit_command::select_all;
            default:
                return edit_command::none;
        }
    }
    switch (event.key()) {
        case Qt::Key_X:
            return edit_command::cut;
        case Qt::Key_C:
            return edit_command::copy;
        case Qt::Key_V:
            return edit_command::paste;
        case Qt::Key_A:
            return edit_command::select_all;
        default:
            return edit_command::none;
    }
}

QString frame_settings_path()
{
    const std::string path =
        wyn::path_api::append_path(wyn::path_api::get_jup_home_dir(), "jup.conf", "");
    return QString::fromStdString(path);
}

JQWindowSupport::JQWindowSupport(QWidget* window) : QObject(window), window_(window)
{
    window_->installEventFilter(this);
    // Keys go to the focus widget first; the window sees them before it only from here.
    qApp->installEventFilter(this);
}

void JQWindowSupport::awakeFromNib()
{
    if (localized_)
        return;
    localized_ = true;
    localize_cocoa_window(window_);
    // menuWidget() is asked because menuBar() would create an empty menu bar in a window that has
    // none.
    if (auto* main_window = qobject_cast<QMainWindow*>(window_))
        if (auto* menu = qobject_cast<QMenuBar*>(main_window->menuWidget()))
            localize_cocoa_menu(menu, "MAIN_MENU");
}

bool JQWindowSupport::setFrameAutosaveName(const QString& name)
{
    // Kept before the lookup, so saving starts even when no frame is stored yet and the answer is
    // false.
    autosave_name_ = name;
    if (name.isEmpty())
        return false;
    QSettings settings(frame_settings_path(), QSettings::IniFormat);
    const QByteArray frame = settings.value(name).toByteArray();
    return !frame.isEmpty() && window_->restoreGeometry(frame);
}

void JQWindowSupport::saveFrame()
{
    if (autosave_name_.isEmpty())
        return;
    QSettings settings(frame_settings_path(), QSettings::IniFormat);
    settings.setValue(autosave_name_, window_->saveGeometry());
    // Written out now, so that the status below covers this write; a failure is only logged.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        WYN_LOG(0) << "window frame not saved: " << frame_settings_path().toStdString();
}

QWidget* JQWindowSupport::edit_target(edit_command command) const
{
    const char* slot = slot_of(command);
    QWidget* focus = window_->focusWidget();
    if (!slot || !focus)
        return nullptr;
    // indexOfMethod gives -1 for a widget without the slot, and the key is then left unclaimed.
    return focus->metaObject()->indexOfMethod(slot) >= 0 ? focus : nullptr;
}

bool JQWindowSupport::performKeyEquivalent(QKeyEvent* event)
{
    const edit_command command = edit_command_for_key(*event);
    QWidget* target = edit_target(command);
    if (!target)
        return false;
    QByteArray name(slot_of(command));
    // invokeMethod wants the bare name: "copy()" becomes "copy".
    name.chop(2);
    wyn::guarded([&] {
        QMetaObject::invokeMethod(target, name.constData(), Qt::DirectConnection);
    });
    return true;
}

bool JQWindowSupport::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // Geometry changes while the window is hidden or minimized would overwrite the stored
            // frame.
            if (watched == window_ && window_->isVisible() && !window_->isMinimized())
                saveFrame();
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            // The application-wide filter also sees other windows' keys and objects that are not
            // widgets; those pass on untouched.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget || widget->window() != window_)
                break;
            auto* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::ShortcutOverride) {
                // Claim the key from the menus' shortcuts; it is acted on as a key press.
                if (edit_target(edit_command_for_key(*key))) {
                    // Accepting the override makes Qt deliver the key as a KeyPress, which comes
                    // back through this filter and runs the command.
                    key->accept();
                    return true;
                }
                break;
            }
            // Stopping the event here keeps the focus widget from acting on the same key again.
            if (performKeyEquivalent(key))
                return true;
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

JQWindow::JQWindow(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), support_(new JQWindowSupport(this))
{
}

// The window base of the program's windows: translation of its texts once its controls exist,
// frame saving under an autosave name, and the edit keys that act by key position.
//
// The main window needs QMainWindow (menu bar, tool bar, central widget) and the dialogs need
// QDialog (modal run, default and escape buttons); Qt gives no common widget base for both.
// So the shared behaviour lives in `JQWindowSupport`, an object attached to any top-level
// widget: `JQWindow` is a QMainWindow with it, and `DialogBase` a QDialog with it.
#pragma once

#include <QMainWindow>
#include <QObject>
#include <QString>

class QKeyEvent;

// The edit commands reached through the edit keys.
enum class edit_command { none, cut, copy, paste, select_all };

// Ctrl alone (no Shift, Alt, Meta, keypad, group switch or Caps Lock) with the key at the
// position of X, C, V or A of the US layout: cut, copy, paste or select all. The position is
// the hardware key code (X11/xkb keycodes 53, 54, 55, 38) when the platform gives one, else
// the key itself.
edit_command edit_command_for_key(const QKeyEvent& event);

// The settings file that keeps window frames: jup.conf in the program's settings folder.
QString frame_settings_path();

class JQWindowSupport : public QObject {
    Q_OBJECT

public:
    // Attaches to `window`, which owns this object.
    explicit JQWindowSupport(QWidget* window);

    // Translates the window's texts (its title, tool bars, controls and, for a main window,
    // its menu bar under "MAIN_MENU"). Runs once: later calls do nothing, so texts set by code
    // afterwards keep their values. Call it once the controls exist and before code fills
    // them with data.
    void awakeFromNib();
    bool isLocalized() const { return localized_; }

    // Restores the frame stored under `name`, if there is one (answers whether it did), and
    // from now on stores the frame under `name` on every move and resize. Empty: no saving.
    bool setFrameAutosaveName(const QString& name);
    QString frameAutosaveName() const { return autosave_name_; }
    void saveFrame();

    // Sends the key's edit command to the window's focus widget when the widget has that slot.
    // True when the key was handled; otherwise it goes its normal way.
    bool performKeyEquivalent(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widget that would get the key's edit command, or null.
    QWidget* edit_target(edit_command command) const;

    QWidget* window_;
    QString autosave_name_;
    bool localized_ = false;
};

class JQWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit JQWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    JQWindowSupport& support() { return *support_; }
    // See JQWindowSupport.
    void awakeFromNib() { support_->awakeFromNib(); }
    bool setFrameAutosaveName(const QString& name)
    {
        return support_->setFrameAutosaveName(name);
    }
    QString frameAutosaveName() const { return support_->frameAutosaveName(); }
    bool performKeyEquivalent(QKeyEvent* event) { return support_->performKeyEquivalent(event); }

private:
    JQWindowSupport* support_;
};

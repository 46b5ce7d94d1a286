#include "ui/jq_localize.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QToolBar>

#include "wyn_exception.h"
#include "wyn_faces.h"
#include "wyn_log.h"

namespace {

// A fourth space ends a key: keys hold at most four words.
constexpr int c_max_key_spaces = 3;

QString translate(const QString& title, const std::string& prefix)
{
    return localize_load_string(localize_make_key(localize_make_title(title), prefix), title);
}

void localize_actions(const QList<QAction*>& actions, const std::string& prefix)
{
    for (QAction* action : actions) {
        const QString title = action->text();
        if (!title.isEmpty())
            action->setText(translate(title, prefix));
        // The menu's title is the item's text, so the submenu already carries the new title.
        if (QMenu* submenu = action->menu())
            localize_cocoa_menu(submenu,
                                localize_make_key(localize_make_title(title), prefix));
    }
}

// The one text a control shows as its title, translated in place.
void localize_own_title(QWidget* view, const std::string& prefix)
{
    if (auto* button = qobject_cast<QAbstractButton*>(view)) {
        if (!button->text().isEmpty())
            button->setText(translate(button->text(), prefix));
    } else if (auto* group = qobject_cast<QGroupBox*>(view)) {
        if (!group->title().isEmpty())
            group->setTitle(translate(group->title(), prefix));
    } else if (auto* label = qobject_cast<QLabel*>(view)) {
        // A label that shows a picture has no text to translate.
        if (!label->text().isEmpty())
            label->setText(translate(label->text(), prefix));
    } else if (auto* edit = qobject_cast<QLineEdit*>(view)) {
        // The contents of an edit field are the user's data; only its hint is a title.
        if (!edit->placeholderText().isEmpty())
            edit->setPlaceholderText(translate(edit->placeholderText(), prefix));
    }
    if (auto* tabs = qobject_cast<QTabBar*>(view)) {
        for (int i = 0; i < tabs->count(); ++i)
            if (!tabs->tabText(i).isEmpty())
                tabs->setTabText(i, translate(tabs->tabText(i), prefix));
    }
    if (!view->toolTip().isEmpty())
        view->setToolTip(translate(view->toolTip(), prefix));
}

}  // namespace

std::string localize_make_key(const std::string& title)
{
    std::string key;
    int spaces = 0;
    for (const char c : title) {
        if (c == ' ') {
            if (++spaces > c_max_key_spaces)
                break;
            key += '_';
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            key += c;
        } else if (c >= 'a' && c <= 'z') {
            key += static_cast<char>(c - 'a' + 'A');
        }
    }
    return key;
}

std::string localize_make_key(const std::string& title, const std::string& prefix)
{
    const std::string key = localize_make_key(title);
    return prefix.empty() ? key : prefix + "_" + key;
}

std::string localize_make_title(const QString& text)
{
    return text.isNull() ? std::string() : text.toStdString();
}

QString localize_load_string(const std::string& key, const QString& title)
{
    // A damaged strings file fails its first lookup only; the control still gets its text.
    const std::string text = wyn::guarded_or(std::string(), [&] {
        return wyn::get_services()->localize.load_string(key.c_str());
    }, false);
    if (text.empty())
        WYN_LOG(2) << "localize not found:   " << key << " = \"" << localize_make_title(title)
                   << "\"";
    return QString::fromStdString(text);
}

void localize_cocoa_window(QWidget* window)
{
    if (!window)
        return;
    std::string prefix;
    const QString title = window->windowTitle();
    if (!title.isEmpty()) {
        prefix = localize_make_key(localize_make_title(title));
        window->setWindowTitle(localize_load_string(prefix + "_WINDOW", title));
    }
    // Windows owned by this one (dialogs) translate their own tool bars.
    for (QToolBar* toolbar : window->findChildren<QToolBar*>())
        if (toolbar->window() == window)
            localize_cocoa_toolbar(toolbar, prefix);
    localize_cocoa_view(window, prefix);
}

void localize_cocoa_view(QWidget* view, const std::string& prefix)
{
    if (!view || qobject_cast<QMenu*>(view) || qobject_cast<QMenuBar*>(view) ||
        qobject_cast<QToolBar*>(view))
        return;
    // A top-level window's title is not a control title; it is translated as the window.
    if (!view->isWindow())
        localize_own_title(view, prefix);
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            localize_cocoa_view(widget, prefix);
}

void localize_cocoa_toolbar(QToolBar* toolbar, const std::string& prefix)
{
    if (!toolbar)
        return;
    const std::string toolbar_prefix = prefix + "_TOOLBAR";
    for (QAction* action : toolbar->actions())
        if (!action->text().isEmpty() && !action->isSeparator())
            action->setText(localize_load_string(
                localize_make_key(localize_make_title(action->text()), toolbar_prefix),
                action->text()));
}

void localize_cocoa_menu(QMenuBar* menu, const std::string& prefix)
{
    if (menu)
        localize_actions(menu->actions(), prefix);
}

void localize_cocoa_menu(QMenu* menu, const std::string& prefix)
{
    if (menu)
        localize_actions(menu->actions(), prefix);
}

// Translation of windows, menus and controls built in code: each text is replaced, once, by
// the translated text whose key is derived from the English text itself.
//
// Keys: upper-case ASCII letters, digits and underscores, at most four words. A window's title
// is looked up as KEY + "_WINDOW" and KEY is the prefix of every control inside it; the main
// menu uses the prefix "MAIN_MENU"; a submenu uses its item's full key. A key that the strings
// file lacks gives an empty text, and the lookup is logged in the form of a strings-file entry.
#pragma once

#include <string>

#include <QString>

class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

// The key of a title: spaces become underscores (the fourth space ends the key), ASCII letters
// are upper-cased, digits kept, every other byte dropped.
std::string localize_make_key(const std::string& title);
// The plain key when `prefix` is empty, else prefix + "_" + key.
std::string localize_make_key(const std::string& title, const std::string& prefix);
// The UTF-8 bytes of a desktop text; empty for a null text.
std::string localize_make_title(const QString& text);
// The translation of `key` from the registry's localisation service. An empty translation is
// logged as `localize not found:   KEY = "title"` and answered as an empty text.
QString localize_load_string(const std::string& key, const QString& title);

// The window's title (under KEY_WINDOW), its tool bars and every control inside it. Menus
// attached to the window (a QMainWindow's menu bar) are not part of it: see
// localize_cocoa_menu.
void localize_cocoa_window(QWidget* window);
// Depth first, a widget before its children: button texts, group-box titles, label texts,
// tab titles, tooltips and placeholder texts. Menus and tool bars inside are skipped.
void localize_cocoa_view(QWidget* view, const std::string& prefix);
// Each action with a text, under prefix + "_TOOLBAR".
void localize_cocoa_toolbar(QToolBar* toolbar, const std::string& prefix);
// Each item with a title; a submenu is translated with its item's full key as prefix.
void localize_cocoa_menu(QMenuBar* menu, const std::string& prefix);
void localize_cocoa_menu(QMenu* menu, const std::string& prefix);

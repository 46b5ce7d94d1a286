// Texts that may hold file names or server text are shown literally: never as rich text, and
// with "&" kept where Qt would take it for a mnemonic.
#pragma once

#include <QString>

class QLabel;
class QMessageBox;
class QWidget;

// "&" doubled, for the texts of menu items, tabs and buttons.
QString escape_mnemonics(const QString& text);
// A tool tip that shows `text` as it is: Qt would take a text that looks like markup for it.
QString plain_tool_tip(const QString& text);
// Sets the label to plain text and shows `text` as it is.
void set_plain_text(QLabel* label, const QString& text);
// A message box that shows `message` as plain text, a word too long for a line (a path)
// shortened in the middle; owned by the caller.
QMessageBox* make_alert(QWidget* parent, const QString& title, const QString& message);
// Runs a modal alert with a default button and, when `alternate_button` is not empty, an
// alternate one (also taken by Escape). Answers 0 when the default button was pressed, else 1.
int run_alert(QWidget* parent, const QString& title, const QString& message,
              const QString& default_button, const QString& alternate_button = QString());

// File names and paths between the core (bytes) and the controls (text). The one place that
// keeps a name's bytes through an edit field.
#pragma once

#include <QString>

#include <string>

// The bytes as text for a control; bytes that are not UTF-8 show as replacement characters.
inline QString name_to_text(const std::string& bytes)
{
    return QString::fromStdString(bytes);
}

// The bytes of the text a control holds. A text the user left as `name_to_text(original)`
// showed it gives `original` back unchanged, also bytes that are not UTF-8; an edited one
// gives its UTF-8.
inline std::string text_to_name(const QString& text, const std::string& original)
{
    return text == name_to_text(original) ? original : text.toStdString();
}

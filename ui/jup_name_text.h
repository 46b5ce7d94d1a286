// File names and paths between the core (bytes) and the controls (text). The one place that
// keeps a name's bytes through an edit field.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

// The bytes as text for a control, one U+FFFD per byte that is not UTF-8. When `offsets` is
// given it gets, for every text position where a character begins (and the end), the byte
// offset it stands for.
QString name_to_text(const std::string& bytes, std::vector<std::size_t>* offsets = nullptr);

// The bytes of the text a control holds that showed `name_to_text(original)`: what the user
// left unchanged at the start and at the end keeps its original bytes (also those that are not
// UTF-8; an unedited text gives `original` back whole); only the edited middle is new UTF-8.
std::string text_to_name(const QString& text, const std::string& original);

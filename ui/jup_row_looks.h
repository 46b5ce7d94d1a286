// How a panel row looks: its font and text colour follow the file's flags and age.
#pragma once

#include <memory>

#include <QColor>
#include <QFont>
#include <QPalette>

namespace wyn {
class wyn_file;
}

// Directories that are not packages: bolder; hidden files: italic; the rest: normal.
enum class row_font_kind { normal, directory, hidden };
// Hidden: dark grey; changed less than 72 hours ago: blue; the rest: the standard colour.
enum class row_colour_kind { standard, hidden, recent };

row_font_kind row_font_for(const wyn::wyn_file& file);
row_colour_kind row_colour_for(const std::shared_ptr<wyn::wyn_file>& file);

// `base` (the panel's normal font) in the weight or slant of `kind`.
QFont make_row_font(const QFont& base, row_font_kind kind);
// The colour of `kind`; the standard colour is the palette's text colour.
QColor row_text_colour(row_colour_kind kind, const QPalette& palette);

/*
 * Maps a file's flags and age to a font kind and a colour kind, then each kind to a concrete font
 * or colour. The two choices are made separately, so one row can combine them.
 */
#include "ui/jup_row_looks.h"

#include "wyn_file.h"
#include "wyn_path_api.h"

row_font_kind row_font_for(const wyn::wyn_file& file)
{
    // Tested before the hidden flag: a hidden directory is bold yet dark grey, while a hidden
    // package is italic.
    if ((file.flags & wyn::file_flag_directory) && !(file.flags & wyn::file_flag_package))
        return row_font_kind::directory;
    if (file.flags & wyn::file_flag_hidden)
        return row_font_kind::hidden;
    return row_font_kind::normal;
}

row_colour_kind row_colour_for(const std::shared_ptr<wyn::wyn_file>& file)
{
    if (!file)
        return row_colour_kind::standard;
    // Hidden wins over recent, so a new hidden file stays grey.
    if (file->flags & wyn::file_flag_hidden)
        return row_colour_kind::hidden;
    if (wyn::path_api::is_new_file(file))
        return row_colour_kind::recent;
    return row_colour_kind::standard;
}

QFont make_row_font(const QFont& base, row_font_kind kind)
{
    QFont font = base;
    if (kind == row_font_kind::directory)
        font.setBold(true);
    else if (kind == row_font_kind::hidden)
        font.setItalic(true);
    return font;
}

QColor row_text_colour(row_colour_kind kind, const QPalette& palette)
{
    switch (kind) {
        case row_colour_kind::hidden:
            return QColor(Qt::darkGray);
        case row_colour_kind::recent:
            return QColor(Qt::blue);
        case row_colour_kind::standard:
            break;
    }
    return palette.color(QPalette::Text);
}

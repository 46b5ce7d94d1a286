/*
 * Compares options field by field, with wyn_render_options building on the comparisons of its two
 * parts. A field added to a class must be added to its operator too, or changes to it will go
 * unnoticed.
 */
#include "viewer/core/wyn_viewer_options.h"

namespace wyn::viewer {

bool wyn_text_options::operator==(const wyn_text_options& other) const
{
    return show_line_numbers_ == other.show_line_numbers_ && wrap_text_ == other.wrap_text_ &&
           line_break_ == other.line_break_ && decoder_type_ == other.decoder_type_;
}

bool wyn_hex_options::operator==(const wyn_hex_options& other) const
{
    return show_address_ == other.show_address_ && show_hex_ == other.show_hex_ &&
           hex_width_ == other.hex_width_;
}

bool wyn_render_options::operator==(const wyn_render_options& other) const
{
    return render_type_ == other.render_type_ && text_options_ == other.text_options_ &&
           hex_options_ == other.hex_options_;
}

}  // namespace wyn::viewer

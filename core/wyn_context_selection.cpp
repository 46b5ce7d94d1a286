// The selection and the name filter of a panel.
#include "core/wyn_context.h"
#include "core/wyn_context_p.h"

#include <locale.h>
#include <wctype.h>

#include <utility>

#include "wyn_path_api.h"

namespace wyn {

using context_detail::is_parent_entry;

namespace {

// One character of UTF-8 text at `at`: its code point and length, or the byte alone (length
// 1, code point -1) where the text is not valid UTF-8.
std::pair<long, std::size_t> decode_at(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    // 0xc0 and 0xc1 are left out because they could only start overlong forms, and 0x80 to 0xbf
    // because they are continuation bytes.
    std::size_t length = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    // The chain above yields 3 for these bytes, although none of them can start a character.
    if (lead >= 0xf5) length = 0;
    if (length == 0 || at + length > text.size()) return {-1, 1};
    // The shift leaves the payload bits of the lead byte: 0x1f for length 2. The bytes c3 a9 give
    // 3, then 3 * 64 + 0x29 = 0xe9.
    long code = lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xc0) != 0x80) return {-1, 1};
        code = (code << 6) | (byte(at + k) & 0x3f);
    }
    // Indexed by length, this rejects overlong forms: e0 80 80 decodes to 0, below the 0x800 a
    // three-byte character must reach.
    const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return {-1, 1};
    return {code, length};
}

long fold_case(long code)
{
    // Case mapping for every letter, whatever the program's own locale is.
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    // ASCII is folded by hand; if the locale could not be created, other letters compare exactly.
    if (code < 0x80 || !unicode) return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
    return static_cast<long>(::towlower_l(static_cast<wint_t>(code), unicode));
}

// Whether `text` begins with `prefix`, letters compared without case; bytes that are not
// valid UTF-8 compare as they are.
bool starts_with_nocase(const std::string& text, const std::string& prefix)
{
    // Two positions are needed, as a letter and its other case can differ in length: U+023A takes
    // two bytes, its lower case U+2C65 three.
    std::size_t t = 0, p = 0;
    while (p < prefix.size()) {
        if (t >= text.size()) return false;
        const auto [tc, tl] = decode_at(text, t);
        const auto [pc, pl] = decode_at(prefix, p);
        if (tc < 0 || pc < 0) {
            if (tc >= 0 || pc >= 0 || text[t] != prefix[p]) return false;
        } else if (fold_case(tc) != fold_case(pc)) {
            return false;
        }
        t += tl;
        p += pl;
    }
    return true;
}

}  // namespace

void wyn_context::set_file_selected(int row, bool selected)
{
    const auto file = get_file(row);
    // The parent entry can never be selected, so select-all and invert pass over it.
    if (!file || is_parent_entry(*file))
        return;
    if (selected)
        selection_.insert(file);
    else
        selection_.erase(file);
    if (view_)
        view_->fire_row_changed(row);
}

bool wyn_context::get_file_selected(int row) const
{
    const auto file = get_file(row);
    return file && selection_.count(file) > 0;
}

bool wyn_context::is_file_selected(const file_ptr& file) const
{
    return file && selection_.count(file) > 0;
}

void wyn_context::change_selection(wyn_select_mode mode)
{
    // Counts the parent entry as well, because the loop needs real row numbers.
    const int count = get_file_count(true);
    for (int row = 0; row < count; ++row) {
        switch (mode) {
        case select_mode_invert: set_file_selected(row, !get_file_selected(row)); break;
        case select_mode_none: set_file_selected(row, false); break;
        default: set_file_selected(row, true); break;
        }
    }
}

void wyn_context::clear_selection()
{
    selection_.clear();
    if (view_)
        view_->fire_content_changed(content_redraw, current_row());
}

void wyn_context::get_selected_files(wyn_file_list& out, bool use_cursor_file)
{
    if (use_cursor_file && selection_.empty())
        set_file_selected(current_row(), true);
    if (selection_.empty())
        return;
    // Going through the rows gives the files in panel order; the set itself is ordered by pointer.
    for (const auto& file : directory_rows_)
        if (selection_.count(file))
            out.push_back(file);
}

bool wyn_context::apply_filter(const std::string& prefix, bool force, bool)
{
    if (prefix.empty()) {
        filter_.clear();
        result_rows_.reset();
        if (view_)
            view_->fire_content_changed(content_rows_changed, 0);
        return true;
    }
    auto rows = std::make_shared<file_vector>();
    // Becomes the row of the first match. With rows parent, alpha, beta and the prefix "be", the
    // new rows are parent, beta and the cursor goes to 1.
    int cursor = -1;
    bool matched = false;
    for (const auto& file : directory_rows_) {
        if (is_parent_entry(*file)) {
            // Stays visible under any filter but does not count as a match.
            rows->push_back(file);
            continue;
        }
        std::string filename;
        path_api::split_path(file->path, nullptr, nullptr, nullptr, &filename);
        if (!starts_with_nocase(filename, prefix))
            continue;
        if (cursor < 0)
            cursor = static_cast<int>(rows->size());
        rows->push_back(file);
        matched = true;
    }
    // Nothing has been changed up to here, so a refused prefix leaves the previous filter, rows
    // and selection in force.
    if (!matched && !force)
        return false;

    const std::set<file_ptr> kept(rows->begin(), rows->end());
    // Files the filter hides leave the selection, so a later operation cannot act on rows the user
    // does not see.
    std::erase_if(selection_, [&](const file_ptr& file) { return !kept.count(file); });
    result_rows_ = std::move(rows);
    filter_ = prefix;
    if (view_)
        view_->fire_content_changed(content_rows_changed, cursor < 0 ? 0 : cursor);
    return matched;
}

}  // namespace wyn

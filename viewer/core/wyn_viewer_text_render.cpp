/*
 * Finds the rows of an encoded text stream and serves them as a line number column and a column of
 * decoded text. do_enum scans the stream, records row starts in a wyn_row_index and publishes the
 * growing row count, so readers can already use the rows found so far. A row's place is found
 * again by going to its checkpoint in the index and scanning on from there; get_text and
 * for_each_cell both start that way. for_each_cell_with searches the raw bytes once the
 * enumeration is done, and decodes just the rows around a hit. Scanning and reading share pattern_
 * and the row byte limit, which have to agree for row numbers to match.
 */
#include "viewer/core/wyn_viewer_text_render.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "viewer/core/wyn_row_scanner_p.h"
#include "viewer/core/wyn_viewer_decoder.h"
#include "viewer/core/wyn_viewer_stream.h"

namespace wyn::viewer {

using detail::row_scanner;

namespace {

// The digits of the highest line number plus one, and at least 4: 7 rows give 4, 12345 rows give
// 6.
std::int32_t line_number_width(std::uint64_t rows)
{
    return std::max<std::int32_t>(4, static_cast<std::int32_t>(std::to_string(rows).size()) + 1);
}

}  // namespace

wyn_viewer_text_render::~wyn_viewer_text_render()
{
    // The enumeration works on this class's index and pattern, so it is ended before those members
    // are destroyed.
    cancel_enum();
}

// The widest characters and line breaks are those of UTF-32: 4 and 8 bytes.
static_assert(wyn_viewer_text_render::c_row_characters * 4 + 8 <= wyn_row_index::c_max_row_bytes);

// The length at which a row without a line break is cut: 320 bytes with one-byte symbols, 640 with
// two-byte ones. Readers rescan from checkpoints with this same limit; another value there would
// cut long rows elsewhere than the enumeration did.
std::uint64_t wyn_viewer_text_render::row_byte_limit() const
{
    return c_row_characters * (decoder_ ? decoder_->get_min_symbol_size() : 1);
}

std::int64_t wyn_viewer_text_render::get_row_count() const
{
    // Acquire pairs with the release store in do_enum: whoever sees the pointer also sees the
    // finished construction of the index.
    const wyn_row_index* index = index_.load(std::memory_order_acquire);
    return index ? static_cast<std::int64_t>(index->rows()) : 0;
}

std::int32_t wyn_viewer_text_render::get_column_max_width(std::int32_t column) const
{
    if (column == 0) {
        if (!options_.text_options().show_line_numbers()) return 0;
        // line_number_width_ is stored at the end of do_enum. Until then the width comes from the
        // rows counted so far, so the column may widen as the count grows.
        if (is_enum_done()) return line_number_width_.load();
        const auto rows = get_row_count();
        return rows ? line_number_width(static_cast<std::uint64_t>(rows)) : 0;
    }
    if (column == 1) return text_width_.load();
    return 0;
}

std::int32_t wyn_viewer_text_render::get_frozen_column_count() const
{
    return options_.text_options().show_line_numbers() ? 1 : 0;
}

bool wyn_viewer_text_render::is_column_visible(std::int32_t column) const
{
    if (column == 0) return options_.text_options().show_line_numbers();
    return column == 1;
}

bool wyn_viewer_text_render::get_column_style(std::int32_t column, wyn_column_style_t& style) const
{
    if (column == 0) {
        style = {align_right, color_secondary_text, color_secondary_background};
        return true;
    }
    if (column == 1) {
        style = {align_left, color_text, color_background};
        return true;
    }
    return false;
}

bool wyn_viewer_text_render::get_row_bounds(std::int64_t row, std::uint64_t& offset,
                                            std::uint64_t& length) const
{
    const wyn_row_index* index = index_.load(std::memory_order_acquire);
    if (!index || row < 0 || static_cast<std::uint64_t>(row) >= index->rows() || !stream_)
        return false;
    // The index gives the start of the row's checkpoint group, and the scanner walks the remaining
    // rows. If checkpoints were 64 rows apart, row 130 would begin at the one for row 128 and skip
    // two rows.
    row_scanner scanner(*stream_, pattern_, row_byte_limit(), false);
    std::uint64_t start = index->checkpoint(static_cast<std::uint64_t>(row));
    std::uint64_t end = 0;
    std::uint64_t next = 0;
    for (std::uint64_t skip =
             static_cast<std::uint64_t>(row) % wyn_row_index::c_rows_per_checkpoint;
         skip; --skip) {
        if (!scanner.next(start, end, next)) return false;
        start = next;
    }
    if (!scanner.next(start, end, next)) {
        // The last row can be empty only when it is the whole rest of the data.
        if (start != stream_->get_length()) return false;
        end = start;
    }
    offset = start;
    length = end - start;
    return true;
}

bool wyn_viewer_text_render::get_text(std::int64_t row, std::int32_t column,
                                      std::wstring& out) const
{
    // Cleared before any check, so a failed call leaves an empty text and not the previous cell's.
    out.clear();
    if (!stream_ || !decoder_) return false;
    if (column == 0) {
        if (row < 0 || row >= get_row_count()) return false;
        // Rows count from 0 and line numbers from 1, so row 0 shows "1". The digits are ASCII and
        // can be widened one by one.
        const auto number = std::to_string(row + 1);
        out.assign(number.begin(), number.end());
        return true;
    }
    if (column != 1) return false;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    if (!get_row_bounds(row, offset, length)) return false;
    wyn_viewer_bytes bytes;
    if (!stream_->get_data(offset, length, bytes)) return false;
    decoder_->decode(bytes.data(), length, out);
    return true;
}

void wyn_viewer_text_render::for_each_cell(std::int64_t first, std::int32_t column,
                                           const cell_visitor& visit) const
{
    if (column != 1) {
        wyn_viewer_render::for_each_cell(first, column, visit);
        return;
    }
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    if (!decoder_ || !get_row_bounds(first, start, length)) return;
    // One scanner runs on from row to row, each start being the previous row's `next`; the
    // checkpoint lookup is paid for the first row alone.
    row_scanner scanner(*stream_, pattern_, row_byte_limit(), true);
    std::wstring text;
    // The count is read again on each pass, so rows published while the loop runs are visited too.
    for (std::int64_t row = first; row < get_row_count(); ++row) {
        std::uint64_t end = 0;
        std::uint64_t next = 0;
        text.clear();
        if (scanner.next(start, end, next)) {
            decoder_->decode(scanner.at_pointer(start), end - start, text);
        } else if (start != stream_->get_length()) {
            return;
        } else {
            // At the very end of the data the row is empty and the position stays where it is.
            next = start;
        }
        if (!visit(row, text)) return;
        start = next;
    }
}

bool wyn_viewer_text_render::encode_literal(const std::wstring& literal,
                                            std::string& bytes) const
{
    bytes.clear();
    if (!decoder_ || literal.empty()) return false;
    const auto type = decoder_->get_decoder_type();
    const unsigned symbol_size = decoder_->get_min_symbol_size();
    // Puts each character into one symbol of the encoding, padded with zero bytes: "ab" becomes 61
    // 00 62 00 in UTF-16 LE and 00 61 00 62 in UTF-16 BE. A false result sends the caller to the
    // base class search.
    for (const wchar_t c : literal) {
        // Printable ASCII only: its bytes are the same in every encoding taken here.
        if (c <= 0x20 || c >= 0x7F) return false;
        const auto byte = static_cast<char>(c);
        if (type == encoding_utf16_le || type == encoding_utf32_le) {
            bytes += byte;
            bytes.append(symbol_size - 1, '\0');
        } else if (type == encoding_utf16_be || type == encoding_utf32_be) {
            bytes.append(symbol_size - 1, '\0');
            bytes += byte;
        } else if (symbol_size == 1) {
            bytes += byte;
        } else {
            return false;
        }
    }
    if (symbol_size != 1) return true;
    // A code page may put other characters at these bytes, or these characters at others.
    std::wstring shown;
    // Decodes each of the 256 byte values alone. A byte of the literal has to show as its own
    // character, and no other byte may show as a character of the literal; otherwise a byte search
    // could miss rows or find wrong ones.
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<char>(value);
        shown.clear();
        decoder_->decode(&byte, 1, shown);
        const bool literal_byte = literal.find(static_cast<wchar_t>(value)) != std::wstring::npos;
        if (literal_byte && shown != std::wstring(1, static_cast<wchar_t>(value))) return false;
        if (!literal_byte && shown.size() == 1 && literal.find(shown[0]) != std::wstring::npos)
            return false;
    }
    return true;
}

void wyn_viewer_text_render::for_each_cell_with(std::int32_t column, const std::wstring& literal,
                                                const std::atomic<bool>& stop,
                                                const cell_visitor& visit) const
{
    const wyn_row_index* index = index_.load(std::memory_order_acquire);
    std::string needle;
    // The byte search needs the complete set of rows and a literal with one certain byte form. In
    // any other case the base class does the work.
    if (column != 1 || !stream_ || !index || !is_enum_done() || index->rows() == 0 ||
        !encode_literal(literal, needle)) {
        wyn_viewer_render::for_each_cell_with(column, literal, stop, visit);
        return;
    }
    const std::uint64_t rows = index->rows();
    // Rounded up so that a last, partly filled group counts: 65 rows in groups of 64 would make 2.
    const std::uint64_t groups = (rows + wyn_row_index::c_rows_per_checkpoint - 1) /
                                 wyn_row_index::c_rows_per_checkpoint;
    const std::uint64_t length = stream_->get_length();
    row_scanner scanner(*stream_, pattern_, row_byte_limit(), false);
    // The next row not yet visited, and where it starts.
    std::uint64_t row = 0;
    // Row 0 was recorded behind the byte order mark, so the search starts behind it as well.
    std::uint64_t row_start = index->checkpoint(0);
    // Large windows read past the cache; consecutive windows overlap by the literal's length
    // less one byte, so that no place is missed at a window's end.
    constexpr std::size_t c_window = 4 << 20;
    std::string window;
    std::uint64_t window_start = 0;
    std::uint64_t from = row_start;
    std::wstring text;
    while (from < length && row < rows && !stop.load(std::memory_order_relaxed)) {
        if (window.empty() || from < window_start ||
            from + needle.size() > window_start + window.size()) {
            // A block shorter than the literal cannot hold it, so the search ends there just as on
            // a failed read.
            if (!stream_->read_block(from, c_window, window) || window.size() < needle.size())
                return;
            window_start = from;
        }
        const char* base = window.data() + (from - window_start);
        const std::size_t left = window.size() - static_cast<std::size_t>(from - window_start);
        const auto* found =
            static_cast<const char*>(::memmem(base, left, needle.data(), needle.size()));
        if (!found) {
            if (window_start + window.size() >= length) return;
            // With a 4-byte literal the next search starts 3 bytes before the window's end, where
            // a match cut off by that end would begin.
            from = window_start + window.size() - needle.size() + 1;
            continue;
        }
        const std::uint64_t at = from + static_cast<std::uint64_t>(found - base);
        // The row that holds `at`: from its checkpoint, or on from the last row visited.
        std::uint64_t first = 0;
        std::uint64_t last = groups;
        // Halves the groups until `first` is the last one whose checkpoint is not past `at`;
        // `last` stays either past it or at the group count.
        while (last - first > 1) {
            const std::uint64_t middle = first + (last - first) / 2;
            if (index->checkpoint(middle * wyn_row_index::c_rows_per_checkpoint) <= at)
                first = middle;
            else
                last = middle;
        }
        // Jumps forward only. When the hit lies in the group already being walked, the scan goes
        // on from the row after the last visited one.
        if (first * wyn_row_index::c_rows_per_checkpoint > row) {
            row = first * wyn_row_index::c_rows_per_checkpoint;
            row_start = index->checkpoint(row);
        }
        std::uint64_t end = 0;
        std::uint64_t next = 0;
        for (;;) {
            if (!scanner.next(row_start, end, next)) return;
            // A hit inside a row's line break still belongs to that row, and the last row takes
            // whatever remains.
            if (at < next || row + 1 >= rows) break;
            ++row;
            row_start = next;
        }
        text.clear();
        // The row is a candidate: in encodings with wider symbols the bytes can also match out of
        // step with the characters, so the visitor gets the whole text.
        decoder_->decode(scanner.at_pointer(row_start), end - row_start, text);
        if (!visit(static_cast<std::int64_t>(row), text)) return;
        ++row;
        row_start = next;
        // Continues behind the row, so several hits in one row lead to one visit; `at + 1`
        // guarantees progress in any case.
        from = std::max(next, at + 1);
    }
}

bool wyn_viewer_text_render::do_enum(const std::atomic<bool>& stop)
{
    // Old results are withdrawn before anything can fail, so after a false return the row count is
    // 0.
    line_number_width_ = 0;
    text_width_ = 0;
    index_.store(nullptr, std::memory_order_release);
    if (!stream_ || !decoder_) return false;
    std::vector<unsigned char> pattern;
    if (!decoder_->get_line_break_symbols(pattern) || pattern.empty()) return false;
    // Readers of an earlier enumeration's rows may be using the pattern: it is written once.
    if (pattern_.empty()) pattern_ = std::move(pattern);
    const std::uint64_t length = stream_->get_length();
    // Empty data is a success without an index: no rows and no line number width.
    if (length == 0) return true;

    indexes_.push_back(std::make_unique<wyn_row_index>(length + 1));
    wyn_row_index* index = indexes_.back().get();
    index_.store(index, std::memory_order_release);
    const std::uint64_t limit = row_byte_limit();
    row_scanner scanner(*stream_, pattern_, limit, true);
    // In these encodings a row without tabs shows no more characters than it has smallest
    // characters' worth of bytes: such a row that is not longer than the widest so far need
    // not be measured, and runs of such rows are passed over whole.
    const auto type = decoder_->get_decoder_type();
    const bool bounded = type == encoding_ascii || type == encoding_utf8 ||
                         type == encoding_utf16_be || type == encoding_utf16_le ||
                         type == encoding_utf32_be || type == encoding_utf32_le;
    const std::uint64_t symbol_size = decoder_->get_min_symbol_size();
    std::uint64_t widest = 0;
    std::uint64_t widest_bytes = 0;
    std::uint64_t start = decoder_->bom_length();
    std::uint64_t rows = 0;
    constexpr std::uint64_t c_hook_rows = 0x10000;
    std::uint64_t next_hook = c_hook_rows;
    while (start < length && !stop.load(std::memory_order_relaxed)) {
        if (bounded && widest_bytes) {
            // widest_bytes can exceed the row limit, since tabs widen a row: one measured at 400
            // columns in UTF-8 would give 400 bytes against a limit of 320, hence the minimum.
            // `rows` is advanced by the call and published afterwards.
            start = scanner.pass_short_rows(start, std::min(widest_bytes, limit), rows, *index);
            index->publish(rows);
        }
        std::uint64_t end = 0;
        std::uint64_t next = 0;
        if (!scanner.next(start, end, next)) break;
        // The row is recorded before the count that includes it is published, so a reader never
        // looks up a row without its start.
        index->add_row(rows, start);
        const char* row = scanner.at_pointer(start);
        const std::uint64_t bytes = end - start;
        // With a widest row of 80 in UTF-16, widest_bytes is 160; a row of 150 bytes without a tab
        // shows at most 75 characters and is skipped. Unbounded encodings have every row reaching
        // this point measured.
        if (!bounded || bytes > widest_bytes || std::memchr(row, '\t', bytes)) {
            const auto width = decoder_->measure(row, bytes);
            if (width > widest) {
                widest = width;
                widest_bytes = width * symbol_size;
                text_width_.store(static_cast<std::int32_t>(width));
            }
        }
        index->publish(++rows);
        if (rows >= next_hook) {
            // pass_short_rows may leap over several multiples at once, so the next mark is
            // computed from the count: 200000 rows give 262144.
            next_hook = (rows / c_hook_rows + 1) * c_hook_rows;
            if (enum_hook_) enum_hook_(rows);
        }
        start = next;
    }
    // A stopped run comes here too and gets the width for the rows it reached.
    line_number_width_ = line_number_width(rows);
    return true;
}

std::uint64_t wyn_viewer_text_render::index_memory_size() const
{
    // Covers the current index alone, not the replaced ones still kept in indexes_.
    const wyn_row_index* index = index_.load(std::memory_order_acquire);
    return index ? index->memory_size() : 0;
}

}  // namespace wyn::viewer

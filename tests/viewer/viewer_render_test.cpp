// The text and hex renderings: rows and their cuts, cells, widths, the automatic choice and
// the row index against a naive scan.
#include <random>

#include "support/viewer_fixture.h"
#include "viewer/core/wyn_viewer_hex_render.h"
#include "viewer/core/wyn_viewer_stream.h"
#include "viewer/core/wyn_viewer_text_render.h"

namespace {

using namespace wyn::viewer;

// Checks the text and hex renderings against rows, cells and widths worked out by hand or by a
// plain scan. Most tests write bytes to a scratch file, open it with chosen options and query the
// rendering the fixture returns. Column 0 holds line numbers or offsets, column 1 the text or hex
// bytes, and column 2 the characters of the hex view. The index tests compare row bounds with
// naive_rows on generated data. The last tests drive the enumeration directly: start it, wait
// until it is ready, cancel it, then read what the callback recorded.
class viewer_render : public jup_test::viewer_test {
protected:
    // Successive calls within a test overwrite the same file, so finish reading one rendering
    // before calling this again for the next.
    std::shared_ptr<wyn_viewer_render> open_bytes(const std::string& bytes,
                                                  const wyn_render_options& options)
    {
        jup_test::write_file(path("file"), bytes);
        return open(path("file"), options);
    }
    // The nested hex options are edited in a copy and must be set back, or the width would not
    // reach the returned options.
    static wyn_render_options hex(wyn_hex_width_t width = hex_width_16)
    {
        wyn_render_options options;
        options.set_render_type(render_type_hex);
        auto hex_options = options.hex_options();
        hex_options.set_hex_width(width);
        options.set_hex_options(hex_options);
        return options;
    }
};

// Puts a zero byte after each character, which gives valid UTF-16 LE for ASCII input only. No byte
// order mark is added; the caller prepends it.
std::string utf16le(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// A row ends at a line break or after 320 characters. A break standing right after a full row
// belongs to that row, so 320 letters and LF give one row and no empty one, while 600 letters
// split into 320 and 280. A final break opens no further row, but a leading or doubled one yields
// an empty row.
TEST_F(viewer_render, text_rows)
{
    struct rows_case {
        const char* name;
        std::string bytes;
        std::vector<std::wstring> rows;
        std::int32_t text_width;
    };
    const std::wstring a320(320, L'a');
    const std::wstring a280(280, L'a');
    // In UTF-8 the 320 limit counts bytes: 319 letters and C3 fill the first row, A9 starts the
    // next, and each half of the split character shows as a dot. In the CRLF vote case three CRLF
    // outweigh one LF, so that LF stays inside its row as a space. A tab takes four columns, which
    // makes "a\tb" 1 + 4 + 1 = 6 wide.
    const rows_case cases[] = {
        {"600 letters in UTF-8", std::string(600, 'a'), {a320, a280}, 320},
        {"600 letters in UTF-16 LE",
         "\xFF\xFE" + utf16le(std::string(600, 'a')),
         {a320, a280},
         320},
        {"320 letters and LF", std::string(320, 'a') + "\n", {a320}, 320},
        {"320 letters and CRLF cut at the break",
         std::string(320, 'a') + "\r\n" + std::string(320, 'a') + "\r\nb\r\n",
         {a320, a320, L"b"},
         320},
        {"abc LF def", "abc\ndef", {L"abc", L"def"}, 3},
        {"abc LF", "abc\n", {L"abc"}, 3},
        {"LF abc", "\nabc", {L"", L"abc"}, 3},
        {"two breaks", "a\n\nb\n", {L"a", L"", L"b"}, 1},
        {"tab counts four", "a\tb\n", {L"a    b"}, 6},
        {"CRLF vote keeps lone LF", "a\r\nb\nc\r\nd\r\n", {L"a", L"b c", L"d"}, 3},
        {"BOM only", "\xEF\xBB\xBF", {}, 0},
        {"UTF-8 cut inside a sequence",
         std::string(319, 'a') + "\xC3\xA9" + "b\n",
         {std::wstring(319, L'a') + L".", L".b"},
         320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto render = open_bytes(c.bytes, text_options());
        ASSERT_TRUE(render);
        EXPECT_EQ(cells(*render), c.rows);
        EXPECT_EQ(render->get_column_max_width(1), c.text_width);
    }
}

// Rows no wider than the widest so far are passed over in runs: one wider row among them
// still sets the width, wherever it lies in a run of 64 bytes.
TEST_F(viewer_render, a_single_wider_row_sets_the_width)
{
    struct wider_case {
        const char* name;
        std::string row;
        std::int32_t width;
    };
    // "ab\tc" has four bytes, just like the surrounding "abcd" rows, yet is 3 + 4 = 7 columns
    // wide. A scan that compared byte lengths alone would miss it.
    const wider_case cases[] = {
        {"one letter more", "abcde", 5},
        {"a tab", "ab\tc", 7},
        {"twice as long", "abcdefgh", 8},
    };
    for (const auto& c : cases) {
        // The filler rows are five bytes long, so each shift moves the wide row five bytes on.
        // Modulo 64 it starts at 16, 21 and so on up to 61, then at 2, 7 and 12: thirteen
        // different places spread over the run.
        for (int shift = 0; shift < 13; ++shift) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(2000 + shift) + " rows");
            std::string bytes;
            for (int row = 0; row < 2000 + shift; ++row) bytes += "abcd\n";
            bytes += c.row + "\n";
            for (int row = 0; row < 2000; ++row) bytes += "abcd\n";
            auto render = open_bytes(bytes, text_options());
            ASSERT_TRUE(render);
            // 2000 + shift rows come before the wide one and 2000 after it, hence 4001 + shift.
            EXPECT_EQ(render->get_row_count(), 4001 + shift);
            EXPECT_EQ(render->get_column_max_width(1), c.width);
        }
    }
}

// CRLF wins the vote by two to one, so the lone LF is content. The ASCII decoder shows it as a
// dot, where the automatic choice in text_rows shows a space.
TEST_F(viewer_render, ascii_decoder_shows_lone_lf_as_dot)
{
    auto render = open_bytes("a\r\nb\nc\r\n", text_options(encoding_ascii));
    EXPECT_EQ(cells(*render), (std::vector<std::wstring>{L"a", L"b.c"}));
}

TEST_F(viewer_render, line_number_column)
{
    struct width_case {
        const char* name;
        std::string bytes;
        std::int32_t width;
    };
    std::string rows9999;
    for (int i = 0; i < 9999; ++i) rows9999 += "x\n";
    std::string rows10;
    for (int i = 0; i < 10; ++i) rows10 += "x\n";
    // An empty file has no line number column width at all, while a file holding only a mark has
    // no rows either but still gets 4. Ten rows also get 4, and the four digits of 9999 need 5.
    const width_case cases[] = {
        {"empty", "", 0},
        {"BOM only", "\xEF\xBB\xBF", 4},
        {"10 rows", rows10, 4},
        {"9999 rows", rows9999, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto render = open_bytes(c.bytes, text_options());
        ASSERT_TRUE(render);
        EXPECT_EQ(render->get_column_max_width(0), c.width);
    }
    auto render = open_bytes(rows10, text_options());
    std::wstring text;
    // Rows count from 0 and their labels from 1, so row 9 reads "10". Row 10 is the first one past
    // the end and is refused in both columns, as is a column index of 2.
    EXPECT_TRUE(render->get_text(9, 0, text));
    EXPECT_EQ(text, L"10");
    EXPECT_FALSE(render->get_text(10, 0, text));
    EXPECT_FALSE(render->get_text(10, 1, text));
    EXPECT_FALSE(render->get_text(0, 2, text));
    EXPECT_EQ(render->get_column_count(), 2);
    EXPECT_EQ(render->get_frozen_column_count(), 1);

    auto options = text_options();
    // This is a copy; without set_text_options below, the hidden line numbers would never reach
    // the rendering.
    auto text_opts = options.text_options();
    text_opts.set_show_line_numbers(false);
    options.set_text_options(text_opts);
    render = open_bytes(rows10, options);
    // Hiding the line numbers takes away the width of column 0 and its frozen state, but the text
    // keeps its index 1. Callers need not renumber columns.
    EXPECT_EQ(render->get_column_max_width(0), 0);
    EXPECT_EQ(render->get_frozen_column_count(), 0);
    EXPECT_FALSE(render->is_column_visible(0));
    EXPECT_TRUE(render->is_column_visible(1));
}

TEST_F(viewer_render, hex_rows)
{
    std::string seventeen;
    // Bytes 0x41 to 0x50 fill one row of sixteen, and the seventeenth, another 'A', starts a
    // second row at offset 0x10.
    for (int i = 0; i < 17; ++i) seventeen.push_back(static_cast<char>(i == 16 ? 'A' : 0x41 + i));
    auto render = open_bytes(seventeen, hex());
    ASSERT_TRUE(render);
    EXPECT_EQ(render->get_row_count(), 2);
    EXPECT_EQ(cells(*render, 0), (std::vector<std::wstring>{L"00000000", L"00000010"}));
    // A full row has no space after its last byte, but a partial row keeps one, hence "41 " with
    // its trailing blank.
    EXPECT_EQ(cells(*render, 1), (std::vector<std::wstring>{
                                     L"41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50", L"41 "}));
    EXPECT_EQ(cells(*render, 2), (std::vector<std::wstring>{L"ABCDEFGHIJKLMNOP", L"A"}));

    struct width_case {
        wyn_hex_width_t width;
        std::int64_t rows;
        std::int32_t hex_width;
        std::int32_t chars;
    };
    // A hex row of n bytes is 3n - 1 wide: two digits a byte and a space between neighbours, so 8
    // bytes give 23. Seventeen bytes need 3, 2 or 1 rows, rounded up. The value 7 is no valid
    // width and falls back to 16 bytes a row.
    const width_case widths[] = {
        {hex_width_8, 3, 23, 8},
        {hex_width_16, 2, 47, 16},
        {hex_width_32, 1, 95, 32},
        {static_cast<wyn_hex_width_t>(7), 2, 47, 16},
    };
    for (const auto& w : widths) {
        SCOPED_TRACE(w.width);
        render = open_bytes(seventeen, hex(w.width));
        EXPECT_EQ(render->get_row_count(), w.rows);
        EXPECT_EQ(render->get_column_max_width(0), 8);
        EXPECT_EQ(render->get_column_max_width(1), w.hex_width);
        EXPECT_EQ(render->get_column_max_width(2), w.chars);
    }
    // The explicit length is needed because the first byte is zero and would end a plain C string.
    // Only 7E is printable here; 00, 7F and FF become dots.
    render = open_bytes(std::string("\x00\x7F\x7E\xFF", 4), hex(hex_width_8));
    EXPECT_EQ(cells(*render, 2), (std::vector<std::wstring>{L"..~."}));
    EXPECT_EQ(cells(*render, 1), (std::vector<std::wstring>{L"00 7f 7e ff "}));
    std::wstring text;
    // The offset is computed from the row number alone, with no check that the row exists:
    // 0x123456789 * 8 = 0x91a2b3c48. It also shows that offsets grow past eight digits instead of
    // being cut. The hex column needs real bytes, so it refuses row 1 of this one-row file.
    EXPECT_TRUE(render->get_text(0x123456789, 0, text));
    EXPECT_EQ(text, L"91a2b3c48");
    EXPECT_FALSE(render->get_text(1, 1, text));
}

TEST_F(viewer_render, automatic_choice)
{
    struct choice_case {
        const char* name;
        std::string bytes;
        wyn_render_type_t type;
    };
    // An empty file falls to hex because it gives no evidence of text, and zero bytes do too. A
    // file of nothing but tabs still counts as text.
    const choice_case cases[] = {
        {"empty", "", render_type_hex},
        // Euro signs of Windows-1252: text by its encoding, whatever the bytes' average.
        {"bytes 0x80", std::string(1024, '\x80'), render_type_text},
        {"ASCII text", "Some ordinary text.\nAnother line.\n", render_type_text},
        {"tabs", std::string(1024, '\t'), render_type_text},
        {"zeros", std::string(100, '\0'), render_type_hex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto render = open_bytes(c.bytes, {});
        ASSERT_TRUE(render);
        EXPECT_EQ(render->get_render_type(), c.type);
        // The options handed back name the type that was picked, so a caller can tell what the
        // automatic choice came to.
        EXPECT_EQ(render->get_render_options().render_type(), c.type);
    }
    // An explicit request for text is honoured even for an empty file, which then simply has no
    // rows.
    auto render = open_bytes("", text_options());
    EXPECT_EQ(render->get_row_count(), 0);
}

TEST_F(viewer_render, effective_options_are_concrete)
{
    auto options = text_options(encoding_iso_latin1);
    // The bytes carry a UTF-8 mark, but the caller asks for Latin-1, where the single byte E9 is
    // é. The explicit encoding must win over the mark, while the line break is still detected.
    auto render = open_bytes(
        "\xEF\xBB\xBF"
        "caf\xE9\r\n",
        options);
    ASSERT_TRUE(render);
    EXPECT_EQ(render->get_render_options().text_options().decoder_type(), encoding_iso_latin1);
    EXPECT_EQ(render->get_render_options().text_options().line_break(), line_break_crlf);
    // The mark found by the detection is skipped under the chosen encoding too.
    EXPECT_EQ(cells(*render), (std::vector<std::wstring>{L"caf\u00E9"}));

    // With the encoding left open, the options must report what the detection settled on rather
    // than the automatic setting.
    render = open_bytes("a\nb\n", text_options());
    EXPECT_EQ(render->get_render_options().text_options().decoder_type(), encoding_utf8);
    EXPECT_EQ(render->get_render_options().text_options().line_break(), line_break_lf);
}

// Rows by the rules, one byte at a time, for comparison with the index.
std::vector<std::pair<std::uint64_t, std::uint64_t>> naive_rows(const std::string& data,
                                                                const std::string& pattern,
                                                                std::uint64_t limit)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> rows;
    // start is the first byte of the current row and at the byte under test. Both are byte offsets
    // into data, and the two move together whenever a row closes.
    std::uint64_t start = 0;
    std::uint64_t at = 0;
    const std::uint64_t size = data.size();
    while (at < size) {
        std::uint64_t end = 0;
        bool by_break = false;
        // The length limit is tested before the break, so a row of exactly limit bytes closes here
        // even when a break follows. That break is dealt with after the row is stored.
        if (at > start && at - start >= limit) {
            end = at;
        } else if (at + pattern.size() <= size && data.compare(at, pattern.size(), pattern) == 0) {
            end = at;
            by_break = true;
        } else if (at + 1 == size) {
            // The last byte of the data belongs to the row, so end is size and not at. A break
            // that ends the data never gets here: it moves at to size and the loop stops without
            // an extra empty row.
            end = size;
        } else {
            ++at;
            continue;
        }
        // The stored length leaves out the line break.
        rows.emplace_back(start, end - start);
        if (end == size) break;
        // After a cut by length, a break right at the cut is swallowed with the row. With a limit
        // of 320 and CRLF, 320 letters and a break let the next row start at 322; with a 321st
        // letter instead, it starts at 320.
        if (!by_break &&
            !(end + pattern.size() <= size && data.compare(end, pattern.size(), pattern) == 0)) {
            start = at = end;
        } else {
            start = at = end + pattern.size();
        }
    }
    return rows;
}

TEST_F(viewer_render, row_lookup_equals_a_naive_scan)
{
    // The fixed seed makes a failure repeatable, and taking remainders instead of using a library
    // distribution keeps the data the same across standard libraries.
    std::mt19937 random(20240611);
    std::string data;
    while (data.size() < 3u << 20) {
        // The picks add about three CRLF for each lone LF, so CRLF wins the vote and the LF stays
        // in the rows as content. Runs of up to 899 letters force cuts by length.
        switch (random() % 6) {
            case 0:
                data += std::string(random() % 900, 'x');
                break;
            case 1:
                data += "\r\n";
                break;
            case 2:
                data += "\r\n\r\n";
                break;
            case 3:
                data += "\n";
                break;
            default:
                data += "row " + std::to_string(random());
        }
    }
    data += "\r\n";
    auto render = open_bytes(data, text_options());
    ASSERT_TRUE(render);
    // The naive scan is given CRLF as its pattern, so a different detected break would make the
    // comparison below meaningless.
    ASSERT_EQ(render->get_render_options().text_options().line_break(), line_break_crlf);
    const auto expected = naive_rows(data, "\r\n", 320);
    ASSERT_EQ(render->get_row_count(), static_cast<std::int64_t>(expected.size()));
    // Row bounds are offered by the text rendering only. The reference cast throws if another type
    // was created.
    auto& text = dynamic_cast<wyn_viewer_text_render&>(*render);
    // Random order makes each lookup find its row by itself instead of going on from the one
    // before.
    for (int i = 0; i < 10000; ++i) {
        const std::uint64_t row = random() % expected.size();
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        ASSERT_TRUE(text.get_row_bounds(static_cast<std::int64_t>(row), offset, length)) << row;
        ASSERT_EQ(std::make_pair(offset, length), expected[row]) << row;
    }
    // The sequential walk agrees as well.
    std::int64_t seen = 0;
    render->for_each_cell(0, 1, [&](std::int64_t row, const std::wstring& cell) {
        EXPECT_EQ(row, seen);
        // The data is ASCII without tabs, so a cell has as many characters as its row has bytes; a
        // lone LF counts as one too.
        EXPECT_EQ(cell.size(), expected[row].second);
        ++seen;
        return true;
    });
    EXPECT_EQ(seen, render->get_row_count());
}

// The enumeration passes over runs of short rows 64 bytes at a time and takes other rows one
// by one: both must find the rows of the naive scan, in every character width and line break,
// across the windows of a sequential read.
TEST_F(viewer_render, enumeration_equals_a_naive_scan_in_every_width)
{
    struct scan_case {
        const char* name;
        const char* bom;
        // The length is kept separately because the UTF-32 BE mark begins with zero bytes, which
        // would end a C string.
        std::size_t bom_length;
        unsigned symbol_size;
        bool big_endian;
        std::string line_break;
        std::string stray;
        wyn_line_break_t expected;
    };
    const scan_case cases[] = {
        {"UTF-8 LF", "", 0, 1, false, "\n", "\r", line_break_lf},
        {"UTF-8 CR", "", 0, 1, false, "\r", "\n", line_break_cr},
        {"UTF-16 LE CRLF", "\xFF\xFE", 2, 2, false, "\r\n", "\r", line_break_crlf},
        {"UTF-16 BE LF", "\xFE\xFF", 2, 2, true, "\n", "\r", line_break_lf},
        {"UTF-32 BE CRLF", "\x00\x00\xFE\xFF", 4, 4, true, "\r\n", "\n", line_break_crlf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pads each ASCII character with zero bytes to the symbol size, before it in big endian
        // and after it in little endian.
        const auto encode = [&](const std::string& text) {
            std::string out;
            for (const char ch : text) {
                if (c.big_endian) out.append(c.symbol_size - 1, '\0');
                out += ch;
                if (!c.big_endian) out.append(c.symbol_size - 1, '\0');
            }
            return out;
        };
        // Short rows that grow first, then long rows, tabs and stray line-break characters.
        std::mt19937 random(20240612);
        std::string text;
        // Squares gain digits slowly, so the widest row so far keeps being exceeded and the quick
        // pass over short rows must hand over again and again.
        for (int row = 0; text.size() < 20000; ++row)
            text += std::to_string(row * row) + c.line_break;
        // The limit applies to encoded bytes: 2.5 MiB are 2,621,440 characters in UTF-8 but only
        // 655,360 in UTF-32.
        while (text.size() * c.symbol_size < (5u << 20) / 2) {
            switch (random() % 8) {
                case 0:
                    text += std::string(random() % 900, 'x');
                    break;
                case 1:
                    text += c.line_break + c.line_break;
                    break;
                case 2:
                    text += "a\tb";
                    break;
                case 3:
                    // Strays come up in about one pick of 64, so they test that the other break
                    // character stays content without swinging the vote.
                    if (random() % 8 == 0) text += c.stray;
                    break;
                default:
                    text += std::to_string(random() % 100000) + c.line_break;
            }
        }
        const std::string data = encode(text);
        auto render = open_bytes(std::string(c.bom, c.bom_length) + data, text_options());
        ASSERT_TRUE(render);
        ASSERT_EQ(render->get_render_options().text_options().line_break(), c.expected);
        // The limit is 320 characters, so in bytes it is 320, 640 or 1280. Stepping by single
        // bytes cannot match a break out of step, since the text is ASCII without zero characters.
        const auto expected = naive_rows(data, encode(c.line_break), 320 * c.symbol_size);
        ASSERT_EQ(render->get_row_count(), static_cast<std::int64_t>(expected.size()));
        std::uint64_t widest = 0;
        const std::string tab = encode("\t");
        for (const auto& [offset, length] : expected) {
            std::uint64_t width = length / c.symbol_size;
            // Steps by whole characters. A tab is already counted once in the length, so three
            // more make its four columns.
            for (std::uint64_t at = offset; at < offset + length; at += c.symbol_size)
                if (data.compare(at, c.symbol_size, tab) == 0) width += 3;
            widest = std::max(widest, width);
        }
        EXPECT_EQ(render->get_column_max_width(1), static_cast<std::int32_t>(widest));
        auto& rows = dynamic_cast<wyn_viewer_text_render&>(*render);
        const auto check = [&](std::uint64_t row) {
            std::uint64_t offset = 0;
            std::uint64_t length = 0;
            ASSERT_TRUE(rows.get_row_bounds(static_cast<std::int64_t>(row), offset, length));
            // The rendering counts offsets from the start of the file, mark included, while the
            // naive scan saw the data without it.
            EXPECT_EQ(std::make_pair(offset - c.bom_length, length), expected[row]) << row;
        };
        // Every 64th row is looked up in order, and the random picks then reach rows in between.
        for (std::uint64_t row = 0; row < expected.size(); row += 64) check(row);
        for (int i = 0; i < 2000; ++i) check(random() % expected.size());
        // A failed ASSERT inside the lambda leaves only the lambda, so the test has to stop here
        // itself before going on to the next encoding.
        if (HasFailure()) return;
    }
}

TEST_F(viewer_render, ten_mib_of_line_feeds_index_in_a_few_mib)
{
    sh("head -c 10485760 /dev/zero | tr '\\0' '\\n' > feeds");
    auto render = open(path("feeds"), text_options());
    ASSERT_TRUE(render);
    EXPECT_EQ(render->get_row_count(), 10485760);
    const auto& text = dynamic_cast<const wyn_viewer_text_render&>(*render);
    // 4 MiB for 10,485,760 rows is 0.4 byte a row, so an index that stored an offset for each row
    // could not pass.
    EXPECT_LT(text.index_memory_size(), 4u << 20);
    // Filled beforehand so that an empty result proves get_text cleared it.
    std::wstring cell = L"x";
    EXPECT_TRUE(render->get_text(10485759, 1, cell));
    EXPECT_TRUE(cell.empty());
}

TEST_F(viewer_render, enumeration_reports_its_end_on_its_thread)
{
    // Written on the enumeration's thread and read by the test without a lock. The results may be
    // read only once the enumeration has been waited for and cancelled.
    struct recorder : render_enum_callback {
        void on_render_enum_done(const bool& result) override
        {
            results.push_back(result);
            thread = std::this_thread::get_id();
        }
        std::vector<bool> results;
        std::thread::id thread;
    };
    struct enum_case {
        const char* name;
        wyn_render_options options;
        bool result;
    };
    const enum_case cases[] = {
        {"text", text_options(), true},
        {"hex", hex(), true},
    };
    jup_test::write_file(path("file"), "abc\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wyn_viewer_data_source source;
        ASSERT_TRUE(source.construct_render(path("file"), c.options));
        // Constructing the rendering does not scan the file; it becomes ready only after
        // start_render_enum.
        EXPECT_FALSE(source.is_render_ready());
        recorder done;
        ASSERT_TRUE(source.start_render_enum(&done));
        wait_ready(*source.render());
        // done is destroyed before source, so the enumeration must be finished with the callback
        // before this scope ends.
        source.cancel_render_enum();
        EXPECT_TRUE(source.is_render_ready());
        EXPECT_EQ(done.results, std::vector<bool>{c.result});
        EXPECT_NE(done.thread, std::this_thread::get_id());
    }
    // A text rendering without a decoder ends with false and no rows.
    auto render = viewer().render_man().create_render(render_type_text);
    auto stream = std::make_shared<wyn_viewer_stream>();
    stream->set_file_name(path("file"));
    ASSERT_TRUE(stream->open());
    render->set_stream(stream);
    recorder done;
    ASSERT_TRUE(render->start_enum(&done));
    wait_ready(*render);
    render->cancel_enum();
    EXPECT_EQ(done.results, std::vector<bool>{false});
    EXPECT_EQ(render->get_row_count(), 0);
    // The automatic type is a request to choose and not a rendering, so nothing can be created for
    // it.
    EXPECT_FALSE(viewer().render_man().create_render(render_type_auto));
    EXPECT_TRUE(wyn_viewer_data_source().start_render_enum(nullptr)) << "nothing to start";
}

TEST_F(viewer_render, rows_are_published_while_the_scan_runs)
{
    // Line n holds the number n, so the last of the first k rows must read k. Any partial count
    // can be checked this way without knowing how far the scan has come.
    sh("seq 1 3000000 > numbers");
    auto source = std::make_shared<wyn_viewer_data_source>();
    ASSERT_TRUE(source->construct_render(path("numbers"), text_options()));
    auto render = source->render();
    ASSERT_TRUE(render->start_enum(nullptr));
    // Whatever the moment, every counted row reads whole.
    std::wstring text;
    for (int i = 0; i < 200 && !render->is_enum_done(); ++i) {
        const auto rows = render->get_row_count();
        // Before the first rows are published there is no last row to read.
        if (rows == 0) continue;
        ASSERT_TRUE(render->get_text(rows - 1, 1, text));
        EXPECT_EQ(text, std::to_wstring(rows));
    }
    wait_ready(*render);
    EXPECT_EQ(render->get_row_count(), 3000000);
    // A cancelled enumeration leaves a consistent partial index.
    ASSERT_TRUE(render->start_enum(nullptr));
    // The cancel may land before any row or after many, so the test fixes no count and checks only
    // that the last counted row reads correctly.
    render->cancel_enum();
    const auto rows = render->get_row_count();
    if (rows) {
        ASSERT_TRUE(render->get_text(rows - 1, 1, text));
        EXPECT_EQ(text, std::to_wstring(rows));
    }
}

}  // namespace

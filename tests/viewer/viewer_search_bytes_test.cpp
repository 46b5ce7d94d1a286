// The viewer's search looks for the bytes of the searched text's digits and signs in the
// file's own encoding and decodes only the rows where they stand: the hits must be those of
// decoding every row, in every encoding, across the row cut, the stand-in for bad bytes and
// the ends of the windows that are read.
#include "support/viewer_fixture.h"
#include "viewer/core/wyn_viewer_search.h"

namespace {

using namespace wyn::viewer;
using hits_t = std::vector<std::pair<std::int64_t, std::int32_t>>;

class viewer_search_bytes : public jup_test::viewer_test {
protected:
    hits_t find(const std::string& bytes, wyn_encoding_type_t encoding, const std::wstring& needle)
    {
        jup_test::write_file(path("file"), bytes);
        auto render = open(path("file"), text_options(encoding));
        EXPECT_TRUE(render);
        if (!render) return {};
        wyn_viewer_search_engine engine;
        EXPECT_TRUE(engine.start_search(render, 1, needle, nullptr));
        for (int i = 0; i < 60000 && !engine.is_search_ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(engine.is_search_ready());
        hits_t hits;
        for (auto hit = engine.result_begin(); hit != engine.result_end(); ++hit)
            hits.emplace_back(hit->row, hit->offset);
        return hits;
    }
};

// Each character as a UTF-16 or UTF-32 unit of the given byte order.
std::string wide(const std::u32string& text, unsigned size, bool little)
{
    std::string out;
    for (const char32_t c : text)
        for (unsigned i = 0; i < size; ++i) {
            const unsigned shift = 8 * (little ? i : size - 1 - i);
            out += static_cast<char>((c >> shift) & 0xFF);
        }
    return out;
}

TEST_F(viewer_search_bytes, hits_are_those_of_the_decoded_rows)
{
    struct search_case {
        const char* name;
        std::string file;
        wyn_encoding_type_t encoding;
        std::wstring needle;
        hits_t hits;
    };
    std::string cut_row(319, 'x');
    cut_row += "12\n";
    std::string numbered;
    for (int row = 0; row < 200; ++row) numbered += "r" + std::to_string(row) + "\n";
    hits_t r15{{15, 0}};
    for (int row = 150; row < 160; ++row) r15.emplace_back(row, 0);
    const search_case cases[] = {
        {"several in a row", "a1-2b\nxx1-2 1-2\n", encoding_utf8, L"1-2", {{0, 1}, {1, 2}, {1, 6}}},
        {"letters around digits, case ignored", "Abc-7 abC-7\n", encoding_utf8, L"aBC-7",
         {{0, 0}, {0, 6}}},
        {"last row without a line break", "7\n77\n\n7", encoding_utf8, L"7",
         {{0, 0}, {1, 0}, {1, 1}, {3, 0}}},
        {"rows past their checkpoints", numbered, encoding_utf8, L"R15", r15},
        {"the last of many rows", numbered, encoding_utf8, L"199", {{199, 1}}},
        {"cut at 320 characters: no hit across the cut", cut_row, encoding_utf8, L"12", {}},
        {"cut at 320 characters: each part found", cut_row, encoding_utf8, L"2", {{1, 0}}},
        {"a bad byte shown as the stand-in", std::string("1\x01" "2 1.2\n"), encoding_utf8,
         L"1.2", {{0, 0}, {0, 4}}},
        {"UTF-16 LE", wide(U"ab12\n12\n", 2, true), encoding_utf16_le, L"12", {{0, 2}, {1, 0}}},
        {"UTF-16 BE", wide(U"ab12\n12\n", 2, false), encoding_utf16_be, L"B12", {{0, 1}}},
        {"UTF-16 bytes of the digits out of step", wide(U"\u3100\u3200\u4100\n", 2, true),
         encoding_utf16_le, L"12", {}},
        {"UTF-32 LE", wide(U"x9\n9", 4, true), encoding_utf32_le, L"9", {{0, 1}, {1, 0}}},
        {"UTF-32 BE", wide(U"x9\n9", 4, false), encoding_utf32_be, L"X9", {{0, 0}}},
        {"Windows-1251", "\xD1\xF7\xB8\xF2 42\n", encoding_windows_cyrillic, L"\u0442 42",
         {{0, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find(c.file, c.encoding, c.needle), c.hits);
    }
}

// A hit that spans the end of the first window read (4 MiB) is found once.
TEST_F(viewer_search_bytes, hit_across_the_end_of_a_window)
{
    std::string rows;
    while (rows.size() < (5u << 20)) rows += std::string(99, 'a') + "\n";
    const std::size_t at = (4u << 20) - 2;
    rows.replace(at, 5, "12345");
    rows.replace(at + 300, 5, "12345");
    EXPECT_EQ(find(rows, encoding_utf8, L"12345"),
              (hits_t{{static_cast<std::int64_t>(at / 100), static_cast<std::int32_t>(at % 100)},
                      {static_cast<std::int64_t>(at / 100) + 3,
                       static_cast<std::int32_t>(at % 100)}}));
}

}  // namespace

// Encoding and line-break detection, the decoders of every encoding of the menu, and what
// they show of bytes that are invalid in the encoding.
#include "support/viewer_fixture.h"
#include "viewer/core/wyn_encoding_detector.h"
#include "viewer/core/wyn_viewer_decoder.h"
#include "viewer/core/wyn_viewer_stream.h"
#include "wyn_unicode.h"

namespace {

using namespace wyn::viewer;

// Checks the way from raw bytes to shown text. detect() goes through a real file and stream, as
// the detector reads from a stream, while decode() hands bytes straight to a decoder made by the
// plug-in's decoder manager. Apart from the catalogue, the tests walk tables and trace the current
// row, so a failure names its case. The dots and spaces expected here are also what the search and
// the rows of the viewer rely on.
class viewer_decoder : public jup_test::viewer_test {
protected:
    wyn_encoding_detector detect(const std::string& bytes)
    {
        jup_test::write_file(path("sample"), bytes);
        auto stream = std::make_shared<wyn_viewer_stream>();
        stream->set_file_name(path("sample"));
        EXPECT_TRUE(stream->open());
        wyn_encoding_detector detector(stream);
        EXPECT_TRUE(detector.detect());
        return detector;
    }
    // Also holds measure() to the length of the decoded text, so the two must change together. It
    // counts shown characters, not bytes: a tab in UTF-8 becomes four spaces, so the three bytes
    // of "a, tab, b" must measure 6.
    std::wstring decode(wyn_encoding_type_t type, const std::string& bytes)
    {
        auto decoder = viewer().decoder_man().create_decoder(type, line_break_lf);
        std::wstring out;
        EXPECT_TRUE(decoder->decode(bytes.data(), bytes.size(), out));
        EXPECT_EQ(decoder->measure(bytes.data(), bytes.size()), out.size()) << bytes;
        return out;
    }
};

TEST_F(viewer_decoder, detection)
{
    struct detect_case {
        const char* name;
        std::string bytes;
        wyn_encoding_type_t encoding;
        std::uint32_t bom;
        wyn_line_break_t line_break;
    };
    // Strings with NUL bytes carry a length, or the literal would end at the first NUL. The first
    // case begins with FF FE, also the UTF-16 LE mark, and must be taken for the longer mark of
    // four bytes. Three CR against one LF give CR, as does text without a break. After 1024
    // letters, a control byte or an LF no longer changes the answer.
    const detect_case cases[] = {
        {"UTF-32 LE mark before UTF-16 LE", std::string("\xFF\xFE\0\0a\0\0\0", 8),
         encoding_utf32_le, 4, line_break_cr},
        {"UTF-32 BE mark", std::string("\0\0\xFE\xFF", 4), encoding_utf32_be, 4, line_break_cr},
        {"UTF-16 BE mark", "\xFE\xFF", encoding_utf16_be, 2, line_break_cr},
        {"UTF-16 LE mark", std::string("\xFF\xFE\x61\x00", 4), encoding_utf16_le, 2, line_break_cr},
        {"UTF-8 mark only", "\xEF\xBB\xBF", encoding_utf8, 3, line_break_cr},
        {"one byte FF", "\xFF", encoding_windows_latin1, 0, line_break_cr},
        {"7-bit LF", "one\ntwo\n", encoding_utf8, 0, line_break_lf},
        {"7-bit CRLF", "one\r\ntwo\r\n", encoding_utf8, 0, line_break_crlf},
        {"3 CR 1 LF", "a\rb\rc\rd\n", encoding_utf8, 0, line_break_cr},
        {"no line break", "abc", encoding_utf8, 0, line_break_cr},
        {"empty", "", encoding_utf8, 0, line_break_cr},
        {"control byte", "a\001b\n", encoding_ascii, 0, line_break_lf},
        {"control byte past the header", std::string(1024, 'a') + "\001", encoding_utf8, 0,
         line_break_cr},
        {"invalid UTF-8 nothing else explains", "a\xC0\n", encoding_utf8, 0, line_break_lf},
        {"Latin-1 text", "caf\xE9 cr\xE8me\n", encoding_windows_latin1, 0, line_break_lf},
        {"UTF-8 text", "Gr\xC3\xBC\xC3\x9Fe\r\n", encoding_utf8, 0, line_break_crlf},
        {"line break past 1024 bytes", std::string(1024, 'a') + "\n", encoding_utf8, 0,
         line_break_cr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto detector = detect(c.bytes);
        EXPECT_EQ(detector.encoding_type(), c.encoding);
        EXPECT_EQ(detector.bom_length(), c.bom);
        EXPECT_EQ(detector.line_break(), c.line_break);
    }
}

// iconv is the independent reference: the text goes out as UTF-8, iconv rewrites it in the
// charset, and the decoder must bring back the same characters.
TEST_F(viewer_decoder, every_encoding_of_the_menu_from_an_iconv_fixture)
{
    struct encoding_case {
        wyn_encoding_type_t type;
        const char* charset;
        std::wstring text;
    };
    // U+1F600 does not fit in 16 bits, so UTF-16 stores it as the pair D83D DE00, which the
    // decoder must join into one character. Each text may use only letters its charset has, or
    // iconv fails.
    const encoding_case cases[] = {
        {encoding_utf8, "UTF-8", L"Grüße, мир, 日本"},
        {encoding_utf16_be, "UTF-16BE", L"Grüße, мир, 日本 \U0001F600"},
        {encoding_utf16_le, "UTF-16LE", L"Grüße, мир, 日本 \U0001F600"},
        {encoding_utf32_be, "UTF-32BE", L"Grüße, мир, 日本 \U0001F600"},
        {encoding_utf32_le, "UTF-32LE", L"Grüße, мир, 日本 \U0001F600"},
        {encoding_iso_latin1, "LATIN1", L"Grüße à Noël"},
        {encoding_iso_latin2, "ISO-8859-2", L"Zażółć gęślą"},
        {encoding_windows_latin2, "CP1250", L"Příliš žluťoučký"},
        {encoding_windows_cyrillic, "CP1251", L"Съешь ещё этих"},
        {encoding_windows_latin1, "CP1252", L"Café – €5"},
        {encoding_windows_greek, "CP1253", L"Καλημέρα"},
        {encoding_windows_turkish, "CP1254", L"Işık ğüş"},
        {encoding_euc_japanese, "EUC-JP", L"日本語のテキスト"},
        {encoding_jis_japanese, "SHIFT_JIS", L"日本語のテキスト"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        jup_test::write_file(path("utf8"), wyn::unicode_to_wyn(c.text));
        // With the byte order in the charset name, iconv writes no mark, so the bytes begin with
        // the first letter.
        sh(std::string("iconv -f UTF-8 -t ") + c.charset + " utf8 > encoded");
        const std::string bytes = jup_test::read_file(path("encoded"));
        EXPECT_EQ(decode(c.type, bytes), c.text);
    }
    EXPECT_EQ(decode(encoding_ascii, "plain"), L"plain");
}

TEST_F(viewer_decoder, special_and_invalid_bytes)
{
    struct show_case {
        const char* name;
        wyn_encoding_type_t type;
        std::string bytes;
        std::wstring shown;
    };
    // In byte encodings a dot replaces one bad byte, so the cut sequence E6 97 gives two. The lone
    // surrogate D800 gives one dot for its two bytes. In the Shift JIS case only the lead byte 81
    // becomes a dot, and the 20 that cannot follow it stays a space. The b is written as 62
    // because a hex escape would take the letter as one more digit.
    const show_case cases[] = {
        {"tab in UTF-8", encoding_utf8, "a\tb", L"a    b"},
        {"tab in ASCII", encoding_ascii, "a\tb", L"a.b"},
        {"E9 in ASCII", encoding_ascii, "caf\xE9", L"caf."},
        {"E9 in Latin 1", encoding_iso_latin1, "caf\xE9", L"caf\u00E9"},
        {"Latin-1 read as UTF-8", encoding_utf8, "caf\xE9 ok", L"caf. ok"},
        {"CR and LF in UTF-8", encoding_utf8, "a\rb\nc", L"a b c"},
        {"control byte in UTF-8", encoding_utf8, "a\001b", L"a.b"},
        {"UTF-8 cut inside a sequence", encoding_utf8, "ab\xE6\x97", L"ab.."},
        {"UTF-8 sequence without its lead", encoding_utf8, "\x97\xA5z", L"..z"},
        {"overlong UTF-8", encoding_utf8, "\xC0\xAF", L".."},
        {"odd byte of UTF-16", encoding_utf16_le, std::string("a\0b", 3), L"a."},
        {"lone surrogate in UTF-16", encoding_utf16_le, std::string("\x00\xD8\x61\x00", 4), L".a"},
        {"undefined byte of CP1253", encoding_windows_greek, "a\xAA\x62", L"a.b"},
        {"invalid Shift JIS", encoding_jis_japanese, "a\x81\x20\x62", L"a. b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.type, c.bytes), c.shown);
    }
}

TEST_F(viewer_decoder, catalogue)
{
    auto& man = viewer().decoder_man();
    // The entry put in beforehand must be gone afterwards: the enumeration replaces the content.
    // If it appended, the size would be 16 and the front encoding_auto.
    std::vector<wyn_encoding_type_t> types{encoding_auto};
    ASSERT_TRUE(man.enum_decoder_types(types));
    ASSERT_EQ(types.size(), 15u);
    EXPECT_EQ(types.front(), encoding_ascii);
    EXPECT_EQ(types.back(), encoding_jis_japanese);
    EXPECT_EQ(man.get_decoder_name(encoding_jis_japanese), "JIS japanese");
    EXPECT_EQ(man.get_decoder_name(encoding_utf16_le), "UTF-16 LE");
    EXPECT_EQ(man.get_decoder_name(static_cast<wyn_encoding_type_t>(16)), "");
    EXPECT_EQ(man.get_line_break_name(line_break_none), "");
    EXPECT_EQ(man.get_line_break_name(line_break_crlf), "Windows (CRLF)");
    EXPECT_EQ(man.get_line_break_name(line_break_lf), "Unix(LF)");
    EXPECT_EQ(man.get_line_break_name(line_break_cr), "mac(CR)");
    // encoding_auto asks for detection and has no decoder, so it must be resolved to a real
    // encoding first. Callers must expect a null decoder for it and for unknown values.
    EXPECT_FALSE(man.create_decoder(encoding_auto, line_break_lf));
    EXPECT_FALSE(man.create_decoder(static_cast<wyn_encoding_type_t>(16), line_break_lf));
    EXPECT_FALSE(man.create_converter(encoding_ascii));
    EXPECT_TRUE(man.create_converter(encoding_euc_japanese));
    // The same pair that detection gives for an empty file.
    EXPECT_EQ(man.default_encoding(), encoding_utf8);
    EXPECT_EQ(man.default_line_break(), line_break_cr);
}

TEST_F(viewer_decoder, line_break_patterns)
{
    struct pattern_case {
        wyn_encoding_type_t type;
        wyn_line_break_t line_break;
        std::vector<unsigned char> bytes;
    };
    // The pattern follows the width and byte order of the encoding's code unit: CRLF in UTF-32 BE
    // is two units of four bytes, 00 00 00 0D and 00 00 00 0A.
    const pattern_case cases[] = {
        {encoding_utf16_le, line_break_lf, {0x0A, 0}},
        {encoding_utf16_be, line_break_cr, {0, 0x0D}},
        {encoding_utf32_be, line_break_crlf, {0, 0, 0, 0x0D, 0, 0, 0, 0x0A}},
        {encoding_utf32_le, line_break_lf, {0x0A, 0, 0, 0}},
        {encoding_windows_cyrillic, line_break_cr, {0x0D}},
        {encoding_ascii, line_break_crlf, {0x0D, 0x0A}},
        {encoding_utf8, line_break_none, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<unsigned char> bytes;
        const auto decoder = viewer().decoder_man().create_decoder(c.type, c.line_break);
        // The result tells whether there is a pattern at all: line_break_none gives false and
        // leaves the vector empty.
        EXPECT_EQ(decoder->get_line_break_symbols(bytes), !c.bytes.empty());
        EXPECT_EQ(bytes, c.bytes);
    }
}

}  // namespace

// Texts written in the encodings people keep them in, opened as the user opens them: the entry
// of the menu the viewer picks, and the rows it shows with their letters.
#include <algorithm>
#include <random>

#include "support/viewer_fixture.h"
#include "viewer/core/wyn_encoding_detector.h"
#include "viewer/core/wyn_encoding_guess.h"
#include "viewer/core/wyn_viewer_decoder.h"
#include "viewer/core/wyn_viewer_search.h"
#include "viewer/core/wyn_viewer_stream.h"
#include "wyn_unicode.h"

namespace {

using namespace wyn::viewer;

// Opens whole texts with automatic options and checks what the viewer settles on: text or hex, the
// encoding entry, and the letters shown. The samples are UTF-8 literals; open_in() lets iconv
// rewrite them in another charset, and a row of the opened render is compared with the original
// line. Other tests cover a charset without an entry, one stray byte in good UTF-8, and the UTF-8
// check alone. Samples in other languages than English begin with an ASCII line, so their own
// letters start in row 1.
const char* const c_russian =
    "Russian text follows.\n"
    "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
    "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр!\n"
    "Широкая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства.\n";
const char* const c_german =
    "German text follows.\n"
    "Falsches Üben von Xylophonmusik quält jeden größeren Zwerg.\n"
    "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich.\n"
    "Der Bär aß süße Äpfel, während die Straßenbahn fuhr.\n";
const char* const c_czech =
    "Czech text follows.\n"
    "Příliš žluťoučký kůň úpěl ďábelské ódy.\n"
    "Hleď, toť přízračný kůň v mátožné póze šíleně úpí.\n"
    "Zvlášť zákeřný učeň s ďolíčky běží podél zóny úlů.\n";
const char* const c_greek =
    "Greek text follows.\n"
    "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία.\n"
    "Τάχιστη αλώπηξ βαφής ψημένη γη, δρασκελίζει υπέρ νωθρού κυνός.\n"
    "Καλημέρα σε όλους τους φίλους μας από την Αθήνα.\n";
const char* const c_turkish =
    "Turkish text follows.\n"
    "Pijamalı hasta yağız şoföre çabucak güvendi.\n"
    "Saf ve dürüst bir öğrenci, çığlık atan köpeği gördü.\n"
    "İstanbul boğazında güzel bir gün geçirdik, şarkılar söyledik.\n";
const char* const c_japanese =
    "Japanese text follows.\n"
    "いろはにほへと　ちりぬるを　わかよたれそ　つねならむ。\n"
    "日本語のテキストを表示するテストです。\n"
    "東京は日本の首都であり、大きな都市です。\n";
const char* const c_english =
    "The quick brown fox jumps over the lazy dog.\n"
    "Pack my box with five dozen liquor jugs.\n"
    "How vexingly quick daft zebras jump!\n";

class viewer_encoding_detection : public jup_test::viewer_test {
protected:
    // `text` (UTF-8) written in `charset` by iconv, opened with automatic options.
    std::shared_ptr<wyn_viewer_render> open_in(const std::string& text, const char* charset)
    {
        // Each call writes over the same two files, so finish with one render before asking for
        // the next.
        jup_test::write_file(path("utf8"), text);
        sh(std::string("iconv -f UTF-8 -t ") + charset + " utf8 > encoded");
        return open(path("encoded"));
    }
};

TEST_F(viewer_encoding_detection, texts_in_the_encodings_of_the_menu_and_beyond)
{
    // More than 1024 bytes of plain ASCII come first, so the head says nothing about the charset
    // and the choice has to rest on the text after it.
    std::string ascii_head;
    for (int line = 1; ascii_head.size() < 1100; ++line)
        ascii_head += "Line " + std::to_string(line) + " of a plain head, as in HTML.\n";

    struct text_case {
        const char* name;
        std::string text;
        const char* charset;
        wyn_encoding_type_t entry;
    };
    // The expected entry need not bear the charset's name. ISO-8859-1 has control codes at 80 to
    // 9F where Windows-1252 has printed signs, and they agree on the letters, so the German text
    // expects the Windows entry. ISO-8859-9 and Windows-1254 are related in the same way.
    const text_case cases[] = {
        {"Russian in Windows-1251", c_russian, "CP1251", encoding_windows_cyrillic},
        {"German in Windows-1252", c_german, "CP1252", encoding_windows_latin1},
        {"German in ISO-8859-1", c_german, "ISO-8859-1", encoding_windows_latin1},
        {"Czech in ISO-8859-2", c_czech, "ISO-8859-2", encoding_iso_latin2},
        {"Greek in Windows-1253", c_greek, "CP1253", encoding_windows_greek},
        {"Turkish in Windows-1254", c_turkish, "CP1254", encoding_windows_turkish},
        {"Turkish in ISO-8859-9", c_turkish, "ISO-8859-9", encoding_windows_turkish},
        {"Japanese in Shift-JIS", c_japanese, "SHIFT_JIS", encoding_jis_japanese},
        {"Japanese in EUC-JP", c_japanese, "EUC-JP", encoding_euc_japanese},
        {"English in UTF-16 LE without a mark", c_english, "UTF-16LE", encoding_utf16_le},
        {"English in UTF-16 BE without a mark", c_english, "UTF-16BE", encoding_utf16_be},
        {"English in UTF-32 LE without a mark", c_english, "UTF-32LE", encoding_utf32_le},
        {"UTF-8 after a kilobyte of ASCII", ascii_head + c_german, "UTF-8", encoding_utf8},
        {"Windows-1251 after a kilobyte of ASCII", ascii_head + c_russian, "CP1251",
         encoding_windows_cyrillic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto render = open_in(c.text, c.charset);
        ASSERT_TRUE(render);
        EXPECT_EQ(render->get_render_type(), render_type_text);
        EXPECT_EQ(render->get_render_options().text_options().decoder_type(), c.entry);

        // The first row with a letter beyond ASCII (the first row of an English text) shows
        // as written.
        std::vector<std::string> lines;
        // Each sample must end with a line break. Without one, find() gives npos, end + 1 wraps to
        // 0 and the loop starts over without end.
        for (std::size_t start = 0, end; start < c.text.size(); start = end + 1) {
            end = c.text.find('\n', start);
            lines.push_back(c.text.substr(start, end - start));
        }
        const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            // In UTF-8 each byte of a letter beyond ASCII has its top bit set and no ASCII byte
            // has, so the line is found without decoding.
            return std::any_of(line.begin(), line.end(), [](char b) { return b & 0x80; });
        });
        // Lines and rows both count from 0, so the index serves as the row: 1 for the Russian
        // text, 0 for the English one.
        const auto row = first == lines.end() ? 0 : first - lines.begin();
        std::wstring shown;
        ASSERT_TRUE(render->get_text(row, 1, shown));
        EXPECT_EQ(shown, wyn::wyn_to_unicode(lines[row]));
    }
}

TEST_F(viewer_encoding_detection, texts_open_as_text_and_random_bytes_as_hex)
{
    struct choice_case {
        const char* name;
        std::string text;
        const char* charset;
    };
    // KOI8-R belongs here although no entry decodes it: whether a file is text is a separate
    // question from which entry fits.
    const choice_case texts[] = {
        {"UTF-8", c_russian, "UTF-8"},          {"UTF-16 with its mark", c_russian, "UTF-16"},
        {"Windows-1251", c_russian, "CP1251"},  {"KOI8-R", c_russian, "KOI8-R"},
        {"Shift-JIS", c_japanese, "SHIFT_JIS"},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.name);
        const auto render = open_in(c.text, c.charset);
        ASSERT_TRUE(render);
        EXPECT_EQ(render->get_render_type(), render_type_text);
    }

    // The C++ standard fixes the output of mt19937 for a given seed, so these 4096 bytes are the
    // same on each run and the result cannot vary by chance.
    std::mt19937 generator(39);
    std::string random(4096, '\0');
    for (char& byte : random) byte = static_cast<char>(generator());
    jup_test::write_file(path("random"), random);
    sh("cp /bin/sh program");
    for (const char* name : {"random", "program"}) {
        SCOPED_TRACE(name);
        const auto render = open(path(name));
        ASSERT_TRUE(render);
        EXPECT_EQ(render->get_render_type(), render_type_hex);
    }
}

TEST_F(viewer_encoding_detection, a_charset_the_menu_lacks_shows_as_utf8_with_dots)
{
    // KOI8-R has no entry; no entry shows its letters the same.
    const auto render = open_in(c_russian, "KOI8-R");
    ASSERT_TRUE(render);
    EXPECT_EQ(render->get_render_type(), render_type_text);
    EXPECT_EQ(render->get_render_options().text_options().decoder_type(), encoding_utf8);
    std::wstring shown;
    ASSERT_TRUE(render->get_text(1, 1, shown));
    // KOI8-R stores these letters as single bytes from C0 up, and none is followed by the
    // continuation byte UTF-8 needs. Each becomes one dot and the space stays: five letters, a
    // space, two letters.
    EXPECT_EQ(shown.substr(0, 8), L"..... ..");
}

TEST_F(viewer_encoding_detection, an_invalid_byte_shows_as_one_dot_among_its_text)
{
    std::string text = c_german;
    // FF occurs nowhere in valid UTF-8. The word stands in the second line, so row 1 shows the
    // dot, and a single such byte must not turn the choice away from UTF-8.
    text.insert(text.find("Xylophon"), "\xFF");
    jup_test::write_file(path("stray"), text);
    const auto render = open(path("stray"));
    ASSERT_TRUE(render);
    EXPECT_EQ(render->get_render_options().text_options().decoder_type(), encoding_utf8);
    std::wstring shown;
    ASSERT_TRUE(render->get_text(1, 1, shown));
    EXPECT_EQ(shown, L"Falsches Üben von .Xylophonmusik quält jeden größeren Zwerg.");

    // The search reads the row as shown.
    wyn_viewer_search_engine engine;
    // The small x has to find the capital one, so the match ignores case.
    ASSERT_TRUE(engine.start_search(render, 1, L"von .xylophonmusik quält", nullptr));
    // The search runs in the background. After 30000 polls the wait gives up, and the assertion
    // below reports the timeout.
    for (int i = 0; i < 30000 && !engine.is_search_ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(engine.is_search_ready());
    ASSERT_EQ(engine.result_size(), 1u);
    EXPECT_EQ(engine.result_begin()->row, 1);
    // Counted in shown characters: 8 and 4 letters, each word with a space after it, put "von" at
    // 14. In UTF-8 bytes it would be 15, as Ü takes two.
    EXPECT_EQ(engine.result_begin()->offset, 14);
}

TEST_F(viewer_encoding_detection, utf8_is_validated_strictly)
{
    struct guess_case {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    const std::string words = " in a sentence of ordinary words around it\n";
    // A sample may end inside a character, so the lead byte C3 at the very end still passes. The
    // words after the bad bytes keep them from looking like such a cut. E0 80 AF spells 2F in
    // three bytes, ED A0 80 is the surrogate D800, and F4 90 80 80 is 110000, the first value past
    // the range.
    const guess_case cases[] = {
        {"cut at the end of the sample", "Gr\xC3\xBC\xC3", true},
        {"four bytes", "smile \xF0\x9F\x98\x80" + words, true},
        {"overlong slash", "\xC0\xAF" + words, false},
        {"overlong three bytes", "\xE0\x80\xAF" + words, false},
        {"surrogate", "caf\xED\xA0\x80" + words, false},
        {"past U+10FFFF", "\xF4\x90\x80\x80" + words, false},
        {"lone continuation byte", "caf\xA9" + words, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            is_valid_utf8(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
            c.utf8);
    }
}

}  // namespace

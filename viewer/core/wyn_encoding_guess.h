// Which encoding of the menu a text is in, and whether bytes read as text at all: the
// judgement over a sample of bytes that the viewer's detection and the preview share. No
// state: any thread, any module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/core/wyn_viewer_types.h"

namespace wyn::viewer {

// The bytes an encoding is guessed from: the first 64 KiB, or the whole file when smaller.
inline constexpr std::uint64_t c_encoding_sample_size = 64 * 1024;

struct wyn_encoding_guess {
    wyn_encoding_type_t encoding = encoding_utf8;
    // Leading bytes that are a byte-order mark, no text.
    std::uint32_t bom_length = 0;
    // The charset the detector named when the menu has no entry showing the text the same
    // (KOI8-R, GB18030 ...); the text then shows as UTF-8 with its invalid bytes as ".".
    std::string charset_outside_menu;
};

// A byte-order mark decides; then UTF-16 or UTF-32 of mostly Latin text from its zero bytes;
// then strictly valid UTF-8 (a sequence cut at the end of the sample counts as valid) is
// UTF-8; 7-bit bytes are ASCII when one of the first 1,024 is a control character other than
// tab, LF and CR, else UTF-8; anything else is what the charset detector (uchardet) answers, mapped
// to the menu. An answer the menu lacks gets the entry that shows the sample the same, else UTF-8
// (whose invalid bytes then show as ".").
wyn_encoding_guess guess_encoding(const unsigned char* data, std::uint64_t count);

// Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF. A sequence that the end
// of the sample cuts is valid as far as it goes.
bool is_valid_utf8(const unsigned char* data, std::uint64_t count);

// Whether the sample reads as text in `encoding` (from `bom_length` on): it decodes with few
// invalid or control characters, and holds no NUL byte unless the encoding is UTF-16 or
// UTF-32. `cut` says that the file goes on past the sample, so a character cut at its end is
// no fault. A text in a charset the menu lacks reads as text in that charset.
bool reads_as_text(const unsigned char* data, std::uint64_t count, wyn_encoding_type_t encoding,
                   std::uint32_t bom_length, bool cut, std::string_view charset_outside_menu = {});

}  // namespace wyn::viewer

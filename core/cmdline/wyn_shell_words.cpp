#include "core/cmdline/wyn_shell_words.h"

#include <cstring>

namespace wyn {

namespace {

bool is_plain_word_char(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // Other bytes, those of multi-byte characters included, are quoted: inside single quotes
    // no byte of any locale's encoding means anything to the shell.
    return c != '\0' && std::strchr("_-./,:+@%", c) != nullptr;
}

}  // namespace

std::string shell_quote(const std::string& text)
{
    bool plain = !text.empty();
    for (char c : text)
        plain = plain && is_plain_word_char(c);
    if (plain)
        return text;
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string append_shell_words(const std::string& line, const std::list<std::string>& paths)
{
    std::string out = line;
    for (const auto& path : paths) {
        if (!out.empty())
            out += ' ';
        out += shell_quote(path);
    }
    return out;
}

}  // namespace wyn

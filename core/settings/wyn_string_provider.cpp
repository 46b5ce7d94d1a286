/*
 * Reads a strings file whole into memory, runs it through a state machine one character at a time
 * and keeps the resulting key-to-text map for lookups. A lookup first goes through init, whose
 * once flag lets one thread do the load while others wait; after that the map is only read, so
 * lookups take no lock. Errors travel back as text and end in the log.
 */
#include "core/settings/wyn_string_provider.h"

#include <cstdio>
#include <memory>
#include <sstream>

#include "wyn_log.h"

namespace wyn {

namespace {

// The numbers are part of the error texts, so they stay as they are.
enum parse_state : int {
    state_between_entries = 0,
    state_after_key = 1,
    state_after_equals = 2,
    state_in_key = 4,
    state_in_text = 5,
    state_after_backslash = 6,
    state_expect_equals = 7,
    state_expect_quote = 8,
};

// Newlines count as blanks, so a key, its equals sign and its text may stand on different lines.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The ranges are written out so that the program's locale has no say; a byte of a multi-byte UTF-8
// letter ends the key.
bool is_key_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The character an escape stands for; 0 when the escape is not one of ours.
char unescape(char c)
{
    switch (c) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        // Zero doubles as the "unknown" mark, so no escape can ever stand for a NUL character.
        default:
            return 0;
    }
}

std::string unexpected_symbol(char c, int state, unsigned long line)
{
    std::ostringstream out;
    out << "error parsing localization:unexpected symbol '" << c << "' at the stage " << state
        << ", line: " << line;
    return out.str();
}

std::string unexpected_escape(char c, unsigned long line)
{
    std::ostringstream out;
    out << "error parsing localization:unexpected esc char'" << c << "' at the stage "
        << state_after_backslash << ", line: " << line;
    return out.str();
}

std::string unexpected_eof(int state, unsigned long line)
{
    std::ostringstream out;
    out << "error parsing localization:unexpected eof at the stage " << state << ", line: " << line;
    return out.str();
}

// False when the file cannot be opened or a read fails (a folder opens but cannot be read).
bool read_whole_file(const std::string& path, std::string& text)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) return false;
    char buffer[64 * 1024];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells the two
    // apart.
    return !std::ferror(file.get());
}

}  // namespace

wyn_string_provider::wyn_string_provider(std::string path) : path_(std::move(path)) {}

void wyn_string_provider::init()
{
    // A failed read or parse returns normally and so counts as done: it is not tried again. Only
    // an exception leaving load would leave the flag unset.
    std::call_once(loaded_, [this] { load(); });
}

std::string wyn_string_provider::get_string(const char* key)
{
    init();
    // Checked before the lookup, because find would build a std::string from the null pointer.
    if (!key) return {};
    const auto it = entries_.find(key);
    return it == entries_.end() ? std::string() : it->second;
}

void wyn_string_provider::load()
{
    std::string text;
    if (!read_whole_file(path_, text)) {
        WYN_LOG(0) << "error reading localization file";
        return;
    }
    if (const auto error = parse(text, entries_)) {
        WYN_LOG(0) << *error;
        return;
    }
    WYN_LOG(2) << "localization ready, read " << entries_.size() << " strings";
}

// The entry OK = "Yes" takes the states through 0, 4, 1, 7, 2, 8, 5 and back to 0.
std::optional<std::string> wyn_string_provider::parse(const std::string& text,
                                                      std::map<std::string, std::string>& entries)
{
    int state = state_between_entries;
    unsigned long line = 1;
    std::string key;
    std::string value;
    for (const char c : text) {
        // Counted outside the inner loop, so a newline handed from one state to the next is
        // counted once.
        if (c == '\n') ++line;
        // A state that hands the character on loops here instead of reading the next one.
        for (bool consumed = false; !consumed;) {
            consumed = true;
            switch (state) {
                case state_between_entries:
                    if (c == '\'') return std::nullopt;
                    if (!is_blank(c)) {
                        state = state_in_key;
                        // This character is the first of the key, so the key state must see it
                        // too. A '#' here passes through states 4 and 1 and is reported at stage
                        // 7.
                        consumed = false;
                    }
                    break;
                case state_in_key:
                    if (is_key_char(c)) {
                        key += c;
                    } else {
                        state = state_after_key;
                        consumed = false;
                    }
                    break;
                case state_after_key:
                    if (!is_blank(c)) {
                        state = state_expect_equals;
                        consumed = false;
                    }
                    break;
                case state_expect_equals:
                    if (c != '=') return unexpected_symbol(c, state, line);
                    state = state_after_equals;
                    break;
                case state_after_equals:
                    if (!is_blank(c)) {
                        state = state_expect_quote;
                        consumed = false;
                    }
                    break;
                case state_expect_quote:
                    if (c != '"') return unexpected_symbol(c, state, line);
                    state = state_in_text;
                    break;
                case state_in_text:
                    if (c == '"') {
                        entries.insert_or_assign(std::move(key), std::move(value));
                        // Both strings must be cleared: a moved-from string has unspecified
                        // content, and the key is not moved at all when it was already in the map.
                        key.clear();
                        value.clear();
                        state = state_between_entries;
                    } else if (c == '\\') {
                        state = state_after_backslash;
                    } else {
                        value += c;
                    }
                    break;
                case state_after_backslash:
                    if (const char unescaped = unescape(c)) {
                        value += unescaped;
                        state = state_in_text;
                    } else {
                        return unexpected_escape(c, line);
                    }
                    break;
            }
        }
    }
    // Only a text that stops between entries is complete; one that ends inside the quotes is
    // reported at stage 5.
    if (state != state_between_entries) return unexpected_eof(state, line);
    return std::nullopt;
}

}  // namespace wyn

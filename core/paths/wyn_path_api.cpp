/*
 * Splits, joins, normalises and matches paths as plain text, without consulting a file system.
 * Local paths, URLs and paths with archive prefixes share the splitting routines, and is_url_path
 * decides whether a host has to be kept apart from the names. create_target_path ties many of the
 * pieces together: it splits the source, normalises the typed target, picks a folder, a mask or a
 * new name, and checks the outcome before handing it out. Its context carries state from one call
 * to the next, so the order of those calls matters. Volume sizes and packer prefixes are converted
 * to and from text here as well.
 */
#include "wyn_path_api.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "wyn_file.h"

namespace wyn::path_api {

namespace {

char to_upper_ascii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Names that come from an archive or a server may try to climb out of the folder chosen for
// them. A clean relative part is one or more plain names joined by single slashes.
bool is_clean_relative_part(const std::string& part)
{
    if (part.empty() || part.find('\0') != std::string::npos)
        return false;
    std::size_t begin = 0;
    // The bound is "<=" so that the empty piece after a final separator is seen: "a/b" passes,
    // while "a/b/", "/a" and "a//b" each yield an empty piece and fail.
    while (begin <= part.size()) {
        std::size_t end = part.find(c_path_separator, begin);
        if (end == std::string::npos)
            end = part.size();
        const std::string_view piece(part.data() + begin, end - begin);
        if (piece.empty() || piece == c_parent_directory_name || piece == c_current_directory_name)
            return false;
        begin = end + 1;
    }
    return true;
}

// The typed target ends in the component "..": "backup.." is a plain name.
bool names_parent(const std::string& target)
{
    const std::string parent = c_parent_directory_name;
    return target == parent || target.ends_with(c_path_separator + parent);
}

// Whole-component test: "/a/bc" does not lie under "/a/b".
bool lies_under(const std::string& path, const std::string& dir)
{
    std::string normal_path, normal_dir;
    if (!normalize_path(path, normal_path) || !normalize_path(dir, normal_dir))
        return false;
    // The root "/" becomes empty here and "/" again below, so "/a" lies under it; without this
    // step the prefix would be "//" and match nothing.
    if (!normal_dir.empty() && normal_dir.back() == c_path_separator)
        normal_dir.pop_back();
    normal_dir += c_path_separator;
    return normal_path.size() > normal_dir.size() && normal_path.starts_with(normal_dir);
}

// The multiplier of a volume size unit; unknown units count as bytes.
std::uint64_t unit_multiplier(const std::string& unit)
{
    struct entry {
        std::string_view name;
        std::uint64_t value;
    };
    static constexpr std::array<entry, 8> units = {{
        {"K", 1000ull},
        {"M", 1000ull * 1000},
        {"G", 1000ull * 1000 * 1000},
        {"T", 1000ull * 1000 * 1000 * 1000},
        {"Kb", 1ull << 10},
        {"Mb", 1ull << 20},
        {"Gb", 1ull << 30},
        {"Tb", 1ull << 40},
    }};
    for (const auto& u : units)
        if (equal_ignoring_case(unit, u.name))
            return u.value;
    return 1;
}

// One character of UTF-8 text at `at`: its code point and length, or the byte alone (length
// 1, code point -1) where the text is not valid UTF-8.
std::pair<long, std::size_t> decode_at(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    // Bytes 0x80 to 0xc1 cannot start a valid character: they are continuation bytes or begin an
    // overlong form. Leads from 0xf5 up fall into the three-byte case here and are cleared on the
    // next line.
    std::size_t length = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    if (lead >= 0xf5) length = 0;
    if (length == 0 || at + length > text.size()) return {-1, 1};
    // The mask strips the length bits from the lead byte. For "é", bytes 0xC3 0xA9, the lead
    // leaves 3, and 3 << 6 joined with 0x29 gives 0xE9.
    long code = lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xc0) != 0x80) return {-1, 1};
        code = (code << 6) | (byte(at + k) & 0x3f);
    }
    // Indexed by length: a code below its entry was written with more bytes than it needs, such as
    // 0xE0 0x80 0x80 for zero. Those, surrogates and codes past 0x10ffff count as invalid.
    const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return {-1, 1};
    return {code, length};
}

long fold_case(long code)
{
    // Case mapping for every letter, whatever the program's own locale is.
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    // If the locale could not be made, only ASCII letters are folded and other characters compare
    // as they stand.
    if (code < 0x80 || !unicode) return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
    return static_cast<long>(::towlower_l(static_cast<wint_t>(code), unicode));
}

}  // namespace

// Each text advances by its own character length, since a letter and its other case can take
// different numbers of bytes. An empty prefix matches any text.
bool starts_with_nocase(std::string_view text, std::string_view prefix)
{
    std::size_t t = 0, p = 0;
    while (p < prefix.size()) {
        if (t >= text.size()) return false;
        const auto [tc, tl] = decode_at(text, t);
        const auto [pc, pl] = decode_at(prefix, p);
        // A byte that is not valid UTF-8 matches only the same invalid byte on the other side.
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

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (to_upper_ascii(a[i]) != to_upper_ascii(b[i]))
            return false;
    return true;
}

// Gives an empty string for both "name" and "/name"; folder_of tells them apart as "." and "/".
std::string parent_of(const std::string& path)
{
    const auto slash = path.rfind(c_path_separator);
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string folder_of(const std::string& path)
{
    const auto slash = path.rfind(c_path_separator);
    if (slash == std::string::npos) return c_current_directory_name;
    if (slash == 0) return c_filesystem_root;
    return path.substr(0, slash);
}

std::string filename_of(const std::string& path)
{
    std::string filename;
    split_path(path, nullptr, nullptr, nullptr, &filename);
    return filename;
}

// The name is appended as it stands: "/a" and "/b" give "/a//b", where append_path gives "/b". An
// empty dir gets no separator, so the name stays relative.
std::string join_path(const std::string& dir, std::string_view name)
{
    const bool separated = dir.empty() || dir.back() == c_path_separator;
    std::string path;
    path.reserve(dir.size() + (separated ? 0 : 1) + name.size());
    path += dir;
    if (!separated) path += c_path_separator;
    path += name;
    return path;
}

bool is_url_path(std::string_view path)
{
    static constexpr std::array<std::string_view, 9> schemes = {
        "ftp://", "sftp://", "ftps://", "ssh://", "telnet://",
        "http://", "https://", "webdav://", "fb://"};
    // Every scheme begins with a letter; local paths begin with '/'.
    if (path.empty() || path[0] == '/') return false;
    return std::any_of(schemes.begin(), schemes.end(),
                       [&](std::string_view s) { return starts_with_nocase(path, s); });
}

bool is_path_within(const std::string& path, const std::string& place)
{
    if (place.empty() || path.compare(0, place.size(), place) != 0)
        return false;
    // "/a/b" is within itself, while "/a/bc" fails because the character after the place is "c"
    // and not a separator. The test is on the text alone; neither path is normalised.
    return path.size() == place.size() || place.back() == c_path_separator ||
           path[place.size()] == c_path_separator;
}

std::string strip_url_password(const std::string& url)
{
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos)
        return url;
    const std::size_t authority = scheme_end + 3;
    const std::size_t authority_end = url.find(c_path_separator, authority);
    // The last "@" of the authority ends the login; a password may hold "@" itself.
    const std::size_t at = url.rfind('@', authority_end == std::string::npos
                                              ? std::string::npos
                                              : authority_end);
    if (at == std::string::npos || at < authority)
        return url;
    const std::size_t colon = url.find(':', authority);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon) + url.substr(at);
}

// The results are views into path and last only as long as its characters. The extension comes
// without its dot: "a.tar.gz" gives "a.tar" and "gz".
void split_name_ext(std::string_view path, std::string_view& name, std::string_view& ext)
{
    name = ext = {};
    const bool url = is_url_path(path);
    // A URL that names only a host has no name.
    if (url && path.find(c_path_separator, path.find(':') + 3) == std::string_view::npos)
        return;
    const std::size_t last = path.rfind(c_path_separator);
    const std::string_view file = last == std::string_view::npos ? path : path.substr(last + 1);
    const std::size_t dot = file.rfind('.');
    // A local name that begins with its only dot (a hidden file) has no extension.
    if (dot == std::string_view::npos || (!url && (dot == 0 || file == c_parent_directory_name))) {
        name = file;
        return;
    }
    name = file.substr(0, dot);
    ext = file.substr(dot + 1);
}

void split_path(const std::string& path_in, std::string* dir, std::string* name, std::string* ext,
                std::string* filename)
{
    // The outputs may alias the input.
    const std::string path = path_in;
    std::string d, f;
    if (is_url_path(path)) {
        const std::size_t colon = path.find(':');
        const std::size_t host_end = path.find(c_path_separator, colon + 3);
        if (host_end == std::string::npos) {
            d = path;
        } else {
            const std::size_t last = path.rfind(c_path_separator);
            d = path.substr(0, last);
            f = path.substr(last + 1);
        }
    } else {
        const std::size_t last = path.rfind(c_path_separator);
        if (last == std::string::npos) {
            f = path;
        } else {
            d = path.substr(0, last);
            if (d.empty())
                d = c_filesystem_root;
            f = path.substr(last + 1);
        }
    }
    std::string_view name_part, ext_part;
    split_name_ext(path, name_part, ext_part);
    std::string n(name_part), e(ext_part);
    if (dir)
        *dir = std::move(d);
    if (name)
        *name = std::move(n);
    if (ext)
        *ext = std::move(e);
    if (filename)
        *filename = std::move(f);
}

// Cuts at a known offset: "/home/x/a.txt" at 7 gives "/home/x" and "a.txt", dropping the
// separator. At 0 the first character is kept as dir, so "/a" gives "/" and "a". An offset at or
// past the end fails.
bool split_path(const std::string& path, unsigned long pos, std::string& dir, std::string& rest)
{
    if (pos >= path.size())
        return false;
    std::string head = path.substr(0, pos == 0 ? 1 : pos);
    std::size_t tail = pos;
    if (path[tail] == c_path_separator)
        ++tail;
    rest = path.substr(tail);
    dir = std::move(head);
    return true;
}

std::string append_path(const std::string& dir, const std::string& name,
                        const std::string& prefix)
{
    std::string result = dir;
    if (!name.empty()) {
        // A name that starts with a separator is taken as a full path and replaces dir.
        if (name.front() == c_path_separator)
            result.clear();
        if (!result.empty() && result.back() != c_path_separator)
            result += c_path_separator;
        result += name;
    }
    if (!prefix.empty())
        result = prefix + c_prefix_separator + result;
    return result;
}

std::string build_path(const std::string& dir, const std::string& name, const std::string& ext)
{
    std::string result = append_path(dir, name, "");
    if (!ext.empty()) {
        if (ext.front() != '.')
            result += '.';
        result += ext;
    }
    return result;
}

bool is_absolute_path(const std::string& path)
{
    if (path.empty())
        return false;
    return path.find(c_prefix_separator) != std::string::npos ||
           path.front() == c_path_separator || path.front() == c_macro_home_dir.front();
}

// "/a/./b/../c/" becomes "/a/c/". A relative input comes out rooted, "a/b" as "/a/b", so it has to
// be joined to its base beforehand. A ".." with nothing left to remove fails instead of staying at
// the root.
bool normalize_path(const std::string& in, std::string& out)
{
    if (in.empty())
        return false;
    const bool trailing_separator = in.back() == c_path_separator;

    std::vector<std::string> prefixes;
    std::string_view inner = in;
    const std::string_view separator = c_prefix_separator;
    // Prefixes are peeled off from the front and kept verbatim; only the part after the last one
    // is normalised, so a ".." cannot remove a prefix.
    for (std::size_t pos; (pos = inner.find(separator)) != std::string_view::npos;) {
        prefixes.emplace_back(inner.substr(0, pos));
        inner.remove_prefix(pos + separator.size());
    }

    std::vector<std::string_view> stack;
    std::size_t begin = 0;
    while (begin <= inner.size()) {
        std::size_t end = inner.find(c_path_separator, begin);
        if (end == std::string_view::npos)
            end = inner.size();
        const std::string_view piece = inner.substr(begin, end - begin);
        begin = end + 1;
        if (piece.empty() || piece == c_current_directory_name)
            continue;
        if (piece == c_parent_directory_name) {
            if (stack.empty())
                return false;
            stack.pop_back();
            continue;
        }
        stack.push_back(piece);
    }

    std::string result = c_filesystem_root;
    for (const auto& piece : stack)
        result = append_path(result, std::string(piece), "");
    if (trailing_separator && result.back() != c_path_separator)
        result += c_path_separator;
    for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it)
        result = *it + c_prefix_separator + result;
    // Written last because the pieces are views into the input, and create_target_path passes one
    // string as both input and output.
    out = std::move(result);
    return true;
}

std::string construct_absolute_path(const std::string& base, const std::string& path)
{
    if (path.empty())
        return {};
    // The home test below runs on the joined text, so a base that begins with "~/" is expanded
    // too.
    std::string result = is_absolute_path(path) ? path : append_path(base, path, "");
    // Only "~" and "~/..." stand for the home folder; "~name" is a plain name.
    if (result == c_macro_home_dir ||
        result.starts_with(c_macro_home_dir + c_path_separator)) {
        const char* home = std::getenv("HOME");
        result.replace(0, c_macro_home_dir.size(), home ? home : "");
    }
    return result;
}

// One ctx serves the items of an operation, top item first, because a call can change it for those
// that follow. Copying the folder /a/src (name offset 2) to the new name /b/new, the first call
// gives /b/new and sets top_name_changed; /a/src/x.c then has the relative part "src/x.c", loses
// "src" and gives /b/new/x.c.
bool create_target_path(const std::string& source, const std::string& target,
                        wyn_create_target_path_context& ctx, std::string& out)
{
    // `out` may alias either input.
    const std::string source_path = source;
    const std::string typed_target = target;
    out.clear();
    if (source_path.empty() || typed_target.empty())
        return false;

    std::string base_dir, relative;
    if (!split_path(source_path, ctx.name_offset, base_dir, relative))
        return false;
    if (!is_clean_relative_part(relative))
        return false;
    // The target already stands for the top name, so that component is dropped. The top item
    // itself would have nothing left and fails below.
    if (ctx.top_name_changed) {
        const std::size_t slash = relative.find(c_path_separator);
        relative = slash == std::string::npos ? std::string() : relative.substr(slash + 1);
    }
    if (base_dir.empty() || relative.empty())
        return false;

    std::string full_target =
        is_absolute_path(typed_target) ? typed_target : append_path(base_dir, typed_target, "");
    if (!normalize_path(full_target, full_target) || full_target.empty())
        return false;

    std::string target_dir, target_name;
    split_path(full_target, &target_dir, nullptr, nullptr, &target_name);

    // -1 has all its bits set and would pass the directory test, so it is excluded first.
    const bool target_is_dir =
        ctx.target_flags != -1 && (ctx.target_flags & file_flag_directory) != 0;
    // The typed text is tested for ".." because normalising has removed it: "/a/b/.." is now "/a",
    // whose "a" would otherwise be taken as a new name.
    if (target_name.empty() || target_is_dir || names_parent(typed_target)) {
        target_dir = full_target;
        target_name = relative;
    } else if (has_wildcards(target_name)) {
        // The mask is applied to the whole relative part, folders included: "src/a.txt" with
        // "*.bak" gives "src/a.bak".
        target_name = apply_wildcards(relative, target_name);
    } else if (ctx.files_count == 1) {
        // A single item takes the typed name itself. The count is then raised above 1, so that
        // later calls with this ctx use the target as a folder.
        ctx.top_name_changed = true;
        ctx.files_count = 777;
    } else if (ctx.files_count > 1) {
        target_dir = full_target;
        target_name = relative;
    } else {
        return false;
    }

    // A mask can turn a clean name into "." or "..": check what is actually appended.
    if (!is_clean_relative_part(target_name))
        return false;
    std::string result = append_path(target_dir, target_name, "");
    if (!lies_under(result, target_dir))
        return false;
    out = std::move(result);
    return true;
}

bool has_wildcards(const std::string& text)
{
    return text.find_first_of("*?") != std::string::npos;
}

// The position j moves through name along with the mask, and a literal takes the place of one
// character: "holiday.jpg" with "new_*" gives "new_day.jpg".
std::string apply_wildcards(const std::string& name, const std::string& mask)
{
    std::string result;
    std::size_t j = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char m = mask[i];
        if (m == '?') {
            if (j < name.size())
                result += name[j++];
            else
                result += ' ';
        } else if (m == '*') {
            // Literals can push j past the end of name, where append would throw
            // std::out_of_range.
            if (j >= name.size())
                continue;
            if (i + 1 == mask.size()) {
                result.append(name, j, std::string::npos);
                j = name.size();
            } else {
                // A star inside the mask stops at the next dot and leaves j on it: "report.txt"
                // with "*.bak" copies "report", and the literals then supply ".bak".
                std::size_t dot = name.find('.', j);
                if (dot == std::string::npos)
                    dot = name.size();
                result.append(name, j, dot - j);
                j = dot;
            }
        } else {
            result += m;
            ++j;
        }
    }
    return result;
}

bool match_glob(std::string_view text, std::string_view mask, bool ignore_case)
{
    const auto same = [ignore_case](char a, char b) {
        return ignore_case ? to_upper_ascii(a) == to_upper_ascii(b) : a == b;
    };
    // Greedy with one backtrack point: the last '*' seen absorbs one more character each
    // time the rest fails. Linear in practice, quadratic at worst.
    std::size_t t = 0;
    std::size_t m = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_text = 0;
    // For "abcbd" against "a*bd" the star first absorbs nothing; "b" matches but "d" fails on "c".
    // The star then takes "b" and next "c", after which "bd" matches.
    while (t < text.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            star_text = t;
        } else if (m < mask.size() && (mask[m] == '?' || same(mask[m], text[t]))) {
            ++m;
            ++t;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

bool match_mask2(const std::string& name, const std::string& mask)
{
    // "*.*" stands for every name, also one without an extension.
    if (mask == "*.*")
        return !name.empty();
    return match_glob(name, mask, true);
}

// Unlike match_mask2 this compares with case, and the first "*" accepts the rest of the name,
// whatever follows it in the mask.
bool match_mask(const std::string& name, const std::string& mask)
{
    std::size_t k = 0;
    for (const char c : name) {
        if (k == mask.size())
            return false;
        if (mask[k] == '*')
            return true;
        if (mask[k] != '?' && mask[k] != c)
            return false;
        ++k;
    }
    return k == mask.size() || mask[k] == '*';
}

// 0 is the answer for malformed, empty or too large text as well as for a size of zero. "1.5 Gb"
// is read as integer 1, fraction 5 and divisor 10, giving 1073741824 + 536870912 = 1610612736.
std::uint64_t parse_volume_size(const std::string& text)
{
    // Wide enough that no text of digits and a unit can overflow before the final check.
    __extension__ using wide = unsigned __int128;
    constexpr wide max_result = std::numeric_limits<std::uint64_t>::max();
    // Further fraction digits cannot change the result by a whole byte.
    constexpr int max_fraction_digits = 19;

    enum class state { start, integer, fraction, unit } st = state::start;
    wide integer = 0;
    wide fraction = 0;
    wide divisor = 1;
    int fraction_digits = 0;
    std::string unit;
    for (const char c : text) {
        if (st == state::unit) {
            if (c == ' ')
                break;
            unit += c;
            continue;
        }
        if (c == ' ')
            continue;
        if (is_digit(c)) {
            if (st == state::fraction) {
                if (fraction_digits++ < max_fraction_digits) {
                    fraction = fraction * 10 + (c - '0');
                    divisor *= 10;
                }
            } else {
                integer = integer * 10 + (c - '0');
                // Checked after each digit, so the product with the largest unit, 2^40, stays
                // below 2^104 and fits the wide type.
                if (integer > max_result)
                    return 0;
                st = state::integer;
            }
        } else if ((c == ',' || c == '.') && st != state::fraction) {
            st = state::fraction;
        } else if (is_letter(c) && st != state::start) {
            unit += c;
            st = state::unit;
        } else {
            return 0;
        }
    }
    const wide multiplier = unit_multiplier(unit);
    // Multiplied before dividing: for "1.5 K", 1000 * 5 / 10 adds 500, while 5 / 10 taken first
    // would add 0.
    const wide result = multiplier * integer + multiplier * fraction / divisor;
    return result > max_result ? 0 : static_cast<std::uint64_t>(result);
}

std::string format_volume_size(std::uint64_t size)
{
    struct rule {
        std::uint64_t divisor;
        const char* suffix;
    };
    static constexpr std::array<rule, 6> rules = {{
        {1000000000ull, " G"},
        {1000000ull, " M"},
        {1000ull, " K"},
        {1ull << 30, " Gb"},
        {1ull << 20, " Mb"},
        {1ull << 10, " Kb"},
    }};
    // The first divisor that leaves no remainder wins, decimal before binary: 1024000 gives "1024
    // K" and 1474560 gives "1440 Kb". Nothing is rounded, so parse_volume_size reads the text back
    // as the same number.
    for (const auto& r : rules)
        if (size % r.divisor == 0)
            return std::to_string(size / r.divisor) + r.suffix;
    return std::to_string(size);
}

std::string get_packer_prefix(wyn_packer_type type)
{
    switch (type) {
    case packer_zip: return "zip";
    case packer_7z: return "7z";
    case packer_gz: return "gz";
    case packer_tar: return "tar";
    default: return {};
    }
}

// Looks only at the start of the path, in any letter case, and needs the colon: "zipped/a" gives
// packer_none.
wyn_packer_type parse_packer_prefix(const std::string& path)
{
    if (starts_with_nocase(path, "zip:"))
        return packer_zip;
    if (starts_with_nocase(path, "7z:"))
        return packer_7z;
    if (starts_with_nocase(path, "gz:"))
        return packer_gz;
    if (starts_with_nocase(path, "tar:"))
        return packer_tar;
    return packer_none;
}

std::string get_packer_ext(wyn_packer_type type)
{
    const std::string prefix = get_packer_prefix(type);
    return prefix.empty() ? prefix : "." + prefix;
}

// A time in the future also counts as new, while a null file or one without a date does not.
bool is_new_file(const std::shared_ptr<wyn_file>& file)
{
    if (!file || is_not_a_date_time(file->modification_time))
        return false;
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // Compared this way round so that times far in the past cannot overflow.
    return file->modification_time > now - std::chrono::hours(72);
}

}  // namespace wyn::path_api

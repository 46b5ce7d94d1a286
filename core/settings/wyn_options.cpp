/*
 * Keeps settings in memory as a tree addressed by dotted keys and backed by an XML file. init
 * picks the path and reads the file; getters and setters then work on the tree alone, setters mark
 * it dirty, and process_idle writes it back. One mutex guards the tree, the path and the flags:
 * read, write, find and find_or_create expect the caller to hold it. When an existing file cannot
 * be read, or a malformed one cannot be renamed, saving stays blocked until the next init, so that
 * its content is not overwritten.
 */
#include "core/settings/wyn_options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <boost/property_tree/xml_parser.hpp>

#include "core/settings/wyn_options_location.h"
#include "wyn_exception.h"
#include "wyn_log.h"

namespace wyn {

namespace {

namespace ptree_xml = boost::property_tree::xml_parser;

// Every item of a list is stored under this same element name, so a list is a run of equal
// siblings in order.
const char c_list_entry_name[] = "values";
// Passed as `max` to set_values, this keeps the whole list.
const unsigned long c_no_limit = 0xFFFFFFFF;

// Every key component becomes an element name; one that cannot be read back as an element
// would make the whole file unreadable at the next start.
bool is_valid_key(const std::string& key)
{
    // A dot separates components, so one at either end, or two in a row, would make a component
    // with an empty name: "a.b" is accepted, "a..b" and ".a" are not.
    if (key.empty() || key.front() == '.' || key.back() == '.')
        return false;
    char previous = 0;
    for (char c : key) {
        // Unsigned, so that the bytes of UTF-8 letters (0x80 and up) are not taken for negative
        // values and refused as control characters.
        auto u = static_cast<unsigned char>(c);
        bool markup = std::strchr("<>/&\"'=!?", c) != nullptr;
        if (u <= 0x20 || u == 0x7F || markup || (c == '.' && previous == '.'))
            return false;
        previous = c;
    }
    return true;
}

bool is_comment(const std::string& child_name)
{
    // The XML reader keeps comments as children under this name. They stay in the tree and are
    // written back, so code that lists children has to skip them.
    return child_name == "<xmlcomment>";
}

std::string_view trim(std::string_view text)
{
    const char* space = " \t\n\v\f\r";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

bool parse_int(std::string_view text, int& out)
{
    text = trim(text);
    // std::from_chars accepts a minus but not a plus, so the plus is removed here. The digit test
    // behind it refuses "+-5", which would otherwise read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return false;
    }
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12px" is refused, and so is a number that does not fit an
    // int. `out` is written only on success.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    out = value;
    return true;
}

bool parse_bool(std::string_view text, bool& out)
{
    int number = 0;
    // Numbers come first: "1", "+1" and "0" are accepted, and 2 is refused instead of counting as
    // true. The words are matched in lower case only.
    if (parse_int(text, number)) {
        if (number != 0 && number != 1)
            return false;
        out = number == 1;
        return true;
    }
    text = trim(text);
    if (text == "true" || text == "false") {
        out = text == "true";
        return true;
    }
    return false;
}

// Takes the error as an argument, because calls made since the failure may have changed errno.
std::string errno_text(const std::string& path, const char* what, int error)
{
    return path + ": " + what + ": " + std::strerror(error);
}

// A settings file is read only when it is a regular file of at most this size, nested no
// deeper than this; anything else is taken for a malformed file.
constexpr std::size_t c_settings_size_limit = 16 << 20;
constexpr int c_settings_depth_limit = 256;

// Why `path` is no settings file to read (a pipe, a device, too large), or empty.
std::string refusal_of(const std::string& path)
{
    struct stat st {};
    // A missing file and a directory are not refused here: read_whole_file fails on them, and
    // read() tells the two cases apart by errno.
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (static_cast<std::uint64_t>(st.st_size) > c_settings_size_limit) return "larger than 16 MiB";
    return {};
}

// Whether elements in `xml` nest deeper than the limit, counted before any parsing (the
// parser recurses once per level).
bool nests_too_deep(const std::string& xml)
{
    int depth = 0;
    for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        const char next = at + 1 < xml.size() ? xml[at + 1] : '\0';
        // Declarations, comments and processing instructions open no level.
        if (next == '?' || next == '!') continue;
        if (next == '/') {
            --depth;
            continue;
        }
        const auto end = xml.find('>', at);
        // A self-closing element has no end tag to take its level back, so it is not counted: in
        // <a><b/></a> the depth goes to 1 and back to 0.
        if (end != std::string::npos && xml[end - 1] == '/') continue;
        if (++depth > c_settings_depth_limit) return true;
    }
    return false;
}

// Reads the whole file, at most the size limit and one byte; false with errno set when it
// cannot be opened or read. A pipe put in its place meanwhile is not waited on.
bool read_whole_file(const std::string& path, std::string& out)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    out.clear();
    char buffer[65536];
    // Stops once the content is past the limit, so the caller can tell a file that is too large
    // from one of exactly the limit, and a file that grows meanwhile cannot fill the memory.
    while (out.size() <= c_settings_size_limit) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            close(fd);
            errno = error;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

// A link to a file kept elsewhere stays a link: the new content goes where it points.
std::string resolve_link(const std::string& path)
{
    // lstat looks at the link itself. Renaming onto a link would replace the link and leave the
    // file it points to unchanged, so the real path is needed.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// Replaces `path` with `content` so that a crash leaves either the old or the new file,
// never a part of one. Throws std::runtime_error naming the file on failure.
void replace_file(const std::string& target, const std::string& content)
{
    const std::string path = resolve_link(target);
    // The folder is needed for the sync at the end: "." for a bare file name, "/" for a file
    // directly in the root.
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".")
                      : slash == 0                ? std::string("/")
                                                  : path.substr(0, slash);
    // Made next to the target, because rename is atomic only within one file system. mkstemp
    // replaces the six X characters in place, so `temp` then holds the real name.
    std::string temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        throw std::runtime_error(errno_text(path, "cannot create temporary file", errno));
    // errno is saved first, since close and unlink may change it. The temporary file is removed on
    // each failure, so none are left behind.
    auto fail = [&](const char* what) {
        int error = errno;
        close(fd);
        unlink(temp.c_str());
        throw std::runtime_error(errno_text(temp, what, error));
    };
    if (fchmod(fd, 0600) != 0)
        fail("cannot set mode");
    // write may take only a part of the content, so the loop goes on from what is done. An
    // interrupted call is repeated.
    for (std::size_t done = 0; done < content.size();) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot write file");
        done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the new name on an empty
    // or partial file.
    if (fsync(fd) != 0)
        fail("cannot sync file");
    if (close(fd) != 0) {
        int error = errno;
        unlink(temp.c_str());
        throw std::runtime_error(errno_text(temp, "cannot write file", error));
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        unlink(temp.c_str());
        throw std::runtime_error(errno_text(path, "cannot replace file", error));
    }
    // The rename itself must reach the disk too, or a crash may bring the old file back.
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place here, so a folder that cannot be opened is not reported
    // as a failure.
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
}

// "<path>.bad-YYYYMMDD-HHMMSS", with a counter when that name is taken.
std::string aside_name(const std::string& path)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = path + ".bad-" + stamp;
    std::string name = base;
    struct stat st {};
    // lstat also finds a link that points nowhere, so an existing entry is not overwritten. Names
    // are tried in the order base, base-1, base-2.
    for (int n = 1; lstat(name.c_str(), &st) == 0; ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace

// A non-empty `config_path` is used as it is by each init; an empty one leaves the choice to
// detect_config_path.
wyn_options::wyn_options(std::string config_path) : fixed_path_(std::move(config_path)) {}

void wyn_options::init(bool user)
{
    std::string path =
        fixed_path_.empty() ? detect_config_path(user, wyn_config_dirs::current()) : fixed_path_;
    std::lock_guard lock(mutex_);
    user_ = user;
    config_path_ = std::move(path);
    // Each init judges its file afresh; read() sets the block again if needed.
    write_blocked_ = false;
    read();
}

std::string wyn_options::config_path()
{
    std::lock_guard lock(mutex_);
    return config_path_;
}

void wyn_options::read()
{
    if (config_path_.empty()) {
        WYN_LOG(0) << "no folder for the settings file: settings are not kept";
        write_blocked_ = true;
        return;
    }
    std::string content;
    // Checked before opening, since opening a device can itself have an effect.
    if (const std::string refusal = refusal_of(config_path_); !refusal.empty()) {
        keep_malformed_aside(refusal);
        return;
    }
    if (!read_whole_file(config_path_, content)) {
        int error = errno;
        // A missing file is normal at a first start. Saving stays allowed, so the first change
        // creates the file.
        if (error == ENOENT) {
            process_std_exception(std::runtime_error(config_path_ + ": cannot open file"));
            return;
        }
        // Whatever is there was never seen by this run; replacing it could lose settings.
        write_blocked_ = true;
        process_std_exception(
            std::runtime_error(errno_text(config_path_, "cannot read file", error) +
                               "; settings will not be saved"));
        return;
    }
    // Checked again on what was really read, as the file may have grown since its size was asked
    // for.
    if (content.size() > c_settings_size_limit) {
        keep_malformed_aside("larger than 16 MiB");
        return;
    }
    if (nests_too_deep(content)) {
        keep_malformed_aside("nested deeper than " + std::to_string(c_settings_depth_limit) +
                             " levels");
        return;
    }
    // Parsed into a separate tree and swapped in at the end, so that a failure halfway leaves the
    // settings in memory as they were.
    tree_type fresh;
    try {
        std::istringstream in(content);
        ptree_xml::read_xml(in, fresh);
    } catch (const ptree_xml::xml_parser_error& e) {
        keep_malformed_aside("line " + std::to_string(e.line()) + ": " + e.message());
        return;
    } catch (const wyn_exception& e) {
        process_wyn_exception(e, false);
        return;
    } catch (const std::exception& e) {
        process_std_exception(e);
        return;
    }
    tree_.swap(fresh);
}

// Moves a file that cannot be used out of the way under a dated name, so that the next save does
// not overwrite it. With `user_` false the file stays where it is and the problem is only
// reported.
void wyn_options::keep_malformed_aside(const std::string& problem)
{
    if (!user_) {
        process_std_exception(std::runtime_error(config_path_ + ": " + problem));
        return;
    }
    std::string aside = aside_name(config_path_);
    if (rename(config_path_.c_str(), aside.c_str()) != 0) {
        write_blocked_ = true;
        WYN_LOG(0) << "malformed settings file " << config_path_ << " (" << problem
                   << ") cannot be kept as " << aside << " (" << std::strerror(errno)
                   << "): settings start empty and will not be saved";
        return;
    }
    WYN_LOG(0) << "malformed settings file " << config_path_ << " (" << problem
               << ") is kept as " << aside << "; settings start empty";
}

void wyn_options::process_idle()
{
    std::lock_guard lock(mutex_);
    if (!dirty_ || write_blocked_ || config_path_.empty())
        return;
    // Many changes between two idle passes cost one write. The flag is cleared first: a write that
    // fails is logged and tried again only after the next change.
    dirty_ = false;
    write();
}

void wyn_options::write()
{
    try {
        std::ostringstream out;
        // An indent of zero adds no white space between the elements.
        ptree_xml::write_xml(out, tree_, ptree_xml::xml_writer_make_settings<std::string>(' ', 0));
        // A failed stream is caught before replace_file, so that incomplete text does not replace
        // a good file.
        if (!out)
            throw std::runtime_error(config_path_ + ": cannot format settings");
        replace_file(config_path_, out.str());
    } catch (const wyn_exception& e) {
        process_wyn_exception(e, false);
    } catch (const std::exception& e) {
        process_std_exception(e);
    }
}

const wyn_options::tree_type* wyn_options::find(const std::string& key) const
{
    // An invalid key is treated like an absent one, which gives the getters their default.
    if (!is_valid_key(key))
        return nullptr;
    auto child = tree_.get_child_optional(tree_type::path_type(key, '.'));
    return child ? &*child : nullptr;
}

wyn_options::tree_type* wyn_options::find(const std::string& key)
{
    // Reuses the const lookup. Casting const away is valid because this object is not const here.
    return const_cast<tree_type*>(std::as_const(*this).find(key));
}

wyn_options::tree_type& wyn_options::find_or_create(const std::string& key)
{
    tree_type::path_type path(key, '.');
    if (auto child = tree_.get_child_optional(path))
        return *child;
    // Creates the missing levels of the path as well. The key must already have passed
    // is_valid_key.
    return tree_.put_child(path, tree_type());
}

bool wyn_options::get_value_bool(const std::string& key, bool def)
{
    std::lock_guard lock(mutex_);
    bool value = def;
    const tree_type* node = find(key);
    // Text that does not parse counts like a missing key and gives `def`.
    return node && parse_bool(node->data(), value) ? value : def;
}

int wyn_options::get_value_int(const std::string& key, int def)
{
    std::lock_guard lock(mutex_);
    int value = def;
    const tree_type* node = find(key);
    return node && parse_int(node->data(), value) ? value : def;
}

std::string wyn_options::get_string(const std::string& key, const std::string& def)
{
    std::lock_guard lock(mutex_);
    const tree_type* node = find(key);
    return node ? node->data() : def;
}

void wyn_options::get_values(const std::string& key, std::list<std::string>& out)
{
    std::lock_guard lock(mutex_);
    // Emptied first, so a missing key gives an empty list and not the caller's old content.
    out.clear();
    if (const tree_type* node = find(key))
        for (const auto& [name, child] : *node)
            if (!is_comment(name))
                out.push_back(child.data());
}

void wyn_options::set_value_bool(const std::string& key, bool value)
{
    // The lock and the key check are in set_string.
    set_string(key, value ? "true" : "false");
}

void wyn_options::set_value_int(const std::string& key, int value)
{
    set_string(key, std::to_string(value));
}

void wyn_options::set_string(const std::string& key, const std::string& value)
{
    std::lock_guard lock(mutex_);
    if (!is_valid_key(key)) {
        WYN_LOG(0) << "options: key not stored, it cannot be an element name: \"" << key << '"';
        return;
    }
    // Only the node's own text is replaced; children under the same key stay.
    find_or_create(key).data() = value;
    dirty_ = true;
}

void wyn_options::set_values(const std::string& key, const std::list<std::string>& values,
                             unsigned long max)
{
    std::lock_guard lock(mutex_);
    if (!is_valid_key(key)) {
        WYN_LOG(0) << "options: list not stored, its key cannot be an element name: \"" << key
                   << '"';
        return;
    }
    if (tree_type* node = find(key))
        node->clear();
    unsigned long added = 0;
    for (const auto& value : values) {
        // Items past `max` are dropped from the end: with max 3, a list of five keeps its first
        // three. A max of 0 leaves the list empty.
        if (max != c_no_limit && added >= max)
            break;
        // add_child appends another element even if one of that name exists, where put_child would
        // replace it. Creating the node inside the loop means that an empty list for an unknown
        // key adds no element.
        find_or_create(key).add_child(c_list_entry_name, tree_type(value));
        ++added;
    }
    dirty_ = true;
}

void wyn_options::get_entries(const std::string& key, std::list<std::string>& out)
{
    std::lock_guard lock(mutex_);
    if (const tree_type* node = find(key))
        for (const auto& [name, child] : *node)
            if (!is_comment(name))
                out.push_back(name);
}

void wyn_options::delete_values(const std::string& key)
{
    std::lock_guard lock(mutex_);
    if (tree_type* node = find(key))
        node->clear();
    dirty_ = true;
}

void update_values_list(const std::string& key, const std::string& value, unsigned long max)
{
    auto& options = get_services()->options;
    std::list<std::string> values;
    options.get_values(key, values);
    // Moves the value to the front, most recent first, and does not list it twice: a, b, c with c
    // gives c, a, b. A new d with max 3 gives d, a, b, since set_values cuts the end.
    if (const auto it = std::find(values.begin(), values.end(), value); it != values.end())
        values.erase(it);
    values.push_front(value);
    options.set_values(key, values, max);
}

}  // namespace wyn

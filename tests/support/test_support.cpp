/*
 * Gives tests surroundings they can change and read back. Temporary folders and the redirected
 * environment variable are tied to object lifetimes: constructors set them up and destructors undo
 * them. Log text arrives through the logger's write, is kept under one mutex and leaves as copies,
 * so a test can read while other threads log. The free functions build fixture files, read them
 * back and look into a process's memory map.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace jup_test {

temp_dir::temp_dir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place, so the pattern holds
    // the real folder name afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/jup-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

temp_dir::~temp_dir()
{
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory follows links, so the link test keeps the permission change from reaching a
        // folder outside the tree. The change comes before the iterator steps into the folder,
        // which has to be readable by then.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The iterator visits what lies below the root, so the root needs a call of its own.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string temp_dir::operator/(const std::string& relative) const
{
    return path_ + "/" + relative;
}

void capture_logger::write(const std::string& text)
{
    std::lock_guard lock(mutex_);
    lines_.push_back(text);
}

std::vector<std::string> capture_logger::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> capture_logger::messages() const
{
    // The stamp is "dd/mm/yy hh:mm:ss" and two spaces.
    constexpr std::size_t stamp_size = 19;
    std::vector<std::string> out;
    // lines() takes the lock and returns a copy; holding the non-recursive mutex here as well
    // would deadlock. A 25-character line keeps the 5 characters from index 19 on and loses its
    // last one, the newline.
    for (const auto& line : lines())
        out.push_back(line.size() > stamp_size ? line.substr(stamp_size, line.size() - stamp_size - 1)
                                               : line);
    return out;
}

bool capture_logger::contains(const std::string& text) const
{
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

void capture_logger::clear()
{
    std::lock_guard lock(mutex_);
    lines_.clear();
}

capture_logger& test_log()
{
    static wyn::wyn_log log;
    // Runs once, after the log exists. Both statics last until the program ends, so the returned
    // reference stays valid from test to test.
    static auto capture = [] {
        auto logger = std::make_shared<capture_logger>();
        log.add_logger(logger);
        return logger;
    }();
    return *capture;
}

config_home::config_home()
{
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
        old_ = old;
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
}

config_home::~config_home()
{
    // The optional tells a variable that was unset from one set to an empty value. The folder
    // member is destroyed after this body, when the variable no longer names it.
    if (old_)
        setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << content;
}

void make_tree(const std::string& root,
               std::initializer_list<std::pair<std::string, std::string>> entries)
{
    for (const auto& [relative, content] : entries) {
        const std::filesystem::path path = std::filesystem::path(root) / relative;
        if (!relative.empty() && relative.back() == '/') {
            std::filesystem::create_directories(path);
            continue;
        }
        std::filesystem::create_directories(path.parent_path());
        write_file(path.string(), content);
    }
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string, not an exception.
    s << in.rdbuf();
    return s.str();
}

bool maps_file(const std::string& name, const std::string& pid)
{
    std::ifstream maps("/proc/" + pid + "/maps");
    const bool folder = !name.empty() && name.back() == '/';
    std::string line;
    while (std::getline(maps, line)) {
        // The path is the last field; anonymous mappings have none.
        const auto slash = line.rfind('/');
        if (slash == std::string::npos || line.find(" /") == std::string::npos)
            continue;
        // The name is compared over its own length from just after the last slash, so a longer
        // version suffix still matches. The folder form looks only at the file's immediate parent.
        if (folder ? line.substr(0, slash + 1).ends_with("/" + name)
                   : line.compare(slash + 1, name.size(), name) == 0)
            return true;
    }
    return false;
}

}  // namespace jup_test

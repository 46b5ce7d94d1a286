// What the main window tests share: a fresh settings folder, a registry over the real local
// file system, and a fixture folder with one file of each look.
#pragma once

#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "core/posix/wyn_posix_filesystem.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace mainwin_test {

using jup_test::config_home;

inline void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Sets the modification time `hours` before now.
inline void age(const std::string& path, int hours)
{
    const auto then = std::chrono::system_clock::now() - std::chrono::hours(hours);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        then.time_since_epoch()).count();
    const timeval times[2] = {{static_cast<time_t>(seconds), 0},
                              {static_cast<time_t>(seconds), 0}};
    ::utimes(path.c_str(), times);
}

// A folder with a directory, a hidden file, a file changed 71 hours ago, one changed 73 hours
// ago and a plain file to be marked; everything but the recent file is older than 72 hours.
struct fixture_folder {
    jup_test::temp_dir dir;

    fixture_folder()
    {
        ::mkdir((dir / "Documents").c_str(), 0755);
        write_file(dir / ".Hidden_file", "h");
        write_file(dir / "recent.txt", "r");
        write_file(dir / "old.txt", "o");
        write_file(dir / "marked.txt", "m");
        for (const char* name : {"Documents", ".Hidden_file", "old.txt", "marked.txt"})
            age(dir / name, 73);
        age(dir / "recent.txt", 71);
    }
};

// A registry over the real local file system, showing hidden files, with the panel `view_id`
// set to open `path` in list or brief mode.
struct registry {
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};

    registry()
    {
        reg.preferences.set_show_hidden_files(true);
        reg.keyboard_manager.init();
    }
    void place_view(unsigned view_id, const std::string& path, bool brief)
    {
        const std::string prefix = "view" + std::to_string(view_id);
        reg.options.set_string(prefix + ".path", path);
        reg.options.set_value_bool(prefix + ".brief_mode", brief);
    }
};

}  // namespace mainwin_test

// Where the options files live.
#pragma once

#include <string>

namespace wyn {

// The folders that decide where the options files are.
struct wyn_config_dirs {
    std::string exec_dir;
    // The program's data folder, which holds the defaults file.
    std::string resource_dir;
    // The user's settings folder, used when the executable's folder is unsuitable.
    std::string home_dir;
    // The root of the file system; a folder on its volume is never used for settings.
    std::string root_dir = "/";

    // The folders of the running program.
    static wyn_config_dirs current();
};

// True when the user file must not live in `exec_dir`: its volume cannot be examined, is
// read-only, not local or the root volume, or the folder cannot be written. Logs the reason.
bool is_location_home_dir(const std::string& exec_dir, const std::string& root_dir);

// The user file "jup.xml" (beside the executable, else in the settings folder, which is
// created here with mode 0700) or the defaults file "jup_def.xml" (in the data folder, else
// beside the executable).
std::string detect_config_path(bool user, const wyn_config_dirs& dirs);

// What the window says once when the settings file or the log cannot be written (a home
// folder that is read-only, say): names what is lost and where; empty when both can.
std::string storage_notice(const std::string& settings_file, const std::string& log_folder);

}  // namespace wyn

// The desktop system service: processes, plug-in libraries, version and language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "wyn_faces.h"

namespace wyn::macos {

class wyn_macos_system : public wyn_system_face {
public:
    wyn_macos_system();

    // Answers true and fills nothing: commands are run by the shell, which finds them itself.
    bool lookup_executable(const std::string& name, const std::string& directory,
                           std::string& path, std::string& arguments, int exec_type) override;
    // Starts `$SHELL -c command` (`/bin/sh` when $SHELL is no absolute path to an
    // executable) in `directory` as a detached process, inside the terminal emulator when
    // `in_terminal`; an empty command in a terminal starts the emulator alone, its shell
    // working in `directory`. True when the program was started.
    bool create_process(const std::string& command, const std::string& directory,
                        bool in_terminal) override;
    // Opens `name` + ".so" from the plug-in folder; null when it is absent or broken, or when
    // the folder is unknown. The handle stays open for the rest of the run.
    void* load_plugin(const std::string& name) override;
    void* get_plugin_function(void* handle, const std::string& name) override;
    bool get_version_info(wyn_version_info& info) override;
    std::shared_ptr<wyn_thread_state> create_thread_state() override;
    std::shared_ptr<wyn_root_impersonalizator> create_impersonalizator() override;
    // "ru" when the language of messages is Russian, else "en".
    std::string get_current_language_suffix() override;

    // The plug-in folder; by default the executable's folder. Empty means unknown.
    void set_plugin_dir(std::string dir);
    // The version text "major.minor.build"; by default the program's own. Forgets what was
    // read before.
    void set_version_text(std::string text);

    // The emulator `create_process` starts for a terminal: the option "terminal.emulator",
    // else $TERMINAL, else "x-terminal-emulator".
    static std::string terminal_emulator();
    // What the terminal runs for a command: `/bin/sh -c SCRIPT SHELL COMMAND` runs the
    // command in the user's shell, then that shell, which keeps the terminal open.
    static const char* const c_keep_terminal_script;

private:
    std::optional<std::string> plugin_dir_;
    std::string version_text_;
    // major, minor, build; the build doubles as the state: 0 not read yet, -1 reading failed.
    std::int32_t version_[3] = {0, 0, 0};
};

}  // namespace wyn::macos

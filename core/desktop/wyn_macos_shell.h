// The desktop shell service: opening files with the desktop and listing rules.
#pragma once

#include <set>
#include <string>

#include "wyn_faces.h"

namespace wyn::macos {

// Opens local files with the desktop's default application through an opener program
// (`gio open` or `xdg-open`) and decides which listed entries are hidden or not listed.
// Main thread only.
class wyn_macos_shell : public wyn_shell_face {
public:
    wyn_macos_shell();
    ~wyn_macos_shell();

    // Hands an absolute local path to the opener and waits a moment for its verdict. Never
    // runs the file itself, whatever its mode. True on failure: not a local path, no opener,
    // or the opener reported an error (no application for the file, say).
    bool exec(const std::string& path, bool executable) override;
    // False for an excluded path; marks dot files and the hidden paths as hidden. The parent
    // entry is left as it is.
    bool pre_add_file(std::shared_ptr<wyn_file> file) override;
    // Directories are never packages on this desktop.
    bool is_directory_bundle(const std::string& path) override;
    // False when there is no GUI application (and so no clipboard).
    bool copy_text_to_clipboard(const std::string& text) override;

    // The opener program by path; a program named "gio" is given "open" first. Empty: the
    // first of gio and xdg-open found on PATH at each call.
    void set_opener(const std::string& program) { opener_ = program; }
    // Reads "shell.hidden_paths" and "shell.excluded_paths" from the user options again.
    void reload_paths();

private:
    void load_paths_once();

    std::set<std::string> hidden_paths_;
    std::set<std::string> excluded_paths_;
    bool paths_from_options_ = false;
    std::string opener_;
};

}  // namespace wyn::macos

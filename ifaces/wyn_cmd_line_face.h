// The command line below the panels: the core's model and what it asks of the desktop field.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace wyn {

// The desktop's command-line field. All texts are UTF-8. Main thread. The command line does
// not own it.
class wyn_cmd_line_ui {
public:
    // Gives the field the keyboard focus and appends `text` (after one blank when the field
    // is not empty), with the caret at the end.
    virtual void activate_cmd_line(const std::string& text) = 0;
    // Shows `text` as the prompt.
    virtual void set_path_text(const std::string& text) = 0;
    // Replaces the field's text, or appends it after one blank when `append`.
    virtual void set_cmd_line_text(const std::string& text, bool append) = 0;
    virtual std::string get_cmd_line_text() = 0;
    // True while the field is being edited.
    virtual bool is_focused() = 0;

protected:
    ~wyn_cmd_line_ui() = default;
};

// The command line's model: the prompt, the history of run commands and the run-in-terminal
// switch. The processor owns it. Main thread only.
class wyn_cmd_line_face {
public:
    // Reads the history and the switch from the user options and starts following the
    // panels' directory notices. Once, at start-up.
    virtual void init() = 0;
    // A key no panel and no keyboard shortcut used: Escape, Control+Return and
    // Shift+Control+Return, and letters and digits that start typing. True when used.
    virtual bool process_key(std::uint32_t key, bool unused) = 0;
    // Keeps `ui` (may be null) and shows the current prompt on it.
    virtual void set_ui(wyn_cmd_line_ui* ui) = 0;
    virtual wyn_cmd_line_ui* get_ui() = 0;
    // The history, oldest first.
    virtual void get_history(std::list<std::string>& out) const = 0;
    // Replaces and stores the history; the newest entries are kept within the limit.
    virtual void set_history(const std::list<std::string>& history) = 0;
    virtual bool is_run_in_terminal() const = 0;
    virtual void set_run_in_terminal(bool in_terminal) = 0;
    // Moves `cmd` to the newest end of the history (an equal entry is dropped) and stores it.
    // A server address in it is kept without its password; so are those of `set_history`.
    virtual void add_cmd_to_history(const std::string& cmd) = 0;
    // Walks the history from the oldest entry to the newest and around again; empty when
    // there is no history.
    virtual std::string get_next_history_cmd() = 0;
    // Hands the line to the terminal service; true when something was run.
    virtual bool run_command(const std::string& cmd, bool in_terminal) = 0;
    // Never completes: false.
    virtual bool auto_complete_text(const std::string& text, std::string& out, int& start,
                                    int& end) = 0;
    // Gives the keyboard focus back to the active panel.
    virtual void actvate_view() = 0;

protected:
    ~wyn_cmd_line_face() = default;
};

}  // namespace wyn

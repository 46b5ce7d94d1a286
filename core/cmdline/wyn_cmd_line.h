// The command line's model: prompt, history, run-in-terminal switch and the keys it takes.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>

#include "wyn_cmd_line_face.h"
#include "wyn_faces.h"

namespace wyn {

// What the desktop field does with an editing key of its own (keys typed into the field,
// not the panel's).
enum class wyn_cmd_line_field_key {
    // Not a command-line key; the field edits as usual.
    none,
    // Escape, Up: empty the field and give the focus back to the panel.
    leave,
    // Down: open the history menu at the field.
    history_menu,
    // Control+E: show the next history entry, all of it selected.
    scroll_history,
};

// Maps a key code (panel layout: character in bits 0-15, modifier bits) typed into the field.
wyn_cmd_line_field_key cmd_line_field_key(std::uint32_t key);

class wyn_cmd_line : public wyn_cmd_line_face {
public:
    // How many commands the history keeps, in memory and in the options.
    static constexpr std::size_t c_history_limit = 200;

    explicit wyn_cmd_line(wyn_processor_face& processor) : processor_(processor) {}
    virtual ~wyn_cmd_line();
    wyn_cmd_line(const wyn_cmd_line&) = delete;
    wyn_cmd_line& operator=(const wyn_cmd_line&) = delete;

    void init() override;
    bool process_key(std::uint32_t key, bool unused) override;
    void set_ui(wyn_cmd_line_ui* ui) override;
    wyn_cmd_line_ui* get_ui() override { return ui_; }
    void get_history(std::list<std::string>& out) const override;
    void set_history(const std::list<std::string>& history) override;
    bool is_run_in_terminal() const override { return run_in_terminal_; }
    void set_run_in_terminal(bool in_terminal) override;
    void add_cmd_to_history(const std::string& cmd) override;
    std::string get_next_history_cmd() override;
    bool run_command(const std::string& cmd, bool in_terminal) override;
    bool auto_complete_text(const std::string& text, std::string& out, int& start,
                            int& end) override;
    void actvate_view() override;

    // What Return in the field does: runs the line with the current switch and, when it
    // ran, records it in the history. True when it ran.
    bool execute(const std::string& cmd);
    // The field's Control+E: the next history entry replaces the field's text; returns it.
    std::string scroll_history();

    const std::string& get_prompt() const { return prompt_; }
    void on_files_changed(std::shared_ptr<notify::wyn_notify_info> info);
    // The active panel's cursor file: its full path, or only its file name.
    std::string get_path_from_view(bool full_path);

private:
    void start_typing(const std::string& text);
    void store_history();

    wyn_processor_face& processor_;
    wyn_cmd_line_ui* ui_ = nullptr;
    std::list<std::string> history_;
    bool run_in_terminal_ = false;
    std::size_t history_cursor_ = 0;
    std::string prompt_;
    boost::signals2::scoped_connection subscription_;
};

}  // namespace wyn

/*
 * Keeps the state behind the command line and turns keys into text for its field. Panel keys reach
 * process_key, which clears the field or starts a line in it; execute hands a finished line to the
 * terminal service and records it once it ran. init loads the saved history and switch and
 * subscribes to folder changes, which update the prompt. The UI may be absent, so its pointer is
 * checked before use.
 */
#include "core/cmdline/wyn_cmd_line.h"

#include <algorithm>
#include <iterator>

#include "core/panel/wyn_context.h"
#include "core/cmdline/wyn_shell_words.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_status_bar_face.h"

namespace wyn {

namespace {

const char* const c_history_key = "cmd_line.history";
const char* const c_run_in_terminal_key = "cmd_line.run_in_terminal";

constexpr std::uint32_t c_escape = 0x1B;
constexpr std::uint32_t c_control_return = c_key_control | 0x0D;
constexpr std::uint32_t c_shift_control_return = c_key_shift | c_key_control | 0x0D;

bool is_ascii_alnum(std::uint32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lower_ascii(std::uint32_t c)
{
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// Keeps the newest `limit` entries (the list is oldest first).
void keep_newest(std::list<std::string>& history, std::size_t limit)
{
    while (history.size() > limit)
        history.pop_front();
}

// The line with every server address in it written without its password ("cd
// ftp://u:pw@h/" -> "cd ftp://u@h/"): the history is kept in the settings file, which is
// no place for a password.
std::string without_passwords(const std::string& line)
{
    if (line.find("://") == std::string::npos)
        return line;
    std::string out;
    out.reserve(line.size());
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t word_end = std::min(line.find_first_of(" \t", pos), line.size());
        const std::string word = line.substr(pos, word_end - pos);
        out += word.find("://") == std::string::npos ? word : path_api::strip_url_password(word);
        const std::size_t next = std::min(line.find_first_not_of(" \t", word_end), line.size());
        out.append(line, word_end, next - word_end);
        pos = next;
    }
    return out;
}

// The result tells init whether the settings still hold a password and must be written again.
bool strip_passwords(std::list<std::string>& history)
{
    bool changed = false;
    for (auto& line : history) {
        std::string stripped = without_passwords(line);
        if (stripped != line) {
            line = std::move(stripped);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

wyn_cmd_line_field_key cmd_line_field_key(std::uint32_t key)
{
    // The whole code is compared, so Escape or an arrow with a modifier bit set falls through to
    // none.
    switch (key) {
    case 0x1B:
    case 0xF700: return wyn_cmd_line_field_key::leave;
    case 0xF701: return wyn_cmd_line_field_key::history_menu;
    // Control+E as the character, as caps lock gives it, and as the control code that
    // keyboard layouts put in the event's text.
    case 0x40065:
    case 0x40045:
    case 0x40005: return wyn_cmd_line_field_key::scroll_history;
    default: return wyn_cmd_line_field_key::none;
    }
}

wyn_cmd_line::~wyn_cmd_line() = default;

void wyn_cmd_line::init()
{
    wyn_service* services = get_services();
    history_.clear();
    services->options.get_values(c_history_key, history_);
    keep_newest(history_, c_history_limit);
    history_cursor_ = 0;
    // An earlier version kept typed passwords: they leave the settings now.
    if (strip_passwords(history_))
        store_history();
    // The callback holds a bare this; the scoped connection ends the subscription when this object
    // is destroyed.
    subscription_ = services->subscribe_files_changed(
        [this](wyn_notify_ptr info) { on_files_changed(std::move(info)); });
    run_in_terminal_ = services->options.get_value_bool(c_run_in_terminal_key, false);
}

bool wyn_cmd_line::process_key(std::uint32_t key, bool)
{
    if (key == c_escape) {
        if (ui_)
            ui_->set_cmd_line_text("", false);
        return true;
    }
    if (key == c_control_return || key == c_shift_control_return) {
        // An empty path is passed on as it is, because shell_quote would turn it into two quote
        // characters in the field.
        const std::string path = get_path_from_view(key == c_shift_control_return);
        // The line is run by a shell: a name with blanks or shell characters must stay one
        // word and never become a command of its own.
        start_typing(path.empty() ? path : shell_quote(path));
        return true;
    }
    // A code above 0xFFFF carries modifier bits and is left to other handlers. A plain 'R' starts
    // the line as "r".
    if (key > 0xFFFF || !is_ascii_alnum(key))
        return false;
    start_typing(std::string(1, lower_ascii(key)));
    return true;
}

void wyn_cmd_line::start_typing(const std::string& text)
{
    if (wyn_status_bar_face* status_bar = processor_.get_status_bar())
        status_bar->activate_segment(status_segment_cmd_line);
    if (ui_)
        ui_->activate_cmd_line(text);
}

void wyn_cmd_line::set_ui(wyn_cmd_line_ui* ui)
{
    // A folder change that came before the UI was attached is only in prompt_, so it is shown now.
    // Null detaches the UI.
    ui_ = ui;
    if (ui_)
        ui_->set_path_text(prompt_);
}

void wyn_cmd_line::get_history(std::list<std::string>& out) const
{
    out = history_;
}

void wyn_cmd_line::set_history(const std::list<std::string>& history)
{
    history_ = history;
    keep_newest(history_, c_history_limit);
    strip_passwords(history_);
    history_cursor_ = 0;
    store_history();
}

void wyn_cmd_line::set_run_in_terminal(bool in_terminal)
{
    run_in_terminal_ = in_terminal;
    get_services()->options.set_value_bool(c_run_in_terminal_key, in_terminal);
}

void wyn_cmd_line::add_cmd_to_history(const std::string& typed)
{
    // Stripping comes before the lookup so that the line is compared in its stored form: the same
    // address typed with two passwords gives one entry. A repeated line moves to the newest end:
    // a, b, then a again leaves b, a.
    const std::string cmd = without_passwords(typed);
    // Commands are case-sensitive: "LS" and "ls" are different lines.
    if (const auto it = std::find(history_.begin(), history_.end(), cmd); it != history_.end())
        history_.erase(it);
    history_.push_back(cmd);
    keep_newest(history_, c_history_limit);
    store_history();
}

void wyn_cmd_line::store_history()
{
    // The list is already cut to the newest entries; the store writes it whole.
    get_services()->options.set_values(c_history_key, history_, c_history_limit);
}

std::string wyn_cmd_line::get_next_history_cmd()
{
    // The list can shrink between calls, so the cursor is checked here and not after the
    // increment. With three entries the calls give 0, 1, 2 and then 0 again, oldest first; an
    // empty history gives an empty string.
    if (history_cursor_ >= history_.size())
        history_cursor_ = 0;
    if (history_.empty())
        return {};
    std::string cmd = *std::next(history_.begin(), static_cast<long>(history_cursor_));
    ++history_cursor_;
    return cmd;
}

bool wyn_cmd_line::run_command(const std::string& cmd, bool in_terminal)
{
    return get_services()->terminal.translate_cmd(cmd, in_terminal);
}

bool wyn_cmd_line::auto_complete_text(const std::string&, std::string&, int&, int&)
{
    return false;
}

void wyn_cmd_line::actvate_view()
{
    if (wyn_context* view = processor_.get_active_view())
        view->set_focus();
}

bool wyn_cmd_line::execute(const std::string& cmd)
{
    // A blank line or a folder change that found nothing returns false and stays out of the
    // history.
    if (!run_command(cmd, run_in_terminal_))
        return false;
    add_cmd_to_history(cmd);
    return true;
}

std::string wyn_cmd_line::scroll_history()
{
    // With an empty history this empties the field.
    std::string cmd = get_next_history_cmd();
    if (ui_)
        ui_->set_cmd_line_text(cmd, false);
    return cmd;
}

void wyn_cmd_line::on_files_changed(std::shared_ptr<notify::wyn_notify_info> info)
{
    if (!info || info->kind != notify::notify_current_dir_changed || info->paths.empty())
        return;
    // The prompt is kept even without a UI, for set_ui to show later; "/home/u" becomes
    // "/home/u>".
    prompt_ = info->paths.front() + ">";
    if (ui_)
        ui_->set_path_text(prompt_);
}

std::string wyn_cmd_line::get_path_from_view(bool full_path)
{
    wyn_context* view = processor_.get_active_view();
    if (!view)
        return {};
    const std::string path = view->get_selected_path();
    if (full_path || path.empty())
        return path;
    std::string filename;
    path_api::split_path(path, nullptr, nullptr, nullptr, &filename);
    return filename;
}

}  // namespace wyn

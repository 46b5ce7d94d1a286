#include "core/cmdline/wyn_terminal.h"

#include <boost/regex.hpp>

#include "core/commands/wyn_command.h"
#include "core/panel/wyn_context.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn {

namespace {

// The word must be followed by a blank: "lsof", "lsblk" and "cdrecord" are programs.
const boost::regex& directory_line_pattern()
{
    static const boost::regex pattern(R"(^\s*(?:cd|ls)\s+(.+?)\s*$)");
    return pattern;
}

bool is_quoted(const std::string& text)
{
    return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
           text.back() == text.front();
}

// Lists, pipes, redirections, substitutions and patterns: a line for the shell, such as
// "cd build && make" or "ls *.txt", not a folder name (a name holding them is quoted).
bool has_shell_syntax(const std::string& text)
{
    return text.find_first_of(";|&<>`$*?") != std::string::npos;
}

}  // namespace

bool wyn_terminal::parse_directory_line(const std::string& cmd, std::string& target)
{
    boost::smatch match;
    if (!boost::regex_match(cmd, match, directory_line_pattern()))
        return false;
    const std::string typed = match[1].str();
    if (is_quoted(typed)) {
        target = typed.substr(1, typed.size() - 2);
        return !target.empty();
    }
    // "ls -la", "cd -": options and the shell's own shorthands are no folders.
    if (typed.front() == '-' || has_shell_syntax(typed))
        return false;
    target = typed;
    return true;
}

bool wyn_terminal::translate_cmd(const std::string& cmd, bool run_in_terminal)
{
    if (cmd.find_first_not_of(" \t") == std::string::npos)
        return false;
    wyn_context* view = processor_.get_active_view();
    const std::string dir = view ? view->get_current_directory() : std::string();

    std::string target;
    if (!parse_directory_line(cmd, target))
        return create_process(cmd, run_in_terminal);

    std::string path = path_api::construct_absolute_path(dir, target);
    std::string normalized;
    if (path_api::normalize_path(path, normalized))
        path = normalized;
    try {
        return opend_directory(path);
    } catch (const wyn_exception& e) {
        process_wyn_exception(e, true);
    } catch (const std::exception& e) {
        process_std_exception(e);
    }
    return false;
}

bool wyn_terminal::opend_directory(const std::string& path)
{
    std::shared_ptr<wyn_file> file;
    get_services()->filesystem_man.get_by_path(path, file, throw_error_handler);
    if (!file) {
        WYN_LOG(2) << "terminal: nothing found at " << print::print_path(path);
        return false;
    }
    auto context = std::make_shared<command::wyn_command_context>();
    context->object = file;
    context->active_view = processor_.get_active_view();
    if (context->active_view)
        context->view_id = context->active_view->get_view_id();
    processor_.run_command(wyn_action::open_object, wyn_run_details{0, false}, context);
    return true;
}

bool wyn_terminal::create_process(const std::string& command_line, bool run_in_terminal)
{
    auto context = std::make_shared<command::wyn_command_context>();
    context->command_line = command_line;
    context->run_in_terminal = run_in_terminal;
    if (wyn_context* view = processor_.get_active_view()) {
        context->current_directory = view->get_current_directory();
        // Lets the processor record the folder as visited.
        context->active_view = view;
        context->view_id = view->get_view_id();
    }
    processor_.run_command(wyn_action::create_process, wyn_run_details{0, false}, context);
    return true;
}

}  // namespace wyn

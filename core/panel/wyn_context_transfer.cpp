// The panel's in-place rename, drops, drags and clipboard contents.
#include "core/commands/wyn_command.h"
#include "core/panel/wyn_context.h"
#include "core/panel/wyn_context_p.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn {

using context_detail::is_parent_entry;

namespace {

std::string directory_part(const std::string& path)
{
    std::string dir;
    path_api::split_path(path, &dir, nullptr, nullptr, nullptr);
    return dir;
}

std::string filename_part(const std::string& path)
{
    std::string filename;
    path_api::split_path(path, nullptr, nullptr, nullptr, &filename);
    return filename;
}

// A name the move command would take for a path: it would move the file elsewhere instead
// of renaming it in its folder.
bool leaves_the_folder(const std::string& name)
{
    // An embedded null is refused as well, since a call that takes a C string would stop there and
    // see a shorter name.
    return name.find(c_path_separator) != std::string::npos ||
           name.find('\0') != std::string::npos || name == c_current_directory_name ||
           name == c_parent_directory_name;
}

// "/a/b/" and "/a/b" name the same folder.
std::string without_trailing_separator(std::string path)
{
    // The size test keeps the root "/" from becoming an empty string.
    while (path.size() > 1 && path.back() == c_path_separator)
        path.pop_back();
    return path;
}

// True when `dir` is `path` itself or lies inside it.
bool is_inside(const std::string& dir, const std::string& path)
{
    if (dir == path)
        return true;
    // Closing the prefix with a separator keeps "/a/bc" from counting as inside "/a/b". A path
    // that already ends in one, like "/", must not get a second.
    const std::string prefix =
        path.ends_with(c_path_separator) ? path : path + c_path_separator;
    return dir.starts_with(prefix);
}

}  // namespace

void wyn_context::cancel_inplace_rename()
{
    WYN_LOG(2) << "inplace edit: canceled";
}

// Renames by running the move command on the current file with the new name as its target. An
// empty or unchanged name, or the parent entry, ends quietly.
void wyn_context::complete_inplace_rename(const std::string& new_name)
{
    WYN_LOG(2) << "inplace edit: complete, new name: " << print::print_path(new_name);
    const auto file = get_current_file();
    if (!file || is_parent_entry(*file) || new_name.empty() ||
        new_name == filename_part(file->path))
        return;
    if (leaves_the_folder(new_name)) {
        // The editor is gone by now: say why nothing happened.
        process_wyn_exception(wyn_exception(status_error_invalid_path,
                                            "in-place rename: a file name cannot be \".\", "
                                            "\"..\" or contain \"/\": " +
                                                print::print_path(new_name)),
                              true);
        return;
    }
    try {
        auto context = std::make_shared<command::wyn_command_context>();
        context->current_directory = directory_part(file->path);
        context->files.push_back(file);
        context->source_filesystem = file->filesystem;
        // A bare name here, not a directory; this is why names with a separator, "." and ".." were
        // turned away above.
        context->target_directory = new_name;
        context->active_view = this;
        context->target_view = this;
        context->view_id = view_id_;
        registry_->processor.run_command(wyn_action::move_files, wyn_run_details{0, true},
                                         context);
    } catch (const wyn_exception& e) {
        // Failures are reported here and do not reach the caller of the editor's completion.
        process_wyn_exception(e, false);
    } catch (const std::exception& e) {
        process_std_exception(e);
    }
}

bool wyn_context::on_drop_files(const std::list<std::string>& paths, int row, bool move,
                                bool check_only)
{
    if (!active_)
        return false;
    // A drop on a folder row goes into that folder, and one on the parent entry goes to the
    // directory above. A plain file or no row at all means the panel's own directory.
    std::string target = current_path_;
    if (const auto file = get_file(row); file && (file->flags & file_flag_directory))
        target = is_parent_entry(*file) ? directory_part(current_path_) : file->path;
    return on_drop_files(paths, target, move, check_only);
}

// The answer tells whether the drop is acceptable. `check_only` goes through the same tests and
// stops just before the command, so a trial and the real drop judge the paths alike.
bool wyn_context::on_drop_files(const std::list<std::string>& paths,
                                const std::string& target_dir, bool move, bool check_only)
{
    if (paths.empty())
        return false;
    // The trimmed form serves the comparisons below; the command gets target_dir as it was passed.
    const std::string target = without_trailing_separator(target_dir);
    auto context = std::make_shared<command::wyn_command_context>();
    context->target_directory = target_dir;
    context->target_view = this;
    for (const auto& path : paths) {
        try {
            std::shared_ptr<wyn_file> file;
            auto fs = registry_->filesystem_man.get_by_path(path, file, throw_error_handler);
            // The first path decides the source filesystem for the whole command.
            if (!context->source_filesystem)
                context->source_filesystem = fs;
            if (!file)
                continue;
            if (context->files.empty()) {
                context->current_directory = directory_part(file->path);
                // Files dropped onto the folder they come from have nowhere to go: with "/a/x" as
                // the first file and "/a/" as the target, both sides compare as "/a" and the drop
                // is refused.
                if (context->current_directory == target)
                    return false;
            }
            // A folder copied into itself would copy its own copy without end.
            if ((file->flags & file_flag_directory) && is_inside(target, file->path))
                return false;
            context->files.push_back(file);
        } catch (const wyn_exception& e) {
            // A path that fails is reported and left out, and the rest of the drop goes on.
            process_wyn_exception(e, false);
        } catch (const std::exception& e) {
            process_std_exception(e);
        }
    }
    if (context->files.empty())
        return false;
    if (!check_only)
        registry_->processor.run_command(move ? wyn_action::move_files : wyn_action::copy_files,
                                         wyn_run_details{0, true}, context);
    return true;
}

// Collects the marked files, or the cursor file, which thereby becomes marked. With nothing marked
// and the cursor on the parent entry the list stays empty and there is no drag. Use `out` only
// when the answer is true.
bool wyn_context::get_drag_contents(wyn_drag_contents& out)
{
    out = {};
    wyn_file_list files;
    get_selected_files(files, true);
    if (files.empty())
        return false;
    for (const auto& file : files) {
        if (is_parent_entry(*file))
            return false;
        out.paths.push_back(file->path);
        // A single file from such a filesystem turns the whole drag into a promise, and then the
        // extensions of all files are collected, not just that one's.
        if (file->filesystem && (file->filesystem->get_flags() & filesystem_flag_promised_drag))
            out.promise = true;
    }
    if (out.promise) {
        for (const auto& file : files) {
            std::string ext;
            path_api::split_path(file->path, nullptr, nullptr, &ext, nullptr);
            out.extensions.insert(ext);
        }
    }
    return true;
}

// Copies the marked files to the destination through the overload that takes a directory, so
// neither the active state nor a row matters. The names are returned whether or not that copy was
// accepted.
std::list<std::string> wyn_context::drop_promised_files(const std::string& destination)
{
    wyn_file_list files;
    get_selected_files(files, true);
    std::list<std::string> names, paths;
    for (const auto& file : files) {
        names.push_back(filename_part(file->path));
        paths.push_back(file->path);
    }
    on_drop_files(paths, destination, false, false);
    return names;
}

void wyn_context::get_clipboard_files(wyn_file_list& out)
{
    // Passing false leaves the marks alone, unlike a drag. The focused file stands in when nothing
    // is marked, but only if `out` came in empty.
    get_selected_files(out, false);
    if (!out.empty())
        return;
    if (const auto file = get_focused_file(); file && !is_parent_entry(*file))
        out.push_back(file);
}

}  // namespace wyn

#include "core/commands/wyn_open_command.h"

#include "core/commands/wyn_command_error_handler.h"

#include "core/panel/wyn_context.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::command {

namespace {

wyn_context& active_view(const wyn_command_context& context)
{
    if (!context.active_view)
        throw wyn_exception(status_error_internal, "open/no active view");
    return *context.active_view;
}

// Everything up to and including the first ":/" goes; a path without one stays as it is.
std::string strip_prefix(const std::string& path)
{
    const std::string separator = c_prefix_separator;
    const std::string::size_type pos = path.find(separator);
    return pos == std::string::npos ? path : path.substr(pos + separator.size());
}

}  // namespace

void wyn_open_command::invoke()
{
    active_view(*context_);
    const std::string name = print::print_action(action_);
    // Going up needs no entry under the cursor: an empty folder of a network or archive file
    // system lists no parent entry to stand on.
    if (action_ == wyn_action::open_parent) {
        WYN_LOG(2) << name << ": open parent";
        open_parent_directory();
        return;
    }
    const std::shared_ptr<wyn_file> object = context_->object;
    if (!object)
        throw wyn_exception(status_error_internal, "open/no file is selected");

    wyn_service& services = *get_services();
    const bool deep = action_ == wyn_action::open_deep;
    std::string path = object->path;
    std::string root;
    const std::uint32_t flags = object->flags;

    if (!(flags & file_flag_directory)) {
        if (services.filesystem_man.is_plugin_root(path, deep, root)) {
            WYN_LOG(2) << name << ": open plugin, path = " << print::print_path(path) << " -> "
                       << print::print_path(root);
            if (!open_asking(root)) return;
            open_directory(root);
        } else {
            WYN_LOG(2) << name << ": exec file, path = " << print::print_path(path);
            exec_file(object);
        }
        return;
    }
    if (flags & file_flag_parent) {
        WYN_LOG(2) << name << ": open parent, path = " << print::print_path(path);
        open_parent_directory();
        return;
    }
    const bool package = (flags & file_flag_package) != 0;
    if (package != deep) {
        WYN_LOG(2) << name << ": open bundle: , path = " << print::print_path(path);
        exec_file(object);
        return;
    }

    WYN_LOG(2) << name << ": open directory, path = " << print::print_path(path);
    const auto filesystem = services.filesystem_man.get_by_path(path, throw_error_handler);
    if (filesystem) {
        std::string target = resolve_link(*filesystem, path);
        if (!target.empty()) {
            WYN_LOG(2) << "... reparse directory: " << print::print_path(path) << " -> "
                       << print::print_path(target);
            path = std::move(target);
        }
    }
    open_directory(path);
}

bool wyn_open_command::open_asking(const std::string& root)
{
    // Opened here first, where the user can answer: a password for encrypted names, or
    // whether to see what a damaged archive still shows. The panel's own reading asks
    // nobody and then finds it open.
    wyn_command_error_handler asking;
    std::shared_ptr<wyn_file> entry;
    try {
        get_services()->filesystem_man.get_by_path(root, entry, asking);
    } catch (const wyn_exception& e) {
        // The user's own answer ended it; they have seen why.
        if (e.get_status() == status_break_by_user) return false;
        throw;
    }
    return entry != nullptr;
}

void wyn_open_command::open_directory(const std::string& path)
{
    active_view(*context_).set_current_path(path, reload_store_path | reload_enter_directory);
}

void wyn_open_command::open_parent_directory()
{
    wyn_context& view = active_view(*context_);
    std::string left;
    const std::string parent = parent_directory(context_->current_directory, &left);
    if (parent.empty())
        return;
    view.set_current_path(parent, left, reload_store_path | reload_enter_directory);
}

std::string wyn_open_command::parent_directory(const std::string& current, std::string* left)
{
    std::string parent;
    path_api::split_path(current, &parent, nullptr, nullptr, nullptr);
    // The root is its own parent: re-reading it would only lose the cursor.
    if (parent.empty() || parent == current)
        return {};
    std::string entry = current;
    std::shared_ptr<wyn_file> file;
    get_services()->filesystem_man.get_by_path(parent, file, silent_error_handler);
    if (!file) {
        // The top of an archive: its parent is no entry of the archive's file system.
        parent = strip_prefix(parent);
        entry = strip_prefix(entry);
    }
    if (left)
        *left = std::move(entry);
    return parent;
}

void wyn_open_command::exec_file(const std::shared_ptr<wyn_file>& file)
{
    std::shared_ptr<wyn_file_task> task;
    if (file->filesystem)
        task = file->filesystem->create_task(verb_open, file->path, {}, nullptr,
                                             throw_error_handler);
    if (task) {
        task->run();
        return;
    }
    // The execute bit says nothing about what the user wants: files from FAT sticks and
    // archives often carry it. Every file opens like a document, with its application.
    if (get_services()->shell.exec(file->path, false))
        throw wyn_file_exception(status_error_not_implemented, place_open_file, file->path,
                                 "open file", 0);
}

std::string wyn_open_command::resolve_link(wyn_filesystem& filesystem, const std::string& path)
{
    std::string target;
    if (!filesystem.parse_link(path, target, ignore_error_handler) || target.empty())
        return {};
    if (target.front() == c_path_separator)
        return target;
    // A relative target counts from the folder that holds the link (/bin -> usr/bin), not
    // from the folder the panel shows.
    std::string folder;
    path_api::split_path(path, &folder, nullptr, nullptr, nullptr);
    std::string resolved;
    if (!path_api::normalize_path(path_api::append_path(folder, target, ""), resolved))
        return {};
    return resolved;
}

}  // namespace wyn::command

/*
 * Walks a selection's subtree into a flat list and picks the watched directories that a change
 * notice concerns. The public walks differ in what they pass on: a matcher with a pattern goes to
 * the walk by names, the others share one loop over an explicit stack. For each entry that loop
 * sets the name offset, checks the length, matches, and then decides separately whether to
 * descend. The descent rules in `detail` also serve the walk by names, so both enter the same
 * kinds of entries. Cancelling or an abort leaves by exception, with the entries found so far
 * still in the caller's list.
 */
#include "core/commands/wyn_fileset.h"

#include <cerrno>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "core/commands/wyn_fileset_p.h"
#include "wyn_faces.h"
#include "wyn_path_api.h"

namespace wyn::command {

namespace {

// The directories a walk has entered, by what tells two ways into one directory apart.
class visited_directories {
public:
    // False when `file` was entered before.
    bool enter(const wyn_file& file)
    {
        // Tests and records in one step: the insertion fails when the identity is already there.
        return identities_.insert(detail::identity_of(file)).second;
    }

private:
    std::set<std::string> identities_;
};

// Passes a listing's questions on and remembers whether anything was left out.
class listing_handler : public wyn_error_handler {
public:
    // Keeps only a reference, so `inner` must outlive the listing.
    explicit listing_handler(wyn_error_handler& inner) : inner_(inner) {}
    wyn_error_action process_error(const wyn_file_exception& e, unsigned allowed) override
    {
        const wyn_error_action answer = inner_.process_error(e, allowed);
        // A retry may still yield the whole listing, so it alone leaves the mark unset. Once set,
        // the mark stays, even if later questions are answered with a retry.
        if (answer != action_retry) incomplete_ = true;
        return answer;
    }
    bool incomplete() const { return incomplete_; }

private:
    wyn_error_handler& inner_;
    bool incomplete_ = false;
};

constexpr const char* c_too_deep = "copy: the path is too long for the target";

// False when `entry`'s path below the walk's start is longer than `longest`: offered once
// for the entry (skip, skip all, abort; abort throws), and nothing below it is visited.
bool fits(const wyn_file& entry, unsigned long name_offset, std::size_t longest,
          wyn_error_handler& handler, std::set<std::string>* incomplete)
{
    // The first test keeps the unsigned subtraction from wrapping around. For "/src/docs/a.txt"
    // (15 bytes) with offset 5, the remaining 10 bytes pass when `longest` is 10 and are refused
    // when it is 9.
    if (entry.path.size() <= name_offset || entry.path.size() - name_offset <= longest)
        return true;
    const wyn_file_exception e(status_error_invalid_path, place_read_directory, entry.path,
                               c_too_deep, ENAMETOOLONG);
    if (handler.process_error(e, action_abort | action_skip | action_skip_all) == action_abort)
        throw e;
    // The parent is recorded, not the entry: it is the parent's contents that the result no longer
    // holds in full.
    if (incomplete) incomplete->insert(path_api::parent_of(entry.path));
    return false;
}

// Depth-first walk with its own stack. `incomplete` may be null when the caller does not want to
// know what was left out; the default `longest` refuses nothing.
void walk_subtree(std::shared_ptr<wyn_file> file, bool scan_plugins,
                  const std::shared_ptr<wyn_progress>& progress, wyn_file_list& out,
                  wyn_file_matcher& matcher, const std::shared_ptr<wyn_file_notifier>& notifier,
                  unsigned long name_offset, wyn_error_handler& handler,
                  std::set<std::string>* incomplete,
                  std::size_t longest = std::numeric_limits<std::size_t>::max())
{
    if (!file)
        return;
    visited_directories visited;
    // Entries still to visit with their name offsets, the next one at the back.
    std::vector<std::pair<std::shared_ptr<wyn_file>, unsigned long>> pending{
        {std::move(file), name_offset}};
    while (!pending.empty()) {
        auto [entry, offset] = std::move(pending.back());
        pending.pop_back();
        // Entering the entry for the parent directory would lead the walk upwards, out of the
        // subtree.
        if (!entry || detail::is_parent_entry(*entry))
            continue;

        // Set before matching, because `out` and the notifier receive this same object.
        entry->name_offset = static_cast<std::int32_t>(offset);
        if (!fits(*entry, offset, longest, handler, incomplete))
            continue;
        if (matcher.match(entry)) {
            out.push_back(entry);
            if (notifier)
                notifier->notify_file(entry);
        }

        std::string dir;
        auto filesystem = detail::descent_filesystem(*entry, scan_plugins, dir);
        // Independent of the match above: a directory the matcher refuses is still entered, since
        // entries below it may match. Only entries that can be entered are recorded as visited.
        if (filesystem && visited.enter(*entry)) {
            wyn_file_list children;
            listing_handler listing(handler);
            filesystem->read_directory(dir, children, call_sync, listing, nullptr);
            if (incomplete && listing.incomplete()) incomplete->insert(entry->path);
            const unsigned long below = detail::children_offset(entry->path, dir, offset);
            // Pushed in reverse because the stack is taken from the back: for children a and b, a
            // is popped first and its whole subtree is done before b.
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                pending.emplace_back(*child, below);
        }

        if (progress && progress->is_cancelled())
            throw wyn_exception(status_break_by_user, "enumerate files");
    }
}

}  // namespace

namespace detail {

std::shared_ptr<wyn_filesystem> descent_filesystem(const wyn_file& file, bool scan_plugins,
                                                   std::string& dir)
{
    // Holds for directories; for a plug-in root, `is_plugin_root` supplies the path to read
    // instead.
    dir = file.path;
    // A link leads outside the selection, or back into it.
    if (file.flags & file_flag_link)
        return {};
    if (file.flags & file_flag_directory)
        return file.filesystem;
    if (!scan_plugins)
        return {};
    wyn_filesystem_man_face& manager = get_services()->filesystem_man;
    if (!manager.is_plugin_root(file.path, false, dir))
        return {};
    return manager.get_by_path(dir, ignore_error_handler);
}

bool is_parent_entry(const wyn_file& file)
{
    return (file.flags & file_flag_directory) && (file.flags & file_flag_parent);
}

unsigned long children_offset(const std::string& entry_path, const std::string& dir,
                              unsigned long name_offset)
{
    if (dir.size() > entry_path.size() && dir.ends_with(entry_path))
        return name_offset + (dir.size() - entry_path.size());
    return name_offset;
}

std::string identity_of(const wyn_file& file)
{
    // Without a file system the path itself has to serve as the identity.
    return file.filesystem ? file.filesystem->entry_identity(file.path) : file.path;
}

}  // namespace detail

void fill_files_subtree(std::shared_ptr<wyn_file> file, bool scan_plugins,
                        std::shared_ptr<wyn_progress> progress, wyn_file_list& out,
                        wyn_file_matcher& matcher, std::shared_ptr<wyn_file_notifier> notifier,
                        unsigned long name_offset)
{
    // A search turns most entries away by their names: it need not examine them.
    if (matcher.has_pattern()) {
        detail::walk_by_names(std::move(file), scan_plugins, progress, out, matcher, notifier,
                              name_offset);
        return;
    }
    // No handler to ask and no set to fill: what cannot be listed is passed over without the
    // caller learning of it.
    walk_subtree(std::move(file), scan_plugins, progress, out, matcher, notifier, name_offset,
                 ignore_error_handler, nullptr);
}

void fill_files_subtree(std::shared_ptr<wyn_file> file, std::shared_ptr<wyn_progress> progress,
                        wyn_file_list& out, unsigned long name_offset)
{
    // A matcher without a pattern accepts every entry, so the call below takes the plain walk, not
    // the one by names.
    wyn_file_matcher matcher(nullptr, false);
    fill_files_subtree(std::move(file), false, std::move(progress), out, matcher, nullptr,
                       name_offset);
}

unsigned long name_offset_of(const wyn_file& file)
{
    // A negative offset means that none has been set. Otherwise "/home/docs" gives 6, and a path
    // without a separator gives 0.
    if (file.name_offset >= 0) return static_cast<unsigned long>(file.name_offset);
    const auto slash = file.path.rfind(c_path_separator);
    return slash == std::string::npos ? 0 : slash + 1;
}

void fill_files_subtree(std::shared_ptr<wyn_file> file, std::shared_ptr<wyn_progress> progress,
                        wyn_file_list& out, unsigned long name_offset, wyn_error_handler& handler,
                        std::set<std::string>& incomplete, std::size_t longest)
{
    wyn_file_matcher matcher(nullptr, false);
    walk_subtree(std::move(file), false, progress, out, matcher, nullptr, name_offset, handler,
                 &incomplete, longest);
}

void create_notify_target(const std::shared_ptr<wyn_command_context>& context,
                          std::list<std::string>& out)
{
    out.push_back(context->current_directory);
    out.push_back(context->target_directory);
}

void fill_notify_fileset(const std::string& path, const std::list<std::string>& targets,
                         const std::shared_ptr<notify::wyn_notify_info>& info)
{
    if (!info)
        return;
    std::string directory;
    path_api::split_path(path, &directory, nullptr, nullptr, nullptr);
    const bool removed = info->kind == notify::notify_removed;
    for (const std::string& target : targets) {
        bool shows = target == directory;
        // The target differs from `directory` here but begins with it, so it is longer and the
        // index below stays in range. With "/a/b" as the directory, "/a/b/c" counts and "/a/bc"
        // does not.
        if (!shows && removed && !directory.empty() && target.starts_with(directory)) {
            // Below the directory, not merely beginning with the same letters.
            shows = directory.back() == c_path_separator ||
                    target[directory.size()] == c_path_separator;
        }
        if (shows) {
            // Returning at the first target that fits keeps the path from being added twice when
            // both panels show the same directory.
            info->paths.push_back(path);
            return;
        }
    }
}

}  // namespace wyn::command

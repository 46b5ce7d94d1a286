// The walk of a search: directories listed by names, only the entries whose names pass
// examined, content checks side by side.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/commands/wyn_fileset_p.h"
#include "core/commands/wyn_ordered_checks.h"
#include "wyn_faces.h"
#include "wyn_path_api.h"

namespace wyn::command::detail {

namespace {

// One listed directory and how far the walk has come in it.
struct listed_directory {
    std::shared_ptr<wyn_filesystem> filesystem;
    std::string path;
    // Where its entries' paths begin to name them below the walk's start.
    unsigned long name_offset = 0;
    std::vector<wyn_listed_name> names;
    std::size_t next = 0;
};

class search_walk {
public:
    search_walk(bool scan_plugins, const std::shared_ptr<wyn_progress>& progress,
                wyn_file_list& out, const wyn_file_matcher& matcher,
                const std::shared_ptr<wyn_file_notifier>& notifier, unsigned long name_offset)
        : scan_plugins_(scan_plugins),
          progress_(progress),
          out_(out),
          matcher_(matcher),
          notifier_(notifier),
          name_offset_(name_offset)
    {
    }

    void run(std::shared_ptr<wyn_file> top)
    {
        // Files are read side by side only on the start's own file system, and only as far
        // as it says its disk allows.
        unsigned threads = 0;
        if (matcher_.searches_text() && top->filesystem) {
            side_by_side_ = top->filesystem.get();
            const unsigned allowed = top->filesystem->parallel_reads(top->path);
            threads = allowed > 1 ? allowed : 0;
        }
        checks_.emplace(threads, [this](std::shared_ptr<wyn_file> file) { keep(std::move(file)); });

        visit(std::move(top), name_offset_);
        check_cancel();
        while (!pending_.empty()) {
            listed_directory& dir = pending_.back();
            if (dir.next == dir.names.size()) {
                pending_.pop_back();
                continue;
            }
            // A visit may enter a directory, which moves `dir`: neither it nor `listed` is
            // used after the visit.
            wyn_listed_name& listed = dir.names[dir.next++];
            if (listed.file)
                visit(std::move(listed.file), dir.name_offset);
            else
                visit_name(dir.filesystem, dir.path, dir.name_offset, listed);
            check_cancel();
        }
        checks_->finish();
    }

private:
    void check_cancel() const
    {
        if (progress_ && progress_->is_cancelled())
            throw wyn_exception(status_break_by_user, "enumerate files");
    }

    // A found entry, its name offset already set.
    void keep(std::shared_ptr<wyn_file> file)
    {
        out_.push_back(file);
        if (notifier_) notifier_->notify_file(std::move(file));
    }

    // An entry its file system made whole (the start, or one of a listing that makes them).
    void visit(std::shared_ptr<wyn_file> entry, unsigned long offset)
    {
        if (!entry || is_parent_entry(*entry)) return;
        entry->name_offset = static_cast<std::int32_t>(offset);
        const bool directory_refused = matcher_.files_only() &&
                                       (entry->flags & file_flag_directory) &&
                                       !(entry->flags & file_flag_package);
        if (!directory_refused && matcher_.match_name(entry->path)) {
            if (!matcher_.searches_text()) {
                keep(entry);
            } else {
                const bool side_by_side = entry->filesystem.get() == side_by_side_;
                checks_->add([this, entry] { return matcher_.match(entry) ? entry : nullptr; },
                             side_by_side);
            }
        }
        std::string dir;
        if (auto filesystem = descent_filesystem(*entry, scan_plugins_, dir))
            if (visited_.insert(identity_of(*entry)).second)
                enter(std::move(filesystem), children_offset(entry->path, dir, offset),
                      std::move(dir));
    }

    // An entry known by its name and kind only: examined when its name passes.
    void visit_name(const std::shared_ptr<wyn_filesystem>& filesystem, const std::string& dir,
                    unsigned long offset, const wyn_listed_name& listed)
    {
        std::string path = path_api::join_path(dir, listed.name);
        const wyn_name_kind kind = listed.kind;
        if (matcher_.match_name(path) && !(kind == name_kind_directory && matcher_.files_only()))
            check_named(filesystem, path, offset, kind);

        if (kind == name_kind_directory) {
            if (visited_.insert(filesystem->entry_identity(path)).second)
                enter(filesystem, offset, std::move(path));
        } else if (kind != name_kind_link && scan_plugins_) {
            wyn_filesystem_man_face& manager = get_services()->filesystem_man;
            std::string root;
            if (!manager.is_plugin_root(path, false, root)) return;
            auto inner = manager.get_by_path(root, ignore_error_handler);
            if (inner && visited_.insert(filesystem->entry_identity(path)).second) {
                const unsigned long below = children_offset(path, root, offset);
                enter(std::move(inner), below, std::move(root));
            }
        }
    }

    void check_named(const std::shared_ptr<wyn_filesystem>& filesystem, const std::string& path,
                     unsigned long offset, wyn_name_kind kind)
    {
        const auto examine = [filesystem, path, offset] {
            auto entry = filesystem->create_file_by_path(path, ignore_error_handler);
            if (entry) entry->name_offset = static_cast<std::int32_t>(offset);
            return entry;
        };
        if (!matcher_.searches_text()) {
            auto entry = examine();
            if (entry && matcher_.match(entry)) keep(std::move(entry));
            return;
        }
        // What reading could block on is never read.
        if (kind == name_kind_special) return;
        const bool side_by_side = filesystem.get() == side_by_side_;
        if (kind == name_kind_file) {
            // The file is read first: most hold no match, and they are never examined.
            checks_->add(
                [this, filesystem, path, examine]() -> std::shared_ptr<wyn_file> {
                    if (!matcher_.contains_text(*filesystem, path, true)) return nullptr;
                    return examine();
                },
                side_by_side);
            return;
        }
        // A link, or a directory a matcher that takes directories wants to see.
        checks_->add(
            [this, examine]() -> std::shared_ptr<wyn_file> {
                auto entry = examine();
                return entry && matcher_.match(entry) ? entry : nullptr;
            },
            side_by_side);
    }

    void enter(std::shared_ptr<wyn_filesystem> filesystem, unsigned long offset, std::string path)
    {
        listed_directory dir{std::move(filesystem), std::move(path), offset, {}, 0};
        dir.filesystem->list_names(dir.path, dir.names, ignore_error_handler);
        if (!dir.names.empty()) pending_.push_back(std::move(dir));
    }

    const bool scan_plugins_;
    const std::shared_ptr<wyn_progress>& progress_;
    wyn_file_list& out_;
    const wyn_file_matcher& matcher_;
    const std::shared_ptr<wyn_file_notifier>& notifier_;
    const unsigned long name_offset_;
    const wyn_filesystem* side_by_side_ = nullptr;
    std::set<std::string> visited_;
    // The directories being walked, the innermost at the back.
    std::vector<listed_directory> pending_;
    // Last, so that it stops its threads before anything they use goes.
    std::optional<wyn_ordered_checks> checks_;
};

}  // namespace

void walk_by_names(std::shared_ptr<wyn_file> top, bool scan_plugins,
                   const std::shared_ptr<wyn_progress>& progress, wyn_file_list& out,
                   const wyn_file_matcher& matcher,
                   const std::shared_ptr<wyn_file_notifier>& notifier, unsigned long name_offset)
{
    if (!top) return;
    search_walk walk(scan_plugins, progress, out, matcher, notifier, name_offset);
    walk.run(std::move(top));
}

}  // namespace wyn::command::detail

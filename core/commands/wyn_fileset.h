// The file-set helpers every file command shares: walking a selection's subtrees and
// collecting the paths of a change notice.
#pragma once

#include <list>
#include <memory>
#include <set>
#include <string>

#include "core/commands/wyn_command.h"
#include "core/commands/wyn_file_matcher.h"
#include "core/commands/wyn_file_notifier.h"
#include "wyn_file.h"
#include "wyn_notify.h"
#include "wyn_progress.h"

namespace wyn::command {

// Appends `file` and everything below it that `matcher` accepts to `out`, parents before
// their children, and tells `notifier` (may be empty) about each. Every visited entry gets
// `name_offset`. Directories are read with their own file system; with `scan_plugins`, other
// entries that the file-system manager calls plug-in roots (archives) are entered too.
// Unreadable directories are logged and skipped. Never enters a symbolic link, nor a
// directory it has already entered (local directories are told apart by device and inode).
// Walks without recursion, so depth is not limited by the stack. When `progress` is
// cancelled, stops after the current entry with status 1 "enumerate files".
void fill_files_subtree(std::shared_ptr<wyn_file> file, bool scan_plugins,
                        std::shared_ptr<wyn_progress> progress, wyn_file_list& out,
                        wyn_file_matcher& matcher, std::shared_ptr<wyn_file_notifier> notifier,
                        unsigned long name_offset);
// Every entry, directories too; no plug-in roots, no notifier.
void fill_files_subtree(std::shared_ptr<wyn_file> file, std::shared_ptr<wyn_progress> progress,
                        wyn_file_list& out, unsigned long name_offset);
// The same walk for a command that must not lose what it cannot see: a directory that cannot
// be listed whole is offered to `handler` (retry, skip, abort; abort throws), and a directory
// whose listing failed and was skipped, or that lost an entry it could not examine, is added
// to `incomplete`. An entry whose path from `name_offset` on is longer than `longest` (what
// the target can hold) is offered once at `place_read_directory` (skip, skip all, abort),
// left out with everything below it, and its directory counts as incomplete: so a folder
// that contains itself, as a broken server may list it, ends the walk.
void fill_files_subtree(std::shared_ptr<wyn_file> file, std::shared_ptr<wyn_progress> progress,
                        wyn_file_list& out, unsigned long name_offset, wyn_error_handler& handler,
                        std::set<std::string>& incomplete,
                        std::size_t longest = static_cast<std::size_t>(-1));

// Where `file`'s own name begins in its path: its name offset when it has one, else just past
// the last '/'. Walks below a selected file show their entries from that name on.
unsigned long name_offset_of(const wyn_file& file);

// Appends the directories whose panels may show a change: the context's current directory,
// then its target directory.
void create_notify_target(const std::shared_ptr<wyn_command_context>& context,
                          std::list<std::string>& out);

// Adds `path` to `info` once when a watched target shows its directory: the target is that
// directory, or, for removals, that directory or lies below it (a panel inside a removed
// tree must leave it). Nothing when `info` is empty.
void fill_notify_fileset(const std::string& path, const std::list<std::string>& targets,
                         const std::shared_ptr<notify::wyn_notify_info>& info);

}  // namespace wyn::command

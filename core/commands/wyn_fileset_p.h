// What the walks of wyn_fileset.cpp share: the descent rules and the walk of a search.
#pragma once

#include <memory>
#include <string>

#include "core/commands/wyn_file_matcher.h"
#include "core/commands/wyn_file_notifier.h"
#include "wyn_file.h"
#include "wyn_progress.h"

namespace wyn::command::detail {

// The file system to read `file`'s children with, and in `dir` the path to read; empty when
// it is not to be entered (a link, a file that is no plug-in root). A plug-in root keeps its
// own path: the found entry stays as listed.
std::shared_ptr<wyn_filesystem> descent_filesystem(const wyn_file& file, bool scan_plugins,
                                                   std::string& dir);

bool is_parent_entry(const wyn_file& file);

// Where the part of a child's path that names it below the walk's start begins, for the
// children of the entry `entry_path` read from `dir`. A plug-in root is read under a path of
// its own that ends with the entry's path (an archive's "zip:/" before it): the part then
// begins further on by as much.
unsigned long children_offset(const std::string& entry_path, const std::string& dir,
                              unsigned long name_offset);

// What tells two ways into one directory apart for the walk's list of entered ones.
std::string identity_of(const wyn_file& file);

// `fill_files_subtree` for a matcher with a pattern: the same entries in the same order, but
// directories are listed by names (`wyn_filesystem::list_names`), and only the entries whose
// names pass are examined. Content checks run side by side on the threads the start's file
// system allows (`wyn_filesystem::parallel_reads`).
void walk_by_names(std::shared_ptr<wyn_file> top, bool scan_plugins,
                   const std::shared_ptr<wyn_progress>& progress, wyn_file_list& out,
                   const wyn_file_matcher& matcher,
                   const std::shared_ptr<wyn_file_notifier>& notifier, unsigned long name_offset);

}  // namespace wyn::command::detail

// Marks that tie a staged file or a private folder to the run of the program that made it, so
// that a later run can tell what a killed run left behind from what a live one is writing.
#pragma once

#include <string>
#include <string_view>

namespace wyn::posix {

// This run's mark: "<boot>-<pid>-<start>", the machine's boot (8 hex digits of its boot id),
// the process id and the process's start time in clock ticks after boot.
const std::string& run_mark();

// Whether the run a mark names has surely ended: made since this machine's boot by a process
// that is gone or whose id now belongs to a process started at another time. A mark of
// another boot has ended only when `made_before_boot` says the file is older than this boot
// (a file on a shared volume may belong to a live run of another machine). A mark that can't
// be read is never taken for an ended run.
bool is_ended_run(std::string_view mark, bool made_before_boot);

// The run mark inside a staged file's name (".jup-<mark>-<random>.part"), empty for any
// other name (an older form of staged name too: whose it is can't be told).
std::string_view staged_name_mark(std::string_view name);

// Removes from `folder` the staged files that ended runs left there. Looks at a folder once
// per run; never touches a file that is not a staged file of ours, nor one of a live run.
void remove_ended_staged_files(const std::string& folder);

// Marks `folder`, a private folder of this run, as this run's (a file ".jup-run" inside).
void mark_private_folder(const std::string& folder);

// Removes the folders in `parent` whose names begin with `prefix` that an ended run marked as
// its own; folders of live runs, unmarked ones and those of other users stay.
void remove_ended_private_folders(const std::string& parent, std::string_view prefix);

// Whether the file with this modification time (seconds since the epoch) predates this
// machine's boot.
bool made_before_boot(long long modified);

}  // namespace wyn::posix

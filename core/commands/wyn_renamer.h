// The new names of a batch rename: numbers at the end of the names padded to one width, or
// each file moved into a folder named after its modification date.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "wyn_dialogs_args.h"
#include "wyn_file.h"

namespace wyn::command {

// One file's new path, and why it cannot be renamed as computed.
struct wyn_renamed_path {
    std::string path;
    // The trailing number does not fit a 32-bit signed integer; `path` is the old path.
    bool number_too_large = false;
    // Another file of the batch ends at the same path (also one that keeps its name).
    bool clash = false;
};

// No state; every operation may run on any thread.
class wyn_renamer {
public:
    // The translated name of the algorithm; "???" for an unknown one.
    std::string get_algo_text(wyn_renaming_action action) const;
    // The translated description of the algorithm; "???" for an unknown one.
    std::string get_algo_descr(wyn_renaming_action action) const;

    // Appends one new full path per file, in the order of the files. An unknown algorithm
    // keeps every path. Throws std::out_of_range when a trailing number does not fit a 32-bit
    // signed integer.
    void generate_names(wyn_renaming_action action, const wyn_file_list& files,
                        std::list<std::string>& names) const;

    // The new paths with their problems marked; never throws. The preview shows these.
    std::vector<wyn_renamed_path> preview(wyn_renaming_action action,
                                          const wyn_file_list& files) const;
};

}  // namespace wyn::command

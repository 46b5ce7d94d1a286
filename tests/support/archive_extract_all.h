// Extracts every item of an archive through its model, each to `out` + "/" + its name.
// Header-only: only the programs that link the archive plug-in's parts use it.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "packers/jup7z/wyn_7zip_archive.h"

namespace jup_test {

// The targets that arrived whole.
inline std::list<std::string> extract_all(wyn::zip::wyn_7zip_archive& archive,
                                          const std::string& out,
                                          std::shared_ptr<wyn::wyn_filesystem> target_fs,
                                          std::shared_ptr<wyn::wyn_progress> progress,
                                          wyn::wyn_error_handler& handler)
{
    archive.read_archive_content(handler);
    wyn::wyn_file_list files, items;
    archive.get_files(files);
    std::list<std::string> targets;
    for (const auto& file : files) {
        const auto* entry = static_cast<const wyn::zip::wyn_7zip_file*>(file.get());
        if (entry->item_index == wyn::zip::c_no_item_index) continue;
        items.push_back(file);
        targets.push_back(out + "/" + entry->item_name());
    }
    return archive.extract_files(items, targets, std::move(target_fs), std::move(progress),
                                 handler);
}

}  // namespace jup_test

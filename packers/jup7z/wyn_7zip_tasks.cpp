/*
 * Gathers pairs of source file and target path, then hands the whole batch to one operation of the
 * archive. The two lists run in parallel: add appends to both, and the run methods rely on their
 * matching order. Extracting and packing record the confirmed source paths, so transferred is
 * meaningful after run. Opening differs: it looks up its single entry itself, extracts it to a
 * temporary path and passes that to the shell.
 */
#include "packers/jup7z/wyn_7zip_tasks.h"

#include <map>

#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::zip {

wyn_7zip_task::wyn_7zip_task(wyn_7zip_ussage_counter& busy,
                             std::shared_ptr<wyn_7zip_archive> archive,
                             std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler)
    : busy_(busy), archive_(std::move(archive)), progress_(std::move(progress)), handler_(handler)
{
    // Held from construction to destruction, so a task still waiting to run counts too, and one
    // whose run throws is released all the same. The counter must outlive the task.
    busy_.enter();
}

wyn_7zip_task::~wyn_7zip_task()
{
    busy_.leave();
}

void wyn_7zip_task::add(std::shared_ptr<wyn_file> file, const std::string& target)
{
    files_.push_back(std::move(file));
    targets_.push_back(target);
}

wyn_7zip_extract_task::wyn_7zip_extract_task(wyn_7zip_ussage_counter& busy,
                                             std::shared_ptr<wyn_7zip_archive> archive,
                                             std::shared_ptr<wyn_progress> progress,
                                             wyn_error_handler& handler,
                                             std::shared_ptr<wyn_filesystem> target_fs)
    : wyn_7zip_task(busy, std::move(archive), std::move(progress), handler),
      target_fs_(std::move(target_fs))
{
}

void wyn_7zip_extract_task::run()
{
    // Cleared before the empty check, so a run that does nothing or throws does not show an
    // earlier run's results.
    transferred_.clear();
    if (files_.empty()) return;
    const auto done = archive_->extract_files(files_, targets_, target_fs_, progress_, handler_);
    // The entries whose targets arrived whole.
    std::multimap<std::string, std::string> source_of;
    auto target = targets_.begin();
    for (const auto& file : files_) source_of.emplace(*target++, file->path);
    for (const auto& arrived : done) {
        // The archive reports targets, callers want sources. If x/a and y/a both went to t/a, its
        // arrival reports both.
        const auto [first, last] = source_of.equal_range(arrived);
        for (auto it = first; it != last; ++it) transferred_.push_back(it->second);
    }
}

void wyn_7zip_update_task::run()
{
    transferred_.clear();
    if (files_.empty()) return;
    // Already source paths, so no mapping back from targets is needed here.
    transferred_ = archive_->append_files(files_, targets_, progress_, handler_);
}

void wyn_7zip_delete_task::run()
{
    if (files_.empty()) return;
    archive_->delete_files(files_, progress_, handler_);
}

wyn_7zip_open_task::wyn_7zip_open_task(wyn_7zip_ussage_counter& busy,
                                       std::shared_ptr<wyn_7zip_archive> archive,
                                       std::shared_ptr<wyn_progress> progress,
                                       wyn_error_handler& handler, std::string source_path,
                                       std::string temp_path,
                                       std::shared_ptr<wyn_filesystem> host_fs)
    : wyn_7zip_task(busy, std::move(archive), std::move(progress), handler),
      source_path_(std::move(source_path)),
      temp_path_(std::move(temp_path)),
      host_fs_(std::move(host_fs))
{
}

void wyn_7zip_open_task::run()
{
    auto entry = archive_->get_file_by_path(source_path_, handler_);
    if (!entry) return;
    add(entry, temp_path_);
    const auto done = archive_->extract_files(files_, targets_, host_fs_, progress_, handler_);
    // Nothing arrived, so there is no copy to hand to the shell.
    if (done.empty()) return;
    // The copy is opened with its default application, never run, whatever its mode.
    WYN_LOG(2) << "7zip_fs: open " << print::print_path(temp_path_);
    get_services()->shell.exec(temp_path_, false);
}

}  // namespace wyn::zip

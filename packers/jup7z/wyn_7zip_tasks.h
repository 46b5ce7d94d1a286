// The archive file system's tasks: extract entries, pack files in, delete entries, open one
// entry with the desktop's default application.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "packers/jup7z/wyn_7zip_filesystem.h"

namespace wyn::zip {

// Collects files and their targets; `run` hands them to one operation of the archive. While a
// task lives the archive file system sweeps nothing from its cache.
class wyn_7zip_task : public wyn_file_task {
public:
    wyn_7zip_task(wyn_7zip_ussage_counter& busy, std::shared_ptr<wyn_7zip_archive> archive,
                  std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler);
    ~wyn_7zip_task() override;

    void add(std::shared_ptr<wyn_file> file, const std::string& target) override;
    std::list<std::string> transferred() const override { return transferred_; }

protected:
    wyn_7zip_ussage_counter& busy_;
    std::shared_ptr<wyn_7zip_archive> archive_;
    wyn_file_list files_;
    std::list<std::string> targets_;
    std::shared_ptr<wyn_progress> progress_;
    wyn_error_handler& handler_;
    // Sources confirmed by the last run.
    std::list<std::string> transferred_;
};

class wyn_7zip_extract_task : public wyn_7zip_task {
public:
    wyn_7zip_extract_task(wyn_7zip_ussage_counter& busy, std::shared_ptr<wyn_7zip_archive> archive,
                          std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler,
                          std::shared_ptr<wyn_filesystem> target_fs);
    void run() override;

private:
    std::shared_ptr<wyn_filesystem> target_fs_;
};

class wyn_7zip_update_task : public wyn_7zip_task {
public:
    using wyn_7zip_task::wyn_7zip_task;
    void run() override;
};

class wyn_7zip_delete_task : public wyn_7zip_task {
public:
    using wyn_7zip_task::wyn_7zip_task;
    void run() override;
};

class wyn_7zip_open_task : public wyn_7zip_task {
public:
    wyn_7zip_open_task(wyn_7zip_ussage_counter& busy, std::shared_ptr<wyn_7zip_archive> archive,
                       std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler,
                       std::string source_path, std::string temp_path,
                       std::shared_ptr<wyn_filesystem> host_fs);
    void run() override;

private:
    std::string source_path_;
    std::string temp_path_;
    std::shared_ptr<wyn_filesystem> host_fs_;
};

}  // namespace wyn::zip

// An in-memory file system for command tests: paths "PREFIX://dir/name", streams that keep
// their bytes to themselves until committed, copy-in (pack), copy-out (extract) and delete
// tasks, and a fault hook that can fail any step.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "wyn_file.h"

namespace jup_test {

class mem_filesystem : public wyn::wyn_filesystem {
public:
    struct node {
        bool directory = false;
        std::string data;
        std::uint32_t mode = 0644;
        wyn::wyn_time time = wyn::c_not_a_date_time;
    };

    // Serves the paths that begin with `prefix` + ":/".
    explicit mem_filesystem(std::string prefix);

    // The root of this file system, "PREFIX:/" (its paths are the root + "/" + names).
    std::string root() const { return prefix_ + ":/"; }
    std::string path(const std::string& relative) const { return root() + "/" + relative; }
    // Adds an entry and every missing folder above it; the key is taken as it is, so
    // hostile names ("..") can be planted.
    void add_dir(const std::string& path);
    void add_file(const std::string& path, const std::string& data, std::uint32_t mode = 0644);
    bool exists(const std::string& path) const;
    std::string data(const std::string& path) const;
    std::map<std::string, node> snapshot() const;
    // What happened, in order: "add VERB SOURCE -> TARGET", "run VERB", "done VERB SOURCE",
    // "delete PATH", "rename FROM -> TO", "commit PATH".
    std::vector<std::string> events() const;

    // Asked before each step with its name and path; a non-zero status fails the step
    // (offered to the handler). Steps: "open_read", "read", "open_write", "write", "mkdir",
    // "set_attr", "delete", "rename", "read_dir", "task_item" (one entry of a task's run).
    std::function<wyn::wyn_status(const std::string& step, const std::string& path)> fault;
    // Which tasks `create_task` offers.
    bool offers_pack = true;
    bool offers_extract = true;
    bool offers_delete = true;
    // A task that does its work but confirms nothing (like a plug-in that cannot tell).
    bool tasks_confirm = true;
    // When set, paths of other file systems that end with it are plug-in roots of this one
    // (as archives are): "/dir/a.tst" opens as "PREFIX://dir/a.tst".
    std::string root_extension;
    // At most this many bytes come with one stream read; 0: as many as asked for.
    std::size_t read_limit = 0;

    void read_directory(const std::string& path, wyn::wyn_file_list& out, wyn::wyn_call_type,
                        wyn::wyn_error_handler& handler, wyn::wyn_shell_face*) override;
    void make_directory(const std::string& path, wyn::wyn_error_handler& handler) override;
    std::string get_current_dir(const std::string& path, wyn::wyn_error_handler&) override
    {
        return path;
    }
    void set_current_dir(const std::string&, wyn::wyn_error_handler&) override {}
    void delete_file(const std::string& path, wyn::wyn_error_handler& handler) override;
    void rename_file(const std::string& from, const std::string& to,
                     wyn::wyn_error_handler& handler) override;
    bool can_unmount_volume(const std::string&, wyn::wyn_error_handler&) override { return false; }
    void unmount_volume(const std::string&, wyn::wyn_error_handler&) override {}
    std::string get_volume_mount_point(const std::string&, wyn::wyn_error_handler&) override
    {
        return {};
    }
    bool parse_link(const std::string&, std::string&, wyn::wyn_error_handler&) override
    {
        return false;
    }
    bool is_path_accepted(const std::string& path) override;
    bool is_root_path(const std::string& path, bool deep, std::string& root) override;
    std::uint32_t get_flags() const override { return wyn::filesystem_flag_no_links; }
    std::shared_ptr<wyn::wyn_stream> create_stream(const std::string& path, wyn::wyn_file_mode mode,
                                                   wyn::wyn_create_disposition disposition,
                                                   wyn::wyn_error_handler& handler) override;
    std::shared_ptr<wyn::wyn_file> create_file_by_path(const std::string& path,
                                                       wyn::wyn_error_handler& handler) override;
    std::string print_attributes(std::uint32_t native) override { return std::to_string(native); }
    std::uint32_t convert_attributes(std::uint32_t flags) override
    {
        return (flags & wyn::file_flag_executable) ? 0755 : 0644;
    }
    std::shared_ptr<wyn::wyn_file_task> create_task(wyn::wyn_verb verb, const std::string& path,
                                                    const wyn::wyn_properties& properties,
                                                    std::shared_ptr<wyn::wyn_progress> progress,
                                                    wyn::wyn_error_handler& handler) override;
    unsigned get_attributes_count() override { return 0; }
    bool get_attribute_property(unsigned, wyn::wyn_attribute_property&) override { return false; }
    bool get_volume_stat(const std::string&, wyn::wyn_volume_stat&,
                         wyn::wyn_error_handler&) override
    {
        return false;
    }
    bool get_file_stat(const std::string&, wyn::wyn_file_stat&, wyn::wyn_error_handler&) override
    {
        return false;
    }

    // For the streams and tasks: offers a failure of `step` when the fault hook asks for
    // one; answers none when the step may go on. Abort throws.
    wyn::wyn_error_action check(const std::string& step, const std::string& path,
                                wyn::wyn_error_place place, unsigned allowed,
                                wyn::wyn_error_handler& handler);
    void store(const std::string& path, const node& value);
    bool lookup(const std::string& path, node& out) const;
    void remove_tree(const std::string& path);
    void record(const std::string& event);

private:
    void add_parents(const std::string& path);

    std::string prefix_;
    mutable std::mutex mutex_;
    std::map<std::string, node> nodes_;
    std::vector<std::string> events_;
};

// Holds every walker that lists `path` of `fs` (through its fault hook, which it takes)
// until `open()`; the destructor opens it too, so no walker waits for ever.
class listing_gate {
public:
    listing_gate(mem_filesystem& fs, std::string path);
    ~listing_gate();
    listing_gate(const listing_gate&) = delete;
    listing_gate& operator=(const listing_gate&) = delete;

    // True once a walker waits at the gate (or has passed it).
    bool reached() const { return reached_.load(); }
    void open();

private:
    std::promise<void> open_;
    std::shared_future<void> opened_;
    std::atomic<bool> reached_{false};
    bool is_open_ = false;
};

}  // namespace jup_test

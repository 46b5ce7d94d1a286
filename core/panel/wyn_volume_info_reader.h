// Volume figures for the status bar, read off the main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "wyn_file.h"

namespace wyn {

// What one read of a path's volume gave.
struct wyn_volume_info {
    wyn_volume_stat stat;
    // False when the file system could not tell (the figures are then unknown).
    bool stat_known = false;
    bool can_unmount = false;

    bool operator==(const wyn_volume_info& other) const;
};

// A read of `statvfs` on a hung network mount never returns, so the main thread never makes
// one: each read runs on a short-lived thread of its own, and the main thread takes the last
// figures known for the path. The first look-up of a path waits a moment for its read, so a
// healthy volume shows its figures at once. Main thread only, except the workers, which
// touch nothing but their own slot.
class wyn_volume_info_reader {
public:
    using clock = std::chrono::steady_clock;

    wyn_volume_info_reader();
    ~wyn_volume_info_reader();
    wyn_volume_info_reader(const wyn_volume_info_reader&) = delete;
    wyn_volume_info_reader& operator=(const wyn_volume_info_reader&) = delete;

    // The last figures known for `path` in `out`; false when none are known yet. Starts a
    // read of `fs` for the path unless one is under way or the known figures are fresh.
    bool lookup(const std::shared_ptr<wyn_filesystem>& fs, const std::string& path,
                wyn_volume_info& out);
    // Takes in the reads that finished since the last call; answers the paths whose figures
    // differ from what was known before.
    std::vector<std::string> collect();

    // How long the first look-up of a path waits for its read.
    void set_first_wait(std::chrono::milliseconds wait) { first_wait_ = wait; }
    // Known figures younger than this are not read again.
    void set_refresh_age(std::chrono::milliseconds age) { refresh_age_ = age; }
    // Reads still under way (at most `c_max_reads`; a hung read stays counted).
    std::size_t reads_under_way() const { return pending_.size(); }

    // More hung mounts than this do not pile up more threads: further paths stay unknown.
    static constexpr std::size_t c_max_reads = 4;
    // Paths remembered; the oldest-read ones are forgotten beyond this.
    static constexpr std::size_t c_max_known = 64;

private:
    struct read_slot;
    struct known_entry {
        wyn_volume_info info;
        clock::time_point read_at;
    };

    std::shared_ptr<read_slot> start_read(const std::shared_ptr<wyn_filesystem>& fs,
                                          const std::string& path);
    bool take_finished(const std::string& path, read_slot& slot);
    void remember(const std::string& path, const wyn_volume_info& info);

    std::map<std::string, known_entry> known_;
    std::map<std::string, std::shared_ptr<read_slot>> pending_;
    std::chrono::milliseconds first_wait_{50};
    std::chrono::milliseconds refresh_age_{1000};
};

}  // namespace wyn

/*
 * Reads volume information on detached worker threads, so that a slow file system delays the main
 * thread only briefly. A lookup answers from known_ and starts a read when the entry is missing or
 * old; the worker leaves its result in a slot listed in pending_, and a later lookup or collect
 * moves it to known_. Both maps are used without a lock and belong to one thread; only the slot is
 * shared with a worker.
 */
#include "core/panel/wyn_volume_info_reader.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn {

// Shared by the main thread and the one worker that fills it.
struct wyn_volume_info_reader::read_slot {
    // Guards done and info; info holds the result only once done is true.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    wyn_volume_info info;
};

namespace {

wyn_volume_info read_volume(wyn_filesystem& fs, const std::string& path)
{
    wyn_volume_info info;
    try {
        info.stat_known = fs.get_volume_stat(path, info.stat, silent_error_handler);
        info.can_unmount = fs.can_unmount_volume(path, silent_error_handler);
    } catch (const std::exception& e) {
        // Whatever was read before the failure still shows.
        WYN_LOG(1) << "status bar: volume information of " << print::print_path(path)
                   << " failed: " << e.what();
    }
    return info;
}

}  // namespace

bool wyn_volume_info::operator==(const wyn_volume_info& other) const
{
    const wyn_volume_stat& a = stat;
    const wyn_volume_stat& b = other.stat;
    return stat_known == other.stat_known && can_unmount == other.can_unmount &&
           a.label == b.label && a.filesystem_name == b.filesystem_name &&
           a.description == b.description && a.free_bytes == b.free_bytes &&
           a.total_bytes == b.total_bytes && a.read_only == b.read_only;
}

wyn_volume_info_reader::wyn_volume_info_reader() = default;

// Workers still under way keep their slot and file system alive by themselves.
wyn_volume_info_reader::~wyn_volume_info_reader() = default;

bool wyn_volume_info_reader::lookup(const std::shared_ptr<wyn_filesystem>& fs,
                                    const std::string& path, wyn_volume_info& out)
{
    if (!fs || path.empty()) return false;
    if (const auto it = pending_.find(path);
        it != pending_.end() && take_finished(path, *it->second))
        pending_.erase(it);

    auto known = known_.find(path);
    const bool have = known != known_.end();
    const bool fresh = have && clock::now() - known->second.read_at < refresh_age_;
    // An old entry starts a new read but is still answered meanwhile. A read that hangs keeps its
    // place in pending_, where it prevents a second read of its path and counts towards
    // c_max_reads.
    if (!fresh && !pending_.count(path) && pending_.size() < c_max_reads) {
        if (const auto slot = start_read(fs, path); slot && !have) {
            std::unique_lock lock(slot->mutex);
            // The predicate covers a worker that finished before the wait began, and wake-ups
            // without a result. After a timeout the read stays in pending_ for a later call.
            const bool done =
                slot->finished.wait_for(lock, first_wait_, [&slot] { return slot->done; });
            // take_finished locks this same mutex, which is not recursive, so holding it here
            // would deadlock.
            lock.unlock();
            if (done && take_finished(path, *slot)) pending_.erase(path);
        }
        known = known_.find(path);
    }
    if (known == known_.end()) return false;
    out = known->second.info;
    return true;
}

std::vector<std::string> wyn_volume_info_reader::collect()
{
    std::vector<std::string> changed;
    for (auto it = pending_.begin(); it != pending_.end();) {
        const auto before = known_.find(it->first);
        const bool had = before != known_.end();
        // A copy, because take_finished replaces the entry that the new result is compared with.
        const wyn_volume_info previous = had ? before->second.info : wyn_volume_info{};
        if (!take_finished(it->first, *it->second)) {
            ++it;
            continue;
        }
        if (!had || !(known_.at(it->first).info == previous)) changed.push_back(it->first);
        it = pending_.erase(it);
    }
    return changed;
}

std::shared_ptr<wyn_volume_info_reader::read_slot> wyn_volume_info_reader::start_read(
    const std::shared_ptr<wyn_filesystem>& fs, const std::string& path)
{
    auto slot = std::make_shared<read_slot>();
    try {
        // Detached: a read stuck on a dead mount must not hold up the window or the exit.
        std::thread([slot, fs, path] {
            // The slow part runs without the lock, so the main thread never waits on the mutex for
            // the file system.
            wyn_volume_info info = read_volume(*fs, path);
            {
                std::lock_guard lock(slot->mutex);
                slot->info = std::move(info);
                slot->done = true;
            }
            slot->finished.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        WYN_LOG(1) << "status bar: can't start reading volume information of "
                   << print::print_path(path) << ": " << e.what();
        return nullptr;
    }
    // Listed only once the thread has started, so a failed start leaves no entry that would block
    // later attempts.
    pending_[path] = slot;
    return slot;
}

bool wyn_volume_info_reader::take_finished(const std::string& path, read_slot& slot)
{
    wyn_volume_info info;
    {
        std::lock_guard lock(slot.mutex);
        if (!slot.done) return false;
        info = slot.info;
    }
    remember(path, info);
    return true;
}

void wyn_volume_info_reader::remember(const std::string& path, const wyn_volume_info& info)
{
    // Only a new path pushes out the oldest entry of a full cache; a refreshed path replaces its
    // own.
    if (known_.size() >= c_max_known && !known_.count(path)) {
        const auto oldest = std::min_element(
            known_.begin(), known_.end(),
            [](const auto& a, const auto& b) { return a.second.read_at < b.second.read_at; });
        known_.erase(oldest);
    }
    // The age counts from when the result was taken over, not from when the worker finished. A
    // failed read is kept too, so its path also counts as fresh until refresh_age_ has passed.
    known_[path] = {info, clock::now()};
}

}  // namespace wyn

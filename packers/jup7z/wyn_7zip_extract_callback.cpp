/*
 * Supplies an archive module with one output for each wanted item and afterwards puts in place
 * what could not be written during the module's run. `create` maps item indices to targets, then
 * the module calls GetStream and SetOperationResult for its items, and the caller ends with
 * `finish`. Files are written at once through a stream, while symbolic links, hard links and
 * folder modes are queued and handled by `finish`. The queues, the current item and the list of
 * completed targets are shared state under `mutex_`. Exceptions stay in the failure slot until
 * `finish` throws them, so it has to run after the module's call has returned.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/posix/wyn_posix_stream.h"
#include "packers/jup7z/wyn_7zip_archive.h"
#include "packers/jup7z/wyn_7zip_callbacks.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::zip {

namespace {

// The answers offered for a target that cannot be used. Retry is not among them, since the same
// path would be refused again.
constexpr unsigned c_target_answers = action_abort | action_skip | action_skip_all;
// Unix keeps the file type in the bits above the permissions: the mode 0120777 masked with 0170000
// gives 0120000, a symbolic link, whatever its permissions are.
constexpr std::uint32_t c_type_mask = 0170000;
constexpr std::uint32_t c_type_link = 0120000;

// Compares whole parts between slashes, so "a/../b" is caught but "a/..b" is not. The loop runs
// while `start <= size`, which lets it see the last part too: "a/.." is cut into "a" and "..".
bool has_dot_part(const std::string& path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "." || part == "..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// Follows the text part by part and counts the folder level, without looking at the disk. From
// depth 1, "../x" goes 1, 0, 1 and is accepted; "../../x" goes 1, 0, -1 and is refused. Empty and
// absolute texts are refused at once.
bool link_stays_inside(const std::string& text, unsigned depth)
{
    if (text.empty() || text.front() == '/') return false;
    long level = depth;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        if (part == "..") {
            // Tested at each step and not only at the end: from depth 0, "../a/b" would finish at
            // level 1 although it has left the root on the way.
            if (--level < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++level;
        }
        start = end + 1;
    }
    return true;
}

wyn_7zip_extract_callback::wyn_7zip_extract_callback(std::shared_ptr<wyn_filesystem> fs,
                                                     std::shared_ptr<wyn_filesystem> host_fs,
                                                     std::shared_ptr<wyn_progress> progress,
                                                     wyn_error_handler& handler, std::string path)
    : wyn_7zip_callback_state(std::move(fs), std::move(progress), handler, std::move(path))
{
    // The same object is required, not just the same kind of file system: `make_link` and
    // `make_hard_link` pass the targets straight to the system's calls, which know local paths
    // only.
    links_allowed_ = filesystem && filesystem == host_fs;
    umask_ = static_cast<std::uint32_t>(posix::current_umask());
}

// Pairs `files` with `targets` by position and stops at the end of the shorter list. The resulting
// map is keyed by item index, so a second entry with the same index replaces the first. After this
// method the map is not changed again, which keeps `current_` valid as a pointer into it.
wyn_7zip_extract_callback* wyn_7zip_extract_callback::create(
    const wyn_file_list& files, const std::list<std::string>& targets,
    std::shared_ptr<wyn_filesystem> fs, std::shared_ptr<wyn_filesystem> host_fs,
    std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler, std::string path)
{
    auto* callback = new wyn_7zip_extract_callback(std::move(fs), std::move(host_fs),
                                                   std::move(progress), handler, std::move(path));
    auto target = targets.begin();
    for (auto file = files.begin(); file != files.end() && target != targets.end();
         ++file, ++target) {
        const std::uint32_t index = get_file_cookie(*file);
        // An entry without an index in the archive has nothing the module could extract.
        if (index == c_no_item_index) continue;
        wyn_extract_info info;
        info.mtime = (*file)->modification_time;
        info.flags = (*file)->flags;
        info.posix_mode = get_posix_attributes(*file);
        info.target = *target;
        if (auto* entry = dynamic_cast<wyn_7zip_file*>(file->get())) {
            info.depth = entry->depth();
            // For a hard link `link_index` names the item that holds the data; the link text is
            // taken for other entries only, so an entry never carries both.
            if (entry->hard_link)
                info.hard_link_of = entry->link_index;
            else
                info.link_text = entry->link_text;
        }
        callback->infos_[index] = std::move(info);
    }
    // A hard link carries no data: its target's item is extracted for it, to the link's own
    // path when the target itself is not wanted.
    auto& infos = callback->infos_;
    // Suppose items 7 and 9 are hard links to item 3, which was not asked for. Item 7 is taken out
    // and put back as item 3 with its own target path. When 9 is reached, item 3 is present, so 9
    // stays a hard link and is later made from the file written for 7.
    for (auto item = infos.begin(); item != infos.end();) {
        const std::uint32_t source = item->second.hard_link_of;
        if (source == c_no_item_index || infos.count(source) || source == item->first) {
            ++item;
            continue;
        }
        wyn_extract_info moved = std::move(item->second);
        // Cleared so that the moved entry is extracted as an ordinary item, also when this loop
        // meets it again further on under its new index.
        moved.hard_link_of = c_no_item_index;
        item = infos.erase(item);
        infos.emplace(source, std::move(moved));
    }
    // The map is walked in key order, so `indices_` comes out ascending and without duplicates.
    // The binary search in `open_item` relies on that.
    for (const auto& item : infos) callback->indices_.push_back(item.first);
    return callback;
}

com::HRESULT wyn_7zip_extract_callback::SetTotal(std::uint64_t total)
{
    return set_total(total);
}

com::HRESULT wyn_7zip_extract_callback::SetCompleted(const std::uint64_t* completed)
{
    return set_completed(completed);
}

com::HRESULT wyn_7zip_extract_callback::CryptoGetTextPassword(com::BSTR* password)
{
    return get_password(password);
}

// There is nothing to do between GetStream and the data: the output is already set up by then.
com::HRESULT wyn_7zip_extract_callback::PrepareOperation(std::int32_t)
{
    return com::S_OK;
}

com::HRESULT wyn_7zip_extract_callback::GetStream(std::uint32_t index,
                                                  com::ISequentialOutStream** out,
                                                  std::int32_t ask_mode)
{
    // Cleared before anything can fail: a null stream together with S_OK tells the module to skip
    // the item, and no stale pointer is left behind on an error.
    if (out) *out = nullptr;
    return com::com_guard(&failure(), [&] {
        std::lock_guard lock(mutex_);
        // The state of the previous item goes first, so that a later SetOperationResult cannot
        // credit an old stream to this item. `current_index_` is set even for items that get no
        // stream.
        current_ = nullptr;
        current_index_ = index;
        current_stream_.assign(nullptr, false);
        current_sink_.assign(nullptr, false);
        // The module also asks for items nobody requested (others of a solid block) and
        // tests what it cannot decode: those get no stream.
        if (ask_mode != com::ask_extract) return com::S_OK;
        if (!out) throw com::com_exception(com::E_INVALIDARG, "extract/invalid stream");
        return open_item(index, out);
    });
}

// Called with `mutex_` held by GetStream. Returning S_OK without setting `out` makes the module
// pass over the item; folders, hard links and links with a known text end that way, since they
// need no data.
com::HRESULT wyn_7zip_extract_callback::open_item(std::uint32_t index,
                                                  com::ISequentialOutStream** out)
{
    const auto found = infos_.find(index);
    if (found == infos_.end()) throw com::com_exception(com::E_INVALIDARG, "extract/invalid index");
    const wyn_extract_info& info = found->second;
    current_ = &info;
    // Counts the items from this one to the end, itself included: with indices 2, 5, 9 and index
    // 5, two remain.
    const auto remaining = static_cast<unsigned long>(
        indices_.end() - std::lower_bound(indices_.begin(), indices_.end(), index));
    // The progress call is made without the lock, so that it may wait or use the shared state
    // itself. The lock has to be taken again on both ways out, as the guard in GetStream will
    // unlock it.
    mutex_.unlock();
    try {
        set_object(info.target, "IDS_EXTRACTING_ACTION", remaining);
    } catch (...) {
        mutex_.lock();
        throw;
    }
    mutex_.lock();

    if (!check_target(info)) return com::S_OK;
    make_parent_folders(info.target);

    std::uint32_t attributes = filesystem->convert_attributes(info.flags);
    // A link that is written as a plain file (where no links are made) has no mode of its
    // own to give: its 0777 would make a world-writable file. Other stored modes count only
    // within the umask, as for any new file.
    const bool is_link = (info.posix_mode & c_type_mask) == c_type_link;
    // With a umask of 022, a stored mode of 0100664 becomes 0100644. A mode of 0 means none was
    // stored, and the converted flags are used instead.
    if ((filesystem->get_flags() & 0x10) && info.posix_mode != 0 && !is_link)
        attributes = info.posix_mode & ~umask_;

    if (info.flags & file_flag_directory) {
        // Looked up before the folder is made: a folder that was there already keeps its own mode
        // and time, and only a new one is queued for `set_folder_modes`.
        const bool existed = filesystem->create_file_by_path(info.target, silent_error_handler) !=
                             nullptr;
        filesystem->make_directory(info.target, ignore_error_handler);
        if (!existed && (filesystem->get_flags() & 0x10) && info.posix_mode != 0)
            folders_.push_back({info.target, info.posix_mode, info.mtime});
        return com::S_OK;
    }
    // Only noted here, because the item that holds the data may come later in the archive.
    if (info.hard_link_of != c_no_item_index) {
        hard_links_.push_back({info.target, info.hard_link_of});
        return com::S_OK;
    }
    if (links_allowed_ && is_link) {
        // With the link text already known no data is needed. Otherwise the item's data is the
        // text: it is collected in memory and SetOperationResult queues the link.
        if (!info.link_text.empty()) {
            links_.push_back({info.target, info.link_text, info.depth});
            return com::S_OK;
        }
        current_sink_.assign(new wyn_7zip_memory_sink, false);
        // This reference is for the module, which releases the stream when it is done.
        // `current_sink_` keeps the object alive until SetOperationResult has read it.
        current_sink_->AddRef();
        *out = current_sink_.get();
        return com::S_OK;
    }
    WYN_LOG(3) << "extract file: " << print::print_path(info.target);
    // Create-new leaves an existing file to the handler's questions instead of overwriting it
    // unasked.
    auto stream = filesystem->create_stream(info.target, mode_write, disposition_create_new,
                                            handler);
    // The user chose to skip this file: the module skips this item only.
    if (!stream || !stream->is_valid()) return com::S_OK;
    current_stream_.assign(new wyn_7zip_stream(std::move(stream), attributes, info.mtime), false);
    // As with the sink, one reference goes to the module and `current_stream_` keeps another,
    // needed to finish or abandon the file later.
    current_stream_->AddRef();
    *out = current_stream_.get();
    return com::S_OK;
}

// True when the target may be used. For a path with "." or ".." parts the handler is asked: abort
// throws, and any other answer skips this item.
bool wyn_7zip_extract_callback::check_target(const wyn_extract_info& info)
{
    if (!has_dot_part(info.target)) return true;
    const wyn_file_exception e(status_error_invalid_path, place_create, info.target,
                               "extract/target", 0);
    if (handler.process_error(e, c_target_answers) == action_abort) throw e;
    return false;
}

// Walks up from the target until it meets a folder that exists, then makes the missing ones. For
// /a/b/c/f with /a present, the list becomes /a/b, /a/b/c: each is pushed to the front, so a
// parent is made before its child.
void wyn_7zip_extract_callback::make_parent_folders(const std::string& target)
{
    std::list<std::string> missing;
    std::string dir;
    path_api::split_path(target, &dir, nullptr, nullptr, nullptr);
    while (!dir.empty() && dir != "/") {
        if (folders_made_.count(dir)) break;
        if (filesystem->create_file_by_path(dir, silent_error_handler)) break;
        missing.push_front(dir);
        std::string parent;
        path_api::split_path(dir, &parent, nullptr, nullptr, nullptr);
        // A path that is its own parent would keep the loop running for ever.
        if (parent == dir) break;
        dir = parent;
    }
    for (const auto& folder : missing) filesystem->make_directory(folder, handler);
    // Items come folder by folder: the next file of this folder need not look again.
    std::string parent;
    path_api::split_path(target, &parent, nullptr, nullptr, nullptr);
    folders_made_.insert(parent);
}

// Takes the current item out under the lock and works on it without the lock, since finishing a
// file may call the handler. `current_index_` stays set, because `retry_with_other_password` needs
// it if the item's result leads there.
com::HRESULT wyn_7zip_extract_callback::SetOperationResult(std::int32_t result)
{
    com::com_ptr<wyn_7zip_stream> stream;
    com::com_ptr<wyn_7zip_memory_sink> sink;
    const wyn_extract_info* info = nullptr;
    {
        std::lock_guard lock(mutex_);
        stream = std::move(current_stream_);
        sink = std::move(current_sink_);
        info = std::exchange(current_, nullptr);
    }
    // A kept failure counts even when the module reports success: the file must not be put in
    // place, and the base class turns the result into the answer for the module.
    if (result != 0 || has_failure()) {
        if (stream) stream->abandon();
        return set_operation_result(result);
    }
    return com::com_guard(&failure(), [&] {
        if (stream) {
            // Only a file that `finish` reports as complete enters `done_`, which also decides
            // whether hard links to it can be made.
            if (stream->finish()) {
                std::lock_guard lock(mutex_);
                done_.push_back(info->target);
            } else if (stream->failure().has_failure()) {
                // The write failed: the host stream has offered it to the user already.
                stream->failure().rethrow_if_any();
            }
        } else if (sink && info) {
            std::lock_guard lock(mutex_);
            // The link's text is complete only now. Making the link still waits for `finish`.
            links_.push_back({info->target, sink->take(), info->depth});
        }
        return com::S_OK;
    });
}

void wyn_7zip_extract_callback::make_link(const std::string& target, const std::string& text,
                                          unsigned depth)
{
    if (!link_stays_inside(text, depth)) {
        WYN_LOG(0) << "extract: link left out, it leads outside the archive: "
                   << print::print_path(target) << " -> " << print::print_path(text);
        return;
    }
    // An existing name makes this call fail, so nothing is replaced. A link that cannot be made is
    // logged and does not stop the others.
    if (::symlink(text.c_str(), target.c_str()) != 0) {
        WYN_LOG(0) << "extract: link not made: " << print::print_path(target)
                   << ", errno = " << errno;
        return;
    }
    done_.push_back(target);
}

void wyn_7zip_extract_callback::finish()
{
    std::vector<pending_link> links;
    {
        std::lock_guard lock(mutex_);
        links.swap(links_);
        if (current_stream_) {
            // A write that failed without the module reporting the item.
            try {
                current_stream_->failure().rethrow_if_any();
            } catch (...) {
                // Kept rather than thrown, so that the stream is still abandoned and the folder
                // modes are still set before the final rethrow.
                failure().keep_current();
            }
            current_stream_->abandon();
        }
        current_stream_.assign(nullptr, false);
        current_sink_.assign(nullptr, false);
    }
    // After a failure or a cancel no links are made, as the files they lead to may be absent.
    if (!has_failure()) {
        for (const auto& link : links) make_link(link.target, link.text, link.depth);
        std::vector<pending_hard_link> hard_links;
        {
            std::lock_guard lock(mutex_);
            hard_links.swap(hard_links_);
        }
        for (const auto& link : hard_links) {
            const auto source = infos_.find(link.source_index);
            if (source != infos_.end()) make_hard_link(link.target, source->second.target);
        }
    }
    // Done after a failure too, so that folders already made do not keep provisional modes. It
    // comes after the links because making an entry in a folder would change the folder's time
    // again.
    set_folder_modes();
    rethrow_failure();
}

void wyn_7zip_extract_callback::make_hard_link(const std::string& target,
                                               const std::string& source)
{
    {
        std::lock_guard lock(mutex_);
        // `done_` is asked and not the disk: a file of that name may exist from before, and the
        // link would then share the wrong data.
        if (std::find(done_.begin(), done_.end(), source) == done_.end()) {
            WYN_LOG(0) << "extract: hard link not made, its target did not arrive: "
                       << print::print_path(target) << " -> " << print::print_path(source);
            return;
        }
    }
    if (links_allowed_ && ::link(source.c_str(), target.c_str()) == 0) {
        std::lock_guard lock(mutex_);
        done_.push_back(target);
        return;
    }
    // Another file system, another volume, or a name that exists: a copy of the bytes, with
    // the questions of any copy.
    auto in = filesystem->create_stream(source, mode_read, disposition_open_existing, handler);
    if (!in || !in->is_valid()) return;
    auto out = filesystem->create_stream(target, mode_write, disposition_create_new, handler);
    if (!out || !out->is_valid()) return;
    try {
        std::string chunk;
        for (;;) {
            in->read(chunk, 0);
            // An empty chunk marks the end of the source.
            if (chunk.empty()) break;
            out->write(chunk);
        }
        out->set_native_attributes(in->get_native_attr(), c_not_a_date_time);
    } catch (const wyn_stream_failure& e) {
        WYN_LOG(1) << "extract: hard link not copied: " << e.what();
        return;
    }
    // Without a successful commit the copy is not reported as done.
    if (!out->commit()) return;
    std::lock_guard lock(mutex_);
    done_.push_back(target);
}

// Opens each queued folder for its attributes only and sets mode and time together. A folder that
// fails is logged and the rest go on, since the files themselves are already in place.
void wyn_7zip_extract_callback::set_folder_modes()
{
    std::vector<pending_folder> folders;
    {
        std::lock_guard lock(mutex_);
        folders.swap(folders_);
    }
    if (folders.empty()) return;
    // Inner folders first: an outer one that loses its write bit no longer matters then.
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
        // A folder's path is longer than that of a folder around it, so sorting by length puts
        // /a/b/c before /a/b.
        return a.target.size() > b.target.size();
    });
    // Keeps plain permission bits within the umask: with 022 this is 0755, and an archived 02775
    // becomes 0755.
    const std::uint32_t keep = 0777 & ~static_cast<std::uint32_t>(posix::current_umask());
    for (const auto& folder : folders) {
        try {
            auto stream = filesystem->create_stream(folder.target, mode_attributes,
                                                    disposition_open_existing,
                                                    ignore_error_handler);
            if (stream && stream->is_valid())
                stream->set_native_attributes(folder.mode & keep, folder.mtime);
        } catch (const std::exception& e) {
            WYN_LOG(1) << "extract: folder mode not set: " << print::print_path(folder.target)
                       << ": " << e.what();
        }
    }
}

std::list<std::string> wyn_7zip_extract_callback::done_targets() const
{
    std::lock_guard lock(mutex_);
    return done_;
}

// Takes `mutex_` itself, so it must be called without it. Being a set, `retry_` holds an item once
// however often it fails.
void wyn_7zip_extract_callback::retry_with_other_password()
{
    std::lock_guard lock(mutex_);
    if (infos_.count(current_index_)) retry_.insert(current_index_);
}

// Walks both lists in step, as `create` does, and returns the matching pairs in their old order,
// ready to be given to `create` again. Both lists are empty when nothing is to be retried.
std::pair<wyn_file_list, std::list<std::string>> wyn_7zip_extract_callback::retry_entries(
    const wyn_file_list& files, const std::list<std::string>& targets) const
{
    std::pair<wyn_file_list, std::list<std::string>> again;
    std::lock_guard lock(mutex_);
    if (retry_.empty()) return again;
    auto target = targets.begin();
    for (auto file = files.begin(); file != files.end() && target != targets.end();
         ++file, ++target) {
        if (!retry_.count(get_file_cookie(*file))) continue;
        again.first.push_back(*file);
        again.second.push_back(*target);
    }
    return again;
}

}  // namespace wyn::zip

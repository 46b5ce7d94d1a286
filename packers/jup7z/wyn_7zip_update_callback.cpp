/*
 * Builds the item plan for rewriting an archive and answers the 7-Zip module's questions about it.
 * A factory turns the archive's present entries, plus the requested change, into items_, and a
 * position in that vector is the index the module later passes to GetUpdateItemInfo, GetProperty
 * and GetStream. An item either keeps its old content, gets new properties only, or gets new data
 * read from a source filesystem. The count a factory sets must reach the module unchanged, because
 * an index past the plan is refused.
 */
#include "packers/jup7z/wyn_7zip_update_callback.h"

#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <map>

#include "packers/jup7z/wyn_7zip_archive.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::zip {

namespace {

// File type bits of a POSIX mode; the low twelve bits, 07777, hold the permissions. A regular file
// with 0644 is 0100644 in full.
constexpr std::uint32_t c_type_mask = 0170000;
constexpr std::uint32_t c_type_file = 0100000;
constexpr std::uint32_t c_type_dir = 0040000;
constexpr std::uint32_t c_type_link = 0120000;
// What create_make_dir offers when the folder already exists; each answer named here has its own
// branch there, so a new one needs a branch too.
constexpr unsigned c_make_dir_answers =
    action_abort | action_ignore | action_overwrite | action_overwrite_all;

using update_info = wyn_7zip_update_callback::wyn_7zip_update_info;

// The host part of an archive path: what follows the format's ":/".
std::string host_part(const std::string& path)
{
    // Only the first ":/" counts: "zip:/home/a.zip/f" becomes "home/a.zip/f", without a leading
    // slash. A path without a format prefix comes back whole.
    const auto colon = path.find(":/");
    return colon == std::string::npos ? path : path.substr(colon + 2);
}

// Walks the path part by part and refuses an absolute path, an empty part, "." and "..".
bool is_sound_item_path(const std::string& path)
{
    if (path.empty() || path.front() == '/') return false;
    std::size_t start = 0;
    // The test is <= so that a trailing slash is caught: for "a/" the last round starts at 2, the
    // size, and finds an empty part. For "a/b" start ends at 4 and the loop stops.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// The item path of `target`; never one that other tools would extract outside their folder.
std::string item_path(const std::string& target, const std::string& base, const char* operation)
{
    // A target outside the base, or the base itself, comes back empty and is refused by the same
    // check as a malformed path.
    std::string path = wyn_7zip_update_callback::get_relative_path(target, base);
    if (!is_sound_item_path(path))
        throw wyn_file_exception(status_error_invalid_path, place_create, target, operation, 0);
    return path;
}

// True for the prefix itself and for what lies below it. The slash test keeps "zip:/a.zip/docs"
// from counting as part of "zip:/a.zip/doc".
bool is_under(const std::string& path, const std::string& prefix)
{
    return path == prefix ||
           (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
            path[prefix.size()] == '/');
}

// A new item from a host file. Links go in as the file they point to; FIFOs, sockets and
// devices are left out (false): opening a FIFO would block the update for ever.
bool fill_from_source(update_info& item, const std::shared_ptr<wyn_file>& file)
{
    item.kind = wyn_7zip_update_callback::kind_new_data;
    item.mtime = file->modification_time;
    item.size = file->size;
    item.flags = file->flags;
    item.posix_mode = get_posix_attributes(file);
    item.source_path = file->path;
    item.source_fs = file->filesystem;
    const std::uint32_t type = item.posix_mode & c_type_mask;
    // Either sign of a link is enough, the mode or the flag. stat() follows the link, so what is
    // read here describes the file it points to.
    if (type == c_type_link || (item.flags & file_flag_link)) {
        struct stat st {};
        if (::stat(file->path.c_str(), &st) != 0) return true;  // the open reports it
        if (S_ISDIR(st.st_mode)) {
            item.flags |= file_flag_directory;
            // The mode is rebuilt from the target, since the link's own type bits would otherwise
            // reach the archive through kpidAttrib.
            item.posix_mode = c_type_dir | (st.st_mode & 07777);
        } else if (S_ISREG(st.st_mode)) {
            item.posix_mode = c_type_file | (st.st_mode & 07777);
            // The size must be the target's too: a link's own size is the length of the path it
            // holds, not of the data that will be read.
            item.size = static_cast<std::uint64_t>(st.st_size);
            item.flags &= ~file_flag_directory;
        } else {
            WYN_LOG(0) << "7zip_update: not a file, left out: " << print::print_path(file->path);
            return false;
        }
        // From here on the item counts as a plain file or folder, in line with the mode set above.
        item.flags &= ~file_flag_link;
        return true;
    }
    // A mode without type bits passes; GetProperty then adds the type from the directory flag.
    if (type != 0 && type != c_type_file && type != c_type_dir) {
        WYN_LOG(0) << "7zip_update: not a file, left out: " << print::print_path(file->path);
        return false;
    }
    return true;
}

// Runs a factory's body on a fresh callback and drops the reference if the body throws, so that a
// refused path does not leak the object. The body's answer is passed on as it is, which lets
// create_make_dir release the callback itself and answer null.
template <typename F>
wyn_7zip_update_callback* build(wyn_7zip_update_callback* callback, F&& body)
{
    try {
        return body(callback);
    } catch (...) {
        callback->Release();
        throw;
    }
}

}  // namespace

wyn_7zip_update_callback::wyn_7zip_update_callback(std::shared_ptr<wyn_filesystem> fs,
                                                   std::shared_ptr<wyn_progress> progress,
                                                   wyn_error_handler& handler, std::string path)
    : wyn_7zip_callback_state(std::move(fs), std::move(progress), handler, std::move(path))
{
}

std::string wyn_7zip_update_callback::get_relative_path(const std::string& full,
                                                        const std::string& base)
{
    const std::string host_full = host_part(full);
    const std::string host_base = host_part(base);
    // The size test comes first: it makes sure that the slash position exists and that something
    // follows it. With the base "zip:/a.zip", "zip:/a.zip/d/f" gives "d/f", while "zip:/a.zip/"
    // has only the slash left and gives an empty string.
    if (host_full.size() <= host_base.size() + 1 ||
        host_full.compare(0, host_base.size(), host_base) != 0 ||
        host_full[host_base.size()] != '/')
        return {};
    return host_full.substr(host_base.size() + 1);
}

// Keeps the indexed entries in their order, then takes new_files and targets in pairs, the first
// file with the first target and so on. A target that names an existing entry overwrites it
// instead of adding a second item.
wyn_7zip_update_callback* wyn_7zip_update_callback::create_append(
    const std::string& base, const wyn_file_list& archive_entries,
    const wyn_file_list& new_files, const std::list<std::string>& targets, std::uint32_t& count,
    std::shared_ptr<wyn_filesystem> fs, std::shared_ptr<wyn_progress> progress,
    wyn_error_handler& handler)
{
    return build(new wyn_7zip_update_callback(std::move(fs), std::move(progress), handler, base),
                 [&](wyn_7zip_update_callback* callback) {
        auto& items = callback->items_;
        items.reserve(archive_entries.size() + new_files.size());
        // Full path of an archive entry to its position in items, which is not its archive index
        // once an entry has been skipped.
        std::map<std::string, std::size_t> known;
        for (const auto& entry : archive_entries) {
            const std::uint32_t index = get_file_cookie(entry);
            if (index == c_no_item_index) continue;
            // The size is read before the push, so it is the position the entry is about to take.
            known[entry->path] = items.size();
            items.push_back(std::make_shared<update_info>(index));
        }
        auto target = targets.begin();
        for (auto file = new_files.begin(); file != new_files.end() && target != targets.end();
             ++file, ++target) {
            // The target is checked before the source, so a bad path throws even when the file
            // itself would be left out.
            const std::string path = item_path(*target, base, "archive/append");
            auto item = std::make_shared<update_info>(c_no_item_index);
            // Skipping a file still advances both iterators in the loop header, so the later files
            // stay paired with their own targets.
            if (!fill_from_source(*item, *file)) continue;
            item->path = path;
            const auto found = known.find(*target);
            if (found != known.end()) {
                // The new item takes over the slot and the archive index of the old one. With
                // three entries and the second overwritten, the count stays 3; pushing instead
                // would leave two items with the same path.
                item->index_in_archive = items[found->second]->index_in_archive;
                items[found->second] = item;
            } else {
                items.push_back(item);
            }
        }
        count = static_cast<std::uint32_t>(items.size());
        return callback;
    });
}

// Plans new data for one target: it takes the place of the entry with that path, or goes to the
// end when there is none. All other indexed entries are kept.
wyn_7zip_update_callback* wyn_7zip_update_callback::create_replace(
    const std::string& base, const wyn_file_list& archive_entries, const std::string& source_path,
    const std::string& target, std::uint32_t& count, std::shared_ptr<wyn_filesystem> fs,
    std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler)
{
    return build(new wyn_7zip_update_callback(std::move(fs), std::move(progress), handler, base),
                 [&](wyn_7zip_update_callback* callback) {
        std::shared_ptr<wyn_file> source;
        auto source_fs =
            get_services()->filesystem_man.get_by_path(source_path, source, throw_error_handler);
        if (!source_fs || !source)
            throw wyn_file_exception(status_error_invalid_path, place_open_file, source_path,
                                     "archive/replace", 0);
        auto& items = callback->items_;
        // Stands for "not found": the vector cannot grow past max_size(), so slot < items.size()
        // holds only after a match.
        std::size_t slot = items.max_size();
        for (const auto& entry : archive_entries) {
            const std::uint32_t index = get_file_cookie(entry);
            if (index == c_no_item_index) continue;
            if (entry->path == target) slot = items.size();
            items.push_back(std::make_shared<update_info>(index));
        }
        auto item = std::make_shared<update_info>(c_no_item_index);
        fill_from_source(*item, source);
        item->path = item_path(target, base, "archive/replace");
        // The path and filesystem that were looked up together replace those copied from the file,
        // so GetStream opens the source through the filesystem that resolved it.
        item->source_path = source_path;
        item->source_fs = source_fs;
        if (slot < items.size()) {
            item->index_in_archive = items[slot]->index_in_archive;
            items[slot] = item;
        } else {
            items.push_back(item);
        }
        count = static_cast<std::uint32_t>(items.size());
        return callback;
    });
}

// Renames an entry and, for a folder, everything below it, without touching the packed data.
// Entries outside old_path are kept as they are.
wyn_7zip_update_callback* wyn_7zip_update_callback::create_rename(
    const std::string& base, const wyn_file_list& archive_entries, const std::string& old_path,
    const std::string& new_path, std::uint32_t& count, std::shared_ptr<wyn_filesystem> fs,
    std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler)
{
    return build(new wyn_7zip_update_callback(std::move(fs), std::move(progress), handler, base),
                 [&](wyn_7zip_update_callback* callback) {
        // Called for its check alone: a bad new path throws even when no entry matches old_path.
        item_path(new_path, base, "archive/rename");
        auto& items = callback->items_;
        for (const auto& entry : archive_entries) {
            const std::uint32_t index = get_file_cookie(entry);
            if (index == c_no_item_index) continue;
            auto item = std::make_shared<update_info>(index);
            if (is_under(entry->path, old_path)) {
                // Only the properties are new, so no source is set. GetProperty answers from this
                // item and not from the archive, which is why time, size, flags and mode are
                // copied over.
                item->kind = kind_new_properties;
                item->mtime = entry->modification_time;
                item->ctime = entry->modification_time;
                item->size = entry->size;
                item->flags = entry->flags;
                item->posix_mode = get_posix_attributes(entry);
                // The tail after old_path is kept. Renaming "zip:/a.zip/d" to "zip:/a.zip/e" turns
                // "zip:/a.zip/d/f" into "zip:/a.zip/e/f", stored as "e/f".
                item->path = item_path(new_path + entry->path.substr(old_path.size()), base,
                                       "archive/rename");
            }
            items.push_back(item);
        }
        count = static_cast<std::uint32_t>(items.size());
        return callback;
    });
}

// Deletes by omission: the plan lists only the entries that stay, and whatever it does not name is
// missing from the new archive.
wyn_7zip_update_callback* wyn_7zip_update_callback::create_delete(
    const std::string& base, const wyn_file_list& archive_entries, const wyn_file_list& deleted,
    std::uint32_t& count, std::shared_ptr<wyn_filesystem> fs,
    std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler)
{
    return build(new wyn_7zip_update_callback(std::move(fs), std::move(progress), handler, base),
                 [&](wyn_7zip_update_callback* callback) {
        // Keyed by archive index, so a single file can be dropped directly and the plan comes out
        // in archive order.
        std::map<std::uint32_t, std::shared_ptr<wyn_file>> kept;
        for (const auto& entry : archive_entries) {
            const std::uint32_t index = get_file_cookie(entry);
            if (index != c_no_item_index) kept[index] = entry;
        }
        std::vector<std::string> prefixes;
        for (const auto& file : deleted) {
            const std::uint32_t index = get_file_cookie(file);
            // A folder, or an entry with no index of its own, is removed by path along with all
            // below it; another file goes by its index alone.
            if ((file->flags & file_flag_directory) || index == c_no_item_index)
                prefixes.push_back(file->path);
            else
                kept.erase(index);
        }
        // The match includes the prefix itself, so a folder's own entry goes with its content.
        // Deleting "zip:/a.zip/d" drops "d" and "d/f" but leaves "d2".
        for (const auto& prefix : prefixes)
            std::erase_if(kept, [&](const auto& pair) { return is_under(pair.second->path, prefix); });
        for (const auto& [index, entry] : kept)
            callback->items_.push_back(std::make_shared<update_info>(index));
        count = static_cast<std::uint32_t>(callback->items_.size());
        return callback;
    });
}

// Adds an empty folder to the plan and asks the handler first if an entry already has that path.
wyn_7zip_update_callback* wyn_7zip_update_callback::create_make_dir(
    const std::string& base, const wyn_file_list& archive_entries, const std::string& dir_path,
    std::uint32_t& count, std::shared_ptr<wyn_filesystem> fs,
    std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler)
{
    auto* made = new wyn_7zip_update_callback(std::move(fs), std::move(progress), handler, base);
    return build(made, [&](wyn_7zip_update_callback* callback) -> wyn_7zip_update_callback* {
        // The mode stays 0, so GetProperty supplies 0755, and no source is needed because
        // GetStream gives folders no stream.
        auto folder = std::make_shared<update_info>(c_no_item_index);
        folder->kind = kind_new_data;
        folder->mtime = std::chrono::time_point_cast<std::chrono::seconds>(
            std::chrono::system_clock::now());
        folder->path = item_path(dir_path, base, "archive/make_dir");
        folder->flags = file_flag_directory;
        bool added = false;
        auto& items = callback->items_;
        for (const auto& entry : archive_entries) {
            const std::uint32_t index = get_file_cookie(entry);
            if (index == c_no_item_index) continue;
            if (entry->path == dir_path) {
                const wyn_file_exception e(status_error_path_is_exist, place_make_directory,
                                           dir_path, "archive/make_dir", 0);
                const auto answer = handler.process_error(e, c_make_dir_answers);
                if (answer == action_ignore) {
                    // build() releases only on an exception, so the reference is dropped here.
                    // count is not set on this path: the caller must test for null before using
                    // it.
                    callback->Release();
                    return nullptr;
                }
                if (answer == action_abort) throw e;
                // Overwrite-all has a single folder to apply to: the same as overwrite.
                if (answer == action_overwrite || answer == action_overwrite_all) {
                    // The folder takes the place of the entry it overwrites, whose index is not
                    // carried over. The flag keeps a second entry with the same path from adding
                    // the folder again.
                    if (!added) items.push_back(folder);
                    added = true;
                    continue;
                }
            }
            items.push_back(std::make_shared<update_info>(index));
        }
        if (!added) items.push_back(folder);
        count = static_cast<std::uint32_t>(items.size());
        return callback;
    });
}

void wyn_7zip_update_callback::set_volume_size(std::uint64_t size)
{
    volumes_ = true;
    volume_size_ = size;
}

com::HRESULT wyn_7zip_update_callback::SetTotal(std::uint64_t total)
{
    return set_total(total);
}

com::HRESULT wyn_7zip_update_callback::SetCompleted(const std::uint64_t* completed)
{
    return set_completed(completed);
}

// Tells the module where an item comes from. As new_data and new_properties, a kept item gives 0
// and 0, a renamed one 0 and 1, a new one 1 and 1. Each output may be null.
com::HRESULT wyn_7zip_update_callback::GetUpdateItemInfo(std::uint32_t index,
                                                         std::int32_t* new_data,
                                                         std::int32_t* new_properties,
                                                         std::uint32_t* index_in_archive)
{
    return com::com_guard(&failure(), [&] {
        if (index >= items_.size()) throw com::com_exception(com::E_INVALIDARG, "update/invalid index");
        const auto& item = *items_[index];
        if (new_data) *new_data = item.kind == kind_new_data ? 1 : 0;
        if (new_properties) *new_properties = item.kind != kind_keep ? 1 : 0;
        // For an item that replaces nothing this is c_no_item_index.
        if (index_in_archive) *index_in_archive = item.index_in_archive;
        return com::S_OK;
    });
}

// Describes one item to the module. The variant is overwritten, not freed, so it must not own
// anything on entry.
com::HRESULT wyn_7zip_update_callback::GetProperty(std::uint32_t index, com::PROPID id,
                                                   com::PROPVARIANT* value)
{
    return com::com_guard(&failure(), [&] {
        if (index >= items_.size())
            throw com::com_exception(com::E_INVALIDARG, "get_property/invalid index");
        if (!value) throw com::com_exception(com::E_INVALIDARG, "get_property/retval");
        const auto& item = *items_[index];
        const bool directory = item.flags & file_flag_directory;
        ::memset(value, 0, sizeof(*value));
        // Stays so for a property that is not handled below and for a time that is not set, which
        // the module reads as "no value".
        value->vt = com::VT_EMPTY;
        const auto set_time = [&](wyn_time time) {
            // A time that is not set stays empty.
            if (is_not_a_date_time(time)) return;
            // One 64-bit count of 100-nanosecond steps, split into the two 32-bit halves of a
            // FILETIME.
            const std::uint64_t ticks = wyn_to_ftime(time);
            value->vt = com::VT_FILETIME;
            value->filetime.low = static_cast<std::uint32_t>(ticks);
            value->filetime.high = static_cast<std::uint32_t>(ticks >> 32);
        };
        switch (id) {
        case com::kpidPath:
            value->vt = com::VT_BSTR;
            // Ownership of the string passes to the module with the variant.
            value->bstrVal = com::alloc_bstr(wyn_to_unicode(item.path));
            break;
        case com::kpidIsDir:
            value->vt = com::VT_BOOL;
            // A true VARIANT_BOOL is -1, all bits set, not 1.
            value->boolVal = directory ? -1 : 0;
            break;
        case com::kpidSize:
            value->vt = com::VT_UI8;
            value->uhVal = item.size;
            break;
        case com::kpidAttrib: {
            std::uint32_t mode = item.posix_mode;
            if (mode == 0) mode = directory ? 0755 : 0644;
            // The high half is a whole POSIX mode: readers take its type from there.
            if ((mode & ~07777u) == 0) mode |= directory ? c_type_dir : c_type_file;
            value->vt = com::VT_UI4;
            // A file without a mode gets 0100644, or 0x81A4, and so answers 0x81A48020; a folder
            // gets 040755, or 0x41ED, and answers 0x41ED8010.
            value->ulVal = (mode << 16) | 0x8000u | (directory ? 0x10u : 0x20u);
            break;
        }
        case com::kpidPosixAttrib: {
            // tar asks for the bare mode instead.
            std::uint32_t mode = item.posix_mode & 07777;
            if (mode == 0) mode = directory ? 0755 : 0644;
            value->vt = com::VT_UI4;
            // The type comes from the directory flag, since the mask above has removed the type
            // bits of the stored mode.
            value->ulVal = mode | (directory ? c_type_dir : c_type_file);
            break;
        }
        case com::kpidCTime: set_time(item.ctime); break;
        case com::kpidMTime: set_time(item.mtime); break;
        case com::kpidTimeType:
            value->vt = com::VT_UI4;
            value->ulVal = 0;
            break;
        default: break;
        }
        return com::S_OK;
    });
}

com::HRESULT wyn_7zip_update_callback::GetStream(std::uint32_t index,
                                                 com::ISequentialInStream** in)
{
    // Cleared before anything can fail, so an error or a folder leaves a null stream and not a
    // stale pointer.
    if (in) *in = nullptr;
    return com::com_guard(&failure(), [&] {
        if (index >= items_.size())
            throw com::com_exception(com::E_INVALIDARG, "update/get_stream/invalid index");
        if (!in) throw com::com_exception(com::E_INVALIDARG, "update/get_stream/retval");
        const auto& item = *items_[index];
        // A folder has no data (tar asks all the same).
        if (item.flags & file_flag_directory) return com::S_OK;
        // Only items with new data carry a source; asking for the data of a kept or renamed one is
        // an error.
        if (!item.source_fs)
            throw com::com_exception(com::E_INVALIDARG, "update/get_stream/source_fs");
        // The last value counts the items left, this one included: with 5 items, index 2 gives 3.
        set_object(item.source_path, "IDS_PACKING_ACTION", items_.size() - index);
        // The source is opened only when its data is asked for, so a long plan does not hold all
        // its files open at once.
        auto stream = item.source_fs->create_stream(item.source_path, mode_read,
                                                    disposition_open_existing, handler);
        *in = new wyn_7zip_stream(std::move(stream));
        return com::S_OK;
    });
}

com::HRESULT wyn_7zip_update_callback::SetOperationResult(std::int32_t result)
{
    return set_operation_result(result);
}

com::HRESULT wyn_7zip_update_callback::CryptoGetTextPassword(com::BSTR* password)
{
    return get_password(password);
}

// Reports through `defined` whether there is a password at all, which is how the module learns
// whether to encrypt.
com::HRESULT wyn_7zip_update_callback::CryptoGetTextPassword2(std::int32_t* defined,
                                                              com::BSTR* password)
{
    if (password) *password = nullptr;
    return com::com_guard(&failure(), [&] {
        if (!defined)
            throw com::com_exception(com::E_INVALIDARG, "update/get_password/invalid flag");
        if (!password) throw com::com_exception(com::E_INVALIDARG, "update/get_password/password");
        std::string text;
        *defined = password_given(text) ? 1 : 0;
        // Kept in a named variable so that the wide copy can be wiped as well.
        std::wstring wide = wyn_to_unicode(text);
        *password = com::alloc_bstr(wide);
        // The module now has its own copy. explicit_bzero is used because a compiler may drop a
        // plain memset on a buffer that is about to die.
        if (!text.empty()) ::explicit_bzero(text.data(), text.size());
        // The length is in bytes: eight characters take 32 where wchar_t is four bytes wide.
        if (!wide.empty()) ::explicit_bzero(wide.data(), wide.size() * sizeof(wchar_t));
        return com::S_OK;
    });
}

}  // namespace wyn::zip

/*
 * Opens an archive through a 7-Zip format handler, lists its items as a tree and extracts them.
 * `load` gives the handler the archive's stream and notes password and damage; the first listing
 * or extraction then reads the item properties into a model, from which file entries are made on
 * demand. `operation_lock_` serialises the work with the handler, while `lock_` guards the model
 * pointer and `loaded_`, so readers copy the pointer and walk the model with no lock held. Where
 * both are needed, `operation_lock_` is taken first.
 */
#include "packers/jup7z/wyn_7zip_archive.h"

#include <string.h>

#include <algorithm>
#include <functional>

#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::zip {

namespace {

// The first two are Windows attribute bits. The third says that the upper 16 bits of the attribute
// value hold a Unix mode, which `mode_of` shifts down.
constexpr std::uint32_t c_attrib_read_only = 0x1;
constexpr std::uint32_t c_attrib_directory = 0x10;
constexpr std::uint32_t c_attrib_unix_extension = 0x8000;
constexpr std::uint32_t c_mode_link = 0120000;
constexpr std::uint32_t c_mode_type = 0170000;
constexpr std::uint32_t c_mode_dir = 0040000;

// A null `failure` marks an optional property: an error then just leaves `value` empty. With a
// text, the error is thrown under it. The reset on failure matters because `build_model` uses the
// same variants for all items, and a value of the previous item must not stay.
void read_property(com::IInArchive* in, std::uint32_t index, com::PROPID id,
                   com::com_variant& value, const char* failure)
{
    const com::HRESULT hr = in->GetProperty(index, id, value.reset());
    if (hr != com::S_OK) {
        value.reset();
        if (failure) throw com::com_exception(hr, failure);
    }
}

// Tries the sources from best to poorest: the POSIX mode, the Unix half of the attributes, then a
// guess from the Windows bits. A POSIX mode of 0 counts as absent. Attributes 0x81A48000 give
// 0x81A4, which is 0100644; a folder with attributes 0x11 gets 0444, then 0555 with the search
// bits, then 040555 with its type.
std::uint32_t mode_of(const com::com_variant& attrib, const com::com_variant& posix, bool is_dir)
{
    // A folder whose stored mode names no type (as earlier builds wrote them) is a folder.
    const auto typed = [is_dir](std::uint32_t mode) {
        return is_dir && (mode & c_mode_type) == 0 ? mode | c_mode_dir : mode;
    };
    std::uint32_t mode = posix.as_dword();
    if (mode != 0) return typed(mode);
    const std::uint32_t a = attrib.as_dword();
    if (a & c_attrib_unix_extension) return typed(a >> 16);
    mode = (a & c_attrib_read_only) ? 0444 : 0644;
    if ((a & c_attrib_directory) || is_dir) mode |= 0111;
    return typed(mode);
}

// The locked flag needs all three write bits clear: 0444 is locked, 0644 is not. One execute bit
// is enough for the executable flag, so a folder of mode 0755 carries it too.
std::uint32_t flags_of(bool is_dir, std::uint32_t mode)
{
    std::uint32_t flags = is_dir ? std::uint32_t{file_flag_directory} : 0u;
    if (mode & 0111) flags |= file_flag_executable;
    if ((mode & 0222) == 0) flags |= file_flag_locked;
    return flags;
}

// A variant of another type, an empty one included, means that the item has no known time. A
// FILETIME comes as two 32-bit halves that together count 100-nanosecond ticks since 1601.
wyn_time time_of(const com::com_variant& value)
{
    if (value.vt != com::VT_FILETIME) return c_not_a_date_time;
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(value.filetime.high) << 32) | value.filetime.low;
    return wyn_time_by_filetime(ticks);
}

constexpr std::uint32_t c_error_is_not_archive = 0x1;

// The module's own words for what it found wrong with an archive it opened (or would not
// open as this format): its error text, else the ones its error flags stand for.
std::string damage_of(com::IInArchive* in)
{
    com::com_variant text;
    if (in->GetArchiveProperty(com::kpidError, text.reset()) == com::S_OK &&
        text.vt == com::VT_BSTR && !text.as_string().empty())
        return text.as_string();
    com::com_variant flags;
    if (in->GetArchiveProperty(com::kpidErrorFlags, flags.reset()) != com::S_OK) return {};
    static const std::pair<std::uint32_t, const char*> c_words[] = {
        {0x2, "Headers Error"},
        {0x4, "Headers Error in encrypted archive"},
        {0x8, "Unavailable start of archive"},
        {0x10, "Unconfirmed start of archive"},
        {0x20, "Unexpected end of archive"},
        {0x40, "There are data after the end of archive"},
        {0x80, "Unsupported method"},
        {0x100, "Unsupported feature"},
        {0x200, "Data Error"},
        {0x400, "CRC Error"},
    };
    // Flags 0x420 become "Unexpected end of archive, CRC Error". Bit 0x1 has no words here, so
    // flags of only that bit give an empty text, which callers take as no damage.
    std::string words;
    for (const auto& [bit, word] : c_words) {
        if (!(flags.as_dword() & bit)) continue;
        if (!words.empty()) words += ", ";
        words += word;
    }
    return words;
}

}  // namespace

// Drops empty, "." and ".." parts instead of resolving them: "/a/../b//c" becomes "a/b/c", not
// "b/c". No result climbs out of its folder or starts with a slash. The result is empty when
// nothing is left, as for "/" or "..", and the caller must then find a name.
std::string normalise_item_name(const std::string& name)
{
    std::string result;
    std::size_t start = 0;
    // The `<=` gives a name that ends in "/" one more round with an empty part, which is dropped;
    // `start` then passes the size and the loop ends.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") {
            if (!result.empty()) result += '/';
            result += part;
        }
        start = end + 1;
    }
    return result;
}

// `owner` may be null: the entries that `read_directory` makes for children and those of
// `get_files` have none, so a long list does not hold the archive. An entry with an owner keeps
// the archive alive and counts as one use of it.
wyn_7zip_file::wyn_7zip_file(std::shared_ptr<wyn_filesystem> fs, std::string path,
                             std::uint64_t size, std::uint64_t compressed, wyn_time time,
                             std::uint32_t flags, std::uint32_t mode, std::uint32_t index,
                             std::shared_ptr<wyn_7zip_archive> owner)
    : wyn_file(std::move(fs), std::move(path), size, time, flags, mode),
      item_index(index),
      compressed_size(compressed),
      archive(std::move(owner))
{
    if (archive) archive->add_ussage_ref();
}

// Runs before the members are destroyed, so the archive still exists when its use is given back.
wyn_7zip_file::~wyn_7zip_file()
{
    if (archive) archive->release_ussage();
}

// An unknown packed size gives an empty value instead of 0, so that a caller can tell it from an
// item that really takes no space.
std::any wyn_7zip_file::get_property(wyn_property property)
{
    switch (property) {
    case property_native_attributes: return native_attributes;
    case property_compressed_size:
        return compressed_size_known ? std::any(compressed_size) : std::any();
    case property_archive_index: return item_index;
    case property_archive: return archive;
    default: return {};
    }
}

// Counts the slashes inside the item name only, since `name_start` skips the archive's own path:
// item "x" has depth 0 and "x/y" has depth 1.
unsigned wyn_7zip_file::depth() const
{
    if (name_start >= path.size()) return 0;
    return static_cast<unsigned>(std::count(path.begin() + name_start, path.end(), '/'));
}

// The cast matches only the exact type, so an index stored as another integer type would read as
// no index.
std::uint32_t get_file_cookie(const std::shared_ptr<wyn_file>& file)
{
    const std::any value = file->get_property(property_archive_index);
    if (const auto* index = std::any_cast<std::uint32_t>(&value)) return *index;
    return c_no_item_index;
}

// A result of 0 means that no mode is known: the file has no file system, that file system lacks
// the flag tested here, or the property holds no 32-bit unsigned value.
std::uint32_t get_posix_attributes(const std::shared_ptr<wyn_file>& file)
{
    if (!file->filesystem || !(file->filesystem->get_flags() & 16)) return 0;
    const std::any value = file->get_property(property_native_attributes);
    if (const auto* mode = std::any_cast<std::uint32_t>(&value)) return *mode;
    return 0;
}

// When the archive lies in the archive file system itself, `owner_fs_` stays empty and
// `owner_fs()` goes through the weak `archive_fs_`. A strong pointer here would let the archive
// keep its own file system alive.
wyn_7zip_archive::wyn_7zip_archive(std::string archive_path, wyn_time time,
                                   std::shared_ptr<wyn_filesystem> host_fs,
                                   std::shared_ptr<wyn_filesystem> owner_fs,
                                   std::shared_ptr<wyn_filesystem> archive_fs,
                                   std::shared_ptr<wyn_7zip_archive> parent)
    : archive_path_(std::move(archive_path)),
      time_(time),
      host_fs_(std::move(host_fs)),
      owner_fs_(owner_fs == archive_fs ? nullptr : std::move(owner_fs)),
      archive_fs_(archive_fs),
      parent_(std::move(parent))
{
    // A nested archive counts as a use of the one around it until its destructor gives that use
    // back.
    if (parent_) parent_->add_ussage_ref();
}

wyn_7zip_archive::~wyn_7zip_archive()
{
    WYN_LOG(2) << "7zip_fs: archive is destoryed: " << print::print_path(archive_path_);
    try {
        // An exception that left a destructor would end the program, so a failing close is only
        // logged.
        close();
    } catch (const std::exception& e) {
        process_std_exception(e);
    }
    if (parent_) parent_->release_ussage();
    // A plain fill of memory that is about to be freed may be optimised away; `explicit_bzero` is
    // not.
    if (!password_.empty()) ::explicit_bzero(password_.data(), password_.size());
    if (!open_password_.empty()) ::explicit_bzero(open_password_.data(), open_password_.size());
}

std::shared_ptr<wyn_filesystem> wyn_7zip_archive::owner_fs() const
{
    if (owner_fs_) return owner_fs_;
    if (auto archives = archive_fs_.lock()) return archives;
    // Only an archive kept past the end of its file system gets here.
    throw wyn_exception(status_error_device_not_ready, "7zip/owner_fs");
}

// Before `load` has set a format, the root is the bare path.
std::string wyn_7zip_archive::get_root_path() const
{
    return format_.empty() ? archive_path_ : format_ + c_prefix_separator + archive_path_;
}

// A null `handler_object` reuses the handler of an earlier load. The old model is dropped first,
// so that no listing shows the former content while the new one opens. On refusal, a password
// request decides the result before damage does: `wrong_password` if the user typed one, `locked`
// if not.
wyn_7zip_archive::load_result wyn_7zip_archive::load(
    com::com_ptr<com::IInArchive> handler_object, const std::string& format,
    const std::string& add_extension, std::shared_ptr<wyn_stream> stream,
    wyn_error_handler& handler)
{
    std::lock_guard operation(operation_lock_);
    {
        std::lock_guard lock(lock_);
        model_.reset();
        loaded_ = false;
    }
    format_ = format;
    add_extension_ = add_extension;
    if (handler_object) in_handler_ = handler_object;
    if (!in_handler_) throw wyn_exception(status_error_device_not_ready, "list/archive_in");

    com::com_ptr<wyn_7zip_stream> input(new wyn_7zip_stream(std::move(stream)));
    com::com_ptr<wyn_7zip_open_callback> callback(
        new wyn_7zip_open_callback(owner_fs(), nullptr, handler, archive_path_));
    // Limits how far into the stream the handler looks for the start of an archive.
    const std::uint64_t max_check = c_max_check_archive_position;
    const com::HRESULT hr = in_handler_->Open(input.get(), &max_check, callback.get());
    // A cancel of the password question, or a failure of the host's services.
    callback->rethrow_failure();
    if (hr != com::S_OK) {
        com::com_variant flags;
        // Flags that cannot be read, are 0 or contain bit 0x1 mean a different format. So 0x20
        // alone goes on to `damage_of`, while 0x21 does not.
        const bool not_archive =
            in_handler_->GetArchiveProperty(com::kpidErrorFlags, flags.reset()) != com::S_OK ||
            flags.as_dword() == 0 || (flags.as_dword() & c_error_is_not_archive);
        const std::string damage = not_archive ? std::string() : damage_of(in_handler_.get());
        // The flags and the damage text are read before this call, while the handler still has the
        // archive it describes.
        in_handler_->Close();
        // Encrypted headers: after a password request, "no" means a wrong password, or none.
        if (callback->password_requests() > 0)
            return callback->password_from_user() ? load_result::wrong_password
                                                  : load_result::locked;
        if (damage.empty()) return load_result::not_this_format;
        damage_ = damage;
        return load_result::damaged;
    }
    // The stream is kept because the handler goes on reading from it during extraction, and
    // `extract_files` asks it for read failures afterwards.
    in_stream_ = input;
    opened_ = true;
    // Remembered so that extraction can offer the same password before it has to ask for one.
    open_password_known_ = callback->password_given(open_password_);
    // Opened, but not whole (a cut-off zip lists what stands before the cut).
    damage_ = damage_of(in_handler_.get());
    damage_told_ = false;

    com::com_variant main;
    if (in_handler_->GetArchiveProperty(com::kpidMainSubfile, main.reset()) == com::S_OK &&
        !main.empty()) {
        const std::uint32_t index = main.as_dword();
        // Stays 0 if the call below fails, and then no main item index is accepted.
        std::uint32_t count = 0;
        in_handler_->GetNumberOfItems(&count);
        if (index >= count) return load_result::not_this_format;
        // Some archives wrap one main item, which the handler can open in turn as a stream. This
        // step is optional: if an interface is missing or a call fails, the outer archive still
        // counts as loaded.
        if (auto get_stream = in_handler_.query<com::IInArchiveGetStream>()) {
            com::com_ptr<com::ISequentialInStream> sub;
            if (get_stream->GetStream(index, sub.put()) == com::S_OK && sub) {
                if (auto seq = in_handler_.query<com::IArchiveOpenSeq>())
                    if (seq->OpenSeq(sub.get()) == com::S_OK) WYN_LOG(2) << "opened main stream";
            }
        }
    }
    return load_result::loaded;
}

// Opens the archive file itself and reduces the result to yes or no, so a locked, damaged or
// foreign archive all give false. The stream is created before `operation_lock_` is taken, which
// the other `load` does.
bool wyn_7zip_archive::load(com::com_ptr<com::IInArchive> handler_object,
                            const std::string& format, const std::string& add_extension,
                            wyn_error_handler& handler)
{
    auto stream = owner_fs()->create_stream(archive_path_, mode_read, disposition_open_existing,
                                            handler);
    if (!stream || !stream->is_valid()) return false;
    return load(std::move(handler_object), format, add_extension, std::move(stream), handler) ==
           load_result::loaded;
}

// Clearing `opened_` makes a second call harmless, as from the destructor after an explicit close.
// `in_handler_` is kept for a later load, and readers that copied the model pointer keep their
// model.
void wyn_7zip_archive::close()
{
    std::lock_guard operation(operation_lock_);
    {
        std::lock_guard lock(lock_);
        model_.reset();
        loaded_ = false;
    }
    if (in_handler_ && opened_) in_handler_->Close();
    opened_ = false;
}

// Names an item after its archive, for formats that store no name: in "/tmp/notes.gz" an item with
// extension ".txt" becomes "notes.txt". Without an extension of its own it gets the one given to
// `load`.
std::string wyn_7zip_archive::nameless_item_name(const std::string& extension) const
{
    std::string name;
    path_api::split_path(archive_path_, nullptr, &name, nullptr, nullptr);
    return name + (extension.empty() ? add_extension_ : extension);
}

std::shared_ptr<wyn_7zip_file> wyn_7zip_archive::make_entry(
    const std::string& name, std::uint64_t size, std::uint64_t packed, wyn_time time,
    std::uint32_t flags, std::uint32_t mode, std::uint32_t index,
    std::shared_ptr<wyn_7zip_archive> owner)
{
    auto entry = std::make_shared<wyn_7zip_file>(archive_fs_.lock(),
                                                 path_api::append_path(archive_path_, name, format_),
                                                 size, packed, time, flags, mode, index,
                                                 std::move(owner));
    // Relies on `append_path` putting the name last: in a path of 20 bytes, the item "x/y" starts
    // at 17. `depth` counts from here.
    entry->name_start = static_cast<std::uint32_t>(entry->path.size() - name.size());
    return entry;
}

// Turns the model's markers into entry fields: an unknown packed size becomes 0 with
// `compressed_size_known` false, and a folder that exists only because items lie below it gets
// `c_no_item_index`.
std::shared_ptr<wyn_7zip_file> wyn_7zip_archive::make_entry(
    const wyn_7zip_model& model, wyn_7zip_model::node_id id, std::string name,
    std::shared_ptr<wyn_7zip_archive> owner)
{
    const wyn_7zip_model::node& n = model.at(id);
    const bool packed_known = n.packed != wyn_7zip_model::c_packed_unknown;
    auto entry = make_entry(name, n.size, packed_known ? n.packed : 0,
                            wyn_time(wyn_time::duration(n.time)),
                            n.flags, n.mode,
                            n.item_index == wyn_7zip_model::c_synthesised ? c_no_item_index
                                                                          : n.item_index,
                            std::move(owner));
    entry->compressed_size_known = packed_known;
    // A symbolic link keeps its text even if the target is not in the archive. A hard link is
    // recorded only if its target is a real item of the model, since `link_index` must name one;
    // otherwise the entry stays a plain file.
    if ((n.mode & 0170000) == c_mode_link) {
        entry->link_text = model.link(id);
    } else if (std::string target = model.hard_link(id); !target.empty()) {
        const auto found = model.find(target);
        if (found != wyn_7zip_model::c_none &&
            model.at(found).item_index != wyn_7zip_model::c_synthesised) {
            entry->link_text = std::move(target);
            entry->hard_link = true;
            entry->link_index = model.at(found).item_index;
        }
    }
    return entry;
}

void wyn_7zip_archive::read_archive_content(wyn_error_handler& handler)
{
    {
        // This first look avoids `operation_lock_`, so a listed archive can be browsed while a
        // long extraction holds it. `build_model` looks again under that lock, because another
        // thread may have built the model meanwhile.
        std::lock_guard lock(lock_);
        if (loaded_) return;
    }
    std::lock_guard operation(operation_lock_);
    build_model(handler);
}

// The caller must hold `operation_lock_`. The model is filled privately and published at the end,
// so readers see no model or a finished one, and an exception on the way leaves `loaded_` false.
void wyn_7zip_archive::build_model(wyn_error_handler&)
{
    {
        std::lock_guard lock(lock_);
        if (loaded_ || !in_handler_) return;
    }
    com::IInArchive* in = in_handler_.get();
    std::uint32_t count = 0;
    const com::HRESULT hr = in->GetNumberOfItems(&count);
    if (hr != com::S_OK) throw com::com_exception(hr, "list/GetNumberOfItems");
    // This count is not taken as a real number of items. `loaded_` stays false, so the next call
    // asks the handler again.
    if (count == 0xFFFFFFFF) return;

    std::uint64_t total = 0;
    std::uint64_t total_packed = 0;
    auto model = std::make_shared<wyn_7zip_model>(time_);
    model->reserve(count);

    com::com_variant path, attrib, posix, size, packed, mtime, is_dir, host_os, extension, link,
        hard_link, block;
    // Items by the solid block they are packed in: a block of several gives none of them a
    // packed size of its own.
    std::map<std::uint64_t, std::vector<wyn_7zip_model::node_id>> blocks;
    for (std::uint32_t index = 0; index < count; ++index) {
        read_property(in, index, com::kpidPath, path, "list/GetName");
        read_property(in, index, com::kpidAttrib, attrib, nullptr);
        read_property(in, index, com::kpidPosixAttrib, posix, nullptr);
        read_property(in, index, com::kpidSize, size, "list/GetSize");
        read_property(in, index, com::kpidPackSize, packed, "list/GetCompressedSize");
        read_property(in, index, com::kpidMTime, mtime, "list/GetModifyTime");
        // Formats without a modification time may still have a creation time, which is the next
        // best to show.
        if (mtime.empty()) read_property(in, index, com::kpidCTime, mtime, "list/GetModifyTime");
        read_property(in, index, com::kpidIsDir, is_dir, "list/GetDirFlag");
        read_property(in, index, com::kpidHostOS, host_os, "list/GetOs");
        read_property(in, index, com::kpidSymLink, link, nullptr);
        read_property(in, index, com::kpidHardLink, hard_link, nullptr);

        const std::string stored = path.as_string();
        std::string name = normalise_item_name(stored);
        if (name != stored)
            WYN_LOG(0) << "7zip_fs: item " << index << " " << print::print_path(stored)
                       << " is listed as " << print::print_path(name);
        // Two cases end here. An item with no stored name may still report an extension; one whose
        // name was dropped whole, such as "..", goes on with an empty `ext`.
        if (name.empty()) {
            std::string ext;
            if (stored.empty()) {
                read_property(in, index, com::kpidExtension, extension, "list/GetExt");
                ext = extension.as_string();
                // Handlers may report "txt" without the dot, which `nameless_item_name` expects to
                // be there.
                if (!ext.empty() && ext.front() != '.') ext.insert(0, 1, '.');
            }
            name = nameless_item_name(ext);
        }
        const bool dir = is_dir.as_bool();
        std::uint32_t mode = mode_of(attrib, posix, dir);
        const std::string link_text = link.vt == com::VT_BSTR ? link.as_string() : std::string();
        // Keeps the permission bits and replaces the type: 0100777 becomes 0120777. `make_entry`
        // later tells symbolic links by this type.
        if (!link_text.empty()) mode = (mode & 07777) | c_mode_link;
        const std::uint64_t item_size = size.as_ddword();
        const std::uint64_t item_packed = packed.as_ddword();
        const auto id = model->add_item(name, index, item_size, item_packed, time_of(mtime),
                                        flags_of(dir, mode), mode);
        if (!link_text.empty()) model->set_link(id, link_text);
        // The target is normalised like the item names, or `find` would miss it. Folders and
        // symbolic links are left out.
        if (hard_link.vt == com::VT_BSTR && !dir && link_text.empty())
            if (std::string target = normalise_item_name(hard_link.as_string()); !target.empty())
                model->set_hard_link(id, std::move(target));
        // A missing size must not show as a real 0.
        if (packed.empty()) model->set_packed_unknown(id);
        read_property(in, index, com::kpidBlock, block, nullptr);
        if (!block.empty()) blocks[block.as_ddword()].push_back(id);
        total += item_size;
        total_packed += item_packed;
    }
    // Three items in one block all lose their packed size, while an item alone in its block keeps
    // it. `total_packed` was summed before this and is not affected.
    for (const auto& [number, items] : blocks)
        if (items.size() > 1)
            for (const auto id : items) model->set_packed_unknown(id);
    model->finish();

    // The whole tree, for large archives a long read: only at the most verbose level.
    if (wyn_log::enabled(3)) {
        std::vector<wyn_7zip_model::node_id> folders{wyn_7zip_model::c_root};
        for (const auto id : model->in_order())
            if (model->at(id).flags & file_flag_directory) folders.push_back(id);
        for (const auto folder : folders) {
            WYN_LOG(1) << "DIR: " << model->relative_path(folder);
            for (auto child = model->children_begin(folder); child != model->children_end(folder);
                 ++child)
                WYN_LOG(1) << "  - "
                           << path_api::append_path(archive_path_, model->relative_path(*child),
                                                    format_)
                           << " {"
                           << model->at(*child).item_index << "}";
        }
    }
    total_size_ = total;
    total_compressed_size_ = total_packed;
    // From here on readers can see the model, so it must not change any more.
    std::lock_guard lock(lock_);
    model_ = std::move(model);
    loaded_ = true;
}

// `entry` must be a `wyn_7zip_file`, as the cast does not check it. Unlike the listed entry, the
// copy has this archive as owner and so keeps it in use.
std::shared_ptr<wyn_file> wyn_7zip_archive::copy_entry(const std::shared_ptr<wyn_file>& entry)
{
    const auto* item = static_cast<const wyn_7zip_file*>(entry.get());
    auto copy = make_entry(item->item_name(), item->size, item->compressed_size,
                           item->modification_time, item->flags, item->native_attributes,
                           item->item_index, shared_from_this());
    copy->link_text = item->link_text;
    copy->hard_link = item->hard_link;
    copy->link_index = item->link_index;
    copy->compressed_size_known = item->compressed_size_known;
    return copy;
}

// Appends to `out` without clearing it. The ".." entry comes first and is there even if `path`
// names no folder of this archive.
void wyn_7zip_archive::read_directory(const std::string& path, wyn_file_list& out,
                                      wyn_error_handler& handler)
{
    read_archive_content(handler);
    auto parent = std::make_shared<wyn_7zip_file>(
        archive_fs_.lock(), path_api::append_path(archive_path_, "..", format_), 0, 0, time_,
        file_flag_directory | file_flag_parent, 0644, c_no_item_index, shared_from_this());
    out.push_back(parent);

    const auto host = path.find(c_prefix_separator);
    const std::string_view host_part = host == std::string::npos
                                           ? std::string_view(path)
                                           : std::string_view(path).substr(host + 2);
    // Every folder of an item is in the model, so a path that names none (another archive's,
    // or one ending in '/') has nothing below it.
    if (!host_part.starts_with(archive_path_)) return;
    // What is left after the archive's path, with an empty key for the root. For archive
    // "/tmp/a.7z", the path "/tmp/a.7z/docs" gives "docs"; "/tmp/a.7zx" leaves "x", which has no
    // slash in front and is refused.
    std::string_view key = host_part.substr(archive_path_.size());
    if (!key.empty()) {
        if (key.front() != '/') return;
        key.remove_prefix(1);
        if (key.empty()) return;
    }
    std::shared_ptr<const wyn_7zip_model> model;
    {
        std::lock_guard lock(lock_);
        model = model_;
    }
    if (!model) return;
    const auto folder = model->find_folder(key);
    if (folder == wyn_7zip_model::c_none) return;
    // Entry names count from the archive's root, so a child "x.txt" of "docs" is named
    // "docs/x.txt".
    std::string prefix(key);
    if (!prefix.empty()) prefix += '/';
    for (auto child = model->children_begin(folder); child != model->children_end(folder);
         ++child) {
        std::string name = prefix;
        name += model->name(*child);
        out.push_back(make_entry(*model, *child, std::move(name), nullptr));
    }
}

// Answers the archive itself as a folder under the path as the caller wrote it, or an item from
// the model. Both have this archive as owner.
std::shared_ptr<wyn_file> wyn_7zip_archive::get_file_by_path(const std::string& path,
                                                             wyn_error_handler& handler)
{
    read_archive_content(handler);
    // Compared after the prefix: the pack command names a gz archive "gz:", its format is
    // "gzip".
    const auto at = path.find(c_prefix_separator);
    const std::string_view wanted =
        at == std::string::npos ? std::string_view(path) : std::string_view(path).substr(at + 2);
    if (wanted == archive_path_)
        return std::make_shared<wyn_7zip_file>(archive_fs_.lock(), path, 0, 0, c_not_a_date_time,
                                               file_flag_directory, 0644, c_no_item_index,
                                               shared_from_this());
    // The slash test keeps "/tmp/a.7z2/x" from matching the archive "/tmp/a.7z", and the size test
    // makes sure that a name follows the slash.
    if (wanted.size() > archive_path_.size() + 1 && wanted.starts_with(archive_path_) &&
        wanted[archive_path_.size()] == '/') {
        const std::string_view relative = wanted.substr(archive_path_.size() + 1);
        std::shared_ptr<const wyn_7zip_model> model;
        {
            std::lock_guard lock(lock_);
            model = model_;
        }
        const auto id = model ? model->find(relative) : wyn_7zip_model::c_none;
        if (id != wyn_7zip_model::c_none)
            return make_entry(*model, id, std::string(relative), shared_from_this());
    }
    const wyn_file_exception e(status_error_not_found, place_create, path, "7ip/get_file", 0);
    // If the handler answers anything but abort, the caller gets an empty pointer and must check
    // for it.
    if (handler.process_error(e, action_abort | action_ignore) == action_abort) throw e;
    return {};
}

// Does not read the archive: before the first listing or extraction the result is empty. Unlike
// `read_directory` it clears `out` first.
void wyn_7zip_archive::get_files(wyn_file_list& out)
{
    std::shared_ptr<const wyn_7zip_model> model;
    {
        std::lock_guard lock(lock_);
        model = model_;
    }
    out.clear();
    if (!model) return;
    for (const auto id : model->in_order())
        out.push_back(make_entry(*model, id, model->relative_path(id), nullptr));
}

std::size_t wyn_7zip_archive::model_memory() const
{
    std::lock_guard lock(lock_);
    return model_ ? model_->memory_used() : 0;
}

// `files` and `targets` run in parallel, the first target belonging to the first file.
// `operation_lock_` is held for all rounds, so closing or loading the archive waits until the
// extraction ends.
std::list<std::string> wyn_7zip_archive::extract_files(const wyn_file_list& files,
                                                       const std::list<std::string>& targets,
                                                       std::shared_ptr<wyn_filesystem> target_fs,
                                                       std::shared_ptr<wyn_progress> progress,
                                                       wyn_error_handler& handler)
{
    std::lock_guard operation(operation_lock_);
    build_model(handler);
    std::list<std::string> done;
    // Items that failed for a wrong password go round again, with the password asked anew,
    // as long as the user chooses to try again.
    wyn_file_list round_files = files;
    std::list<std::string> round_targets = targets;
    while (!round_files.empty()) {
        com::com_ptr<wyn_7zip_extract_callback> callback(wyn_7zip_extract_callback::create(
            round_files, round_targets, target_fs, host_fs_, progress, handler, archive_path_));
        if (open_password_known_) callback->preset_password(open_password_);
        const auto& indices = callback->indices();
        if (indices.empty()) break;
        if (!in_handler_) throw wyn_exception(status_error_device_not_ready, "list/archive_in");
        // The 0 asks the module to extract and not merely test. Its result is judged last: a
        // failure kept by the callback or the stream tells the cause better than the module's code
        // and is thrown first.
        const com::HRESULT hr =
            in_handler_->Extract(indices.data(), static_cast<std::uint32_t>(indices.size()), 0,
                                 callback.get());
        // What stopped the module: a cancel, a refused target, a failed write.
        callback->finish();
        // The module may turn a failed read of the archive into an item result.
        if (in_stream_) in_stream_->failure().rethrow_if_any();
        if (hr != com::S_OK) {
            // Both codes are taken as a stop by the user. For other codes the handler is told, but
            // the exception follows whatever it answers.
            const bool stopped = hr == com::S_FALSE || hr == com::E_ABORT;
            const com::com_file_exception e(stopped ? status_break_by_user
                                                    : status_error_internal,
                                            place_read, archive_path_, "7zip/extract",
                                            static_cast<unsigned>(hr));
            // The user's own stop was answered already: no second question about it.
            if (!stopped) handler.process_error(e, action_abort);
            throw e;
        }
        // Collects the finished targets before the next round replaces the callback. If one of
        // three files failed for its password, two targets are added here and the next round has
        // one file.
        done.splice(done.end(), callback->done_targets());
        auto again = callback->retry_entries(round_files, round_targets);
        round_files = std::move(again.first);
        round_targets = std::move(again.second);
    }
    return done;
}

// The text is stored even when `enabled` is false; the flag alone tells whether it is meant to be
// used.
void wyn_7zip_archive::set_password(bool enabled, const std::string& password)
{
    password_enabled_ = enabled;
    password_ = password;
}

// As with the password, the size is kept whatever the flag says.
void wyn_7zip_archive::set_volume_size(bool enabled, std::uint64_t size)
{
    volume_size_enabled_ = enabled;
    volume_size_ = size;
}

}  // namespace wyn::zip

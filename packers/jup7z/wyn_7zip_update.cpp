// Changing an archive: the module writes a whole new archive from the plan, and only a
// complete one replaces the old file.
#include <limits.h>
#include <stdlib.h>

#include "packers/jup7z/wyn_7zip_archive.h"
#include "packers/jup7z/wyn_7zip_update_callback.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::zip {

namespace {

using callback_ptr = com::com_ptr<wyn_7zip_update_callback>;

callback_ptr adopt(wyn_7zip_update_callback* raw)
{
    callback_ptr p;
    p.assign(raw, false);
    return p;
}

[[noreturn]] void refuse(const std::string& path, wyn_error_handler& handler,
                         const char* operation = "7zip/process_update")
{
    const wyn_file_exception e(status_error_read_only, place_make_directory, path, operation, 0);
    handler.process_error(e, action_abort);
    throw e;
}

// An archive reached through a symbolic link is rewritten at the link's target; the link
// stays (a staged write replaces whatever sits at its own path).
std::string resolved_path(const std::string& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer)) return buffer;
    return path;
}

}  // namespace

wyn_file_list wyn_7zip_archive::current_entries(wyn_error_handler& handler)
{
    read_archive_content(handler);
    wyn_file_list entries;
    get_files(entries);
    return entries;
}

void wyn_7zip_archive::append_files(const wyn_file_list& files,
                                    const std::list<std::string>& targets,
                                    std::shared_ptr<wyn_progress> progress,
                                    wyn_error_handler& handler)
{
    std::lock_guard operation(operation_lock_);
    std::uint32_t count = 0;
    auto* callback = wyn_7zip_update_callback::create_append(
        get_root_path(), in_handler_ ? current_entries(handler) : wyn_file_list{}, files,
        targets, count, owner_fs_, std::move(progress), handler);
    process_update(callback, count, handler);
}

void wyn_7zip_archive::replace_file(const std::string& source, const std::string& target,
                                    std::shared_ptr<wyn_progress> progress,
                                    wyn_error_handler& handler)
{
    std::lock_guard operation(operation_lock_);
    std::uint32_t count = 0;
    auto* callback = wyn_7zip_update_callback::create_replace(
        get_root_path(), current_entries(handler), source, target, count, owner_fs_,
        std::move(progress), handler);
    process_update(callback, count, handler);
}

void wyn_7zip_archive::rename_file(const std::string& from, const std::string& to,
                                   wyn_error_handler& handler)
{
    std::lock_guard operation(operation_lock_);
    std::uint32_t count = 0;
    auto* callback = wyn_7zip_update_callback::create_rename(
        get_root_path(), current_entries(handler), from, to, count, owner_fs_, nullptr, handler);
    process_update(callback, count, handler);
}

void wyn_7zip_archive::delete_files(const wyn_file_list& files,
                                    std::shared_ptr<wyn_progress> progress,
                                    wyn_error_handler& handler)
{
    std::lock_guard operation(operation_lock_);
    std::uint32_t count = 0;
    auto* callback = wyn_7zip_update_callback::create_delete(
        get_root_path(), current_entries(handler), files, count, owner_fs_, std::move(progress),
        handler);
    process_update(callback, count, handler);
}

void wyn_7zip_archive::make_directory(const std::string& path, wyn_error_handler& handler)
{
    std::lock_guard operation(operation_lock_);
    std::uint32_t count = 0;
    auto* callback = wyn_7zip_update_callback::create_make_dir(
        get_root_path(), current_entries(handler), path, count, owner_fs_, nullptr, handler);
    process_update(callback, count, handler);
}

void wyn_7zip_archive::process_update(wyn_7zip_update_callback* raw, std::uint32_t count,
                                      wyn_error_handler& handler)
{
    auto callback = adopt(raw);
    if (!callback) return;
    if (password_enabled_) callback->preset_password(password_);
    if (volume_size_enabled_) callback->set_volume_size(volume_size_);

    com::com_ptr<com::IOutArchive> out;
    if (in_handler_) out = in_handler_.query<com::IOutArchive>();
    if (!out) refuse(archive_path_, handler);
    // Only a local archive is rewritten for now: its stream writes a unique file beside the
    // archive and renames it over the old one on commit. Nested archives and those on other
    // file systems stay read only until their replacement is built.
    if (parent_ || owner_fs_ != host_fs_) refuse(archive_path_, handler);

    // Encrypted names would be written out in the clear: the module encrypts headers only
    // when told to, so such an archive is not rewritten.
    if (open_password_known_) refuse(archive_path_, handler, "7zip/encrypted_names");

    const std::string target = resolved_path(archive_path_);
    WYN_LOG(2) << "7zip_fs: update " << print::print_path(target) << ", " << count << " items";
    auto stream = owner_fs_->create_stream(target, mode_write, disposition_create_always, handler);
    if (!stream || !stream->is_valid())
        throw wyn_file_exception(status_error_internal, place_make_directory, target,
                                 "7zip/process_update", 0);
    com::com_ptr<wyn_7zip_stream> adapter(new wyn_7zip_stream(stream));
    stream.reset();
    const com::HRESULT hr = out->UpdateItems(adapter.get(), count, callback.get());
    // A cancel or a failure of a source, as it was raised; then one of the output.
    callback->rethrow_failure();
    adapter->failure().rethrow_if_any();
    if (hr != com::S_OK) {
        adapter->abandon();
        const com::com_file_exception e(hr == com::S_FALSE ? status_break_by_user
                                                           : status_error_internal,
                                        place_make_directory, target, "7zip/process_update",
                                        static_cast<std::uint32_t>(hr));
        handler.process_error(e, action_abort);
        throw e;
    }
    // The old archive stays open and whole until the new one has replaced it.
    if (!adapter->finish())
        throw wyn_file_exception(status_error_internal, place_rename, target,
                                 "7zip/process_update", 0);
    adapter.assign(nullptr, false);
    close();
    in_stream_.assign(nullptr, false);
    load(in_handler_, format_, add_extension_, handler);
}

}  // namespace wyn::zip

// Changing an archive: the module writes a whole new archive from the plan, and only a
// complete one replaces the old file.
#include <limits.h>
#include <stdlib.h>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <random>

#include "packers/jup7z/wyn_7zip_archive.h"
#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "packers/jup7z/wyn_7zip_update_callback.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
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
    std::shared_ptr<const wyn_7zip_model> model;
    {
        std::lock_guard lock(lock_);
        model = model_;
    }
    // The plans keep, rename or drop items: folders the archive does not list are none of
    // them, and their whole paths would cost the square of an archive's depth.
    wyn_file_list entries;
    if (!model) return entries;
    for (const auto id : model->in_order())
        if (model->at(id).item_index != wyn_7zip_model::c_synthesised)
            entries.push_back(make_entry(*model, id, model->relative_path(id), nullptr));
    return entries;
}

std::list<std::string> wyn_7zip_archive::append_files(const wyn_file_list& files,
                                                      const std::list<std::string>& targets,
                                                      std::shared_ptr<wyn_progress> progress,
                                                      wyn_error_handler& handler)
{
    std::lock_guard operation(operation_lock_);
    std::uint32_t count = 0;
    auto* callback = wyn_7zip_update_callback::create_append(
        get_root_path(), in_handler_ ? current_entries(handler) : wyn_file_list{}, files,
        targets, count, owner_fs(), std::move(progress), handler);
    std::list<std::string> packed;
    if (callback)
        for (const auto& item : callback->plan())
            if (item->kind == wyn_7zip_update_callback::kind_new_data)
                packed.push_back(item->source_path);
    process_update(callback, count, handler);
    return packed;
}

void wyn_7zip_archive::replace_file(const std::string& source, const std::string& target,
                                    std::shared_ptr<wyn_progress> progress,
                                    wyn_error_handler& handler)
{
    std::lock_guard operation(operation_lock_);
    std::uint32_t count = 0;
    auto* callback = wyn_7zip_update_callback::create_replace(
        get_root_path(), current_entries(handler), source, target, count, owner_fs(),
        std::move(progress), handler);
    process_update(callback, count, handler);
}

void wyn_7zip_archive::rename_file(const std::string& from, const std::string& to,
                                   wyn_error_handler& handler)
{
    std::lock_guard operation(operation_lock_);
    std::uint32_t count = 0;
    auto* callback = wyn_7zip_update_callback::create_rename(
        get_root_path(), current_entries(handler), from, to, count, owner_fs(), nullptr, handler);
    process_update(callback, count, handler);
}

void wyn_7zip_archive::delete_files(const wyn_file_list& files,
                                    std::shared_ptr<wyn_progress> progress,
                                    wyn_error_handler& handler)
{
    std::lock_guard operation(operation_lock_);
    std::uint32_t count = 0;
    auto* callback = wyn_7zip_update_callback::create_delete(
        get_root_path(), current_entries(handler), files, count, owner_fs(), std::move(progress),
        handler);
    process_update(callback, count, handler);
}

void wyn_7zip_archive::make_directory(const std::string& path, wyn_error_handler& handler)
{
    std::lock_guard operation(operation_lock_);
    std::uint32_t count = 0;
    auto* callback = wyn_7zip_update_callback::create_make_dir(
        get_root_path(), current_entries(handler), path, count, owner_fs(), nullptr, handler);
    process_update(callback, count, handler);
}

void wyn_7zip_archive::create(com::com_ptr<com::IOutArchive> out_handler,
                              const std::string& format, wyn_error_handler&)
{
    std::lock_guard operation(operation_lock_);
    format_ = format;
    add_extension_.clear();
    out_handler_ = std::move(out_handler);
    auto model = std::make_shared<wyn_7zip_model>(time_);
    model->finish();
    std::lock_guard lock(lock_);
    model_ = std::move(model);
    loaded_ = true;
}

void wyn_7zip_archive::process_update(wyn_7zip_update_callback* raw, std::uint32_t count,
                                      wyn_error_handler& handler)
{
    auto callback = adopt(raw);
    if (!callback) return;
    if (password_enabled_) callback->preset_password(password_);
    if (volume_size_enabled_) callback->set_volume_size(volume_size_);

    com::com_ptr<com::IOutArchive> out = out_handler_;
    if (!out && in_handler_) out = in_handler_.query<com::IOutArchive>();
    if (!out) refuse(archive_path_, handler);
    // Encrypted names would be written out in the clear: the module encrypts headers only
    // when told to, so such an archive is not rewritten.
    if (open_password_known_) refuse(archive_path_, handler, "7zip/encrypted_names");

    WYN_LOG(2) << "7zip_fs: update " << print::print_path(archive_path_) << ", " << count
               << " items";
    if (parent_)
        update_nested(out.get(), count, callback.get(), handler);
    else if (owner_fs() == host_fs_)
        update_local(out.get(), count, callback.get(), handler);
    else
        update_beside(out.get(), count, callback.get(), handler);

    // The new archive is in place: open it again (a new one becomes an existing one).
    close();
    in_stream_.assign(nullptr, false);
    if (out_handler_) {
        in_handler_ = out_handler_.query<com::IInArchive>();
        out_handler_.assign(nullptr, false);
    }
    reload(handler);
}

namespace {

// The update is done when the new archive is in place: what keeps it from being read again
// right away (a full temporary folder for a nested archive) is no failure of the update.
// Only a password question reaches the user.
class reload_handler : public wyn_error_handler {
public:
    explicit reload_handler(wyn_error_handler& inner) : inner_(inner) {}
    wyn_error_action process_error(const wyn_file_exception& e, unsigned allowed) override
    {
        wyn_properties none;
        return process_error2(e, allowed, none);
    }
    wyn_error_action process_error2(const wyn_file_exception& e, unsigned allowed,
                                    wyn_properties& properties) override
    {
        if (e.get_status() == status_need_password)
            return inner_.process_error2(e, allowed, properties);
        WYN_LOG(1) << "7zip_fs: the updated archive is not read again now: " << e.what();
        return (allowed & action_skip) ? action_skip : action_abort;
    }

private:
    wyn_error_handler& inner_;
};

}  // namespace

void wyn_7zip_archive::reload(wyn_error_handler& handler)
{
    reload_handler quiet(handler);
    bool loaded = false;
    try {
        loaded = load(in_handler_, format_, add_extension_, quiet);
    } catch (const std::exception& e) {
        if (const auto* cause = dynamic_cast<const wyn_exception*>(&e);
            cause && cause->get_status() == status_break_by_user)
            throw;
        WYN_LOG(1) << "7zip_fs: the updated archive is not read again now: " << e.what();
    }
    if (loaded) return;
    // Opened afresh on its next use, which reports what keeps it from opening.
    const auto self = shared_from_this();
    if (auto archives = std::dynamic_pointer_cast<wyn_7zip_filesystem>(archive_fs_.lock()))
        archives->forget_archive(archive_path_, this);
}

void wyn_7zip_archive::write_update(com::IOutArchive* out, std::shared_ptr<wyn_stream> stream,
                                    std::uint32_t count, wyn_7zip_update_callback* callback,
                                    const std::string& target, wyn_error_handler& handler)
{
    if (!stream || !stream->is_valid())
        throw wyn_file_exception(status_error_internal, place_make_directory, target,
                                 "7zip/process_update", 0);
    com::com_ptr<wyn_7zip_stream> adapter(new wyn_7zip_stream(std::move(stream)));
    const com::HRESULT hr = out->UpdateItems(adapter.get(), count, callback);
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
    if (!adapter->finish())
        throw wyn_file_exception(status_error_internal, place_rename, target,
                                 "7zip/process_update", 0);
}

// The local stream writes a unique hidden file beside the archive and, on commit, renames it
// over the old one (create-always: fsynced, old mode kept) or into the free name (create-new:
// never over a file that appeared meanwhile). Left uncommitted, it removes that file.
void wyn_7zip_archive::update_local(com::IOutArchive* out, std::uint32_t count,
                                    wyn_7zip_update_callback* callback,
                                    wyn_error_handler& handler)
{
    const bool existing = !out_handler_;
    const std::string target = existing ? resolved_path(archive_path_) : archive_path_;
    auto stream = owner_fs()->create_stream(
        target, mode_write, existing ? disposition_create_always : disposition_create_new,
        handler);
    write_update(out, std::move(stream), count, callback, target, handler);
}

// An archive inside another: the new one is written to a private temporary file, then one
// rewrite of the parent replaces the entry. The extracted copy of the old bytes goes, so the
// reload reads the new entry.
void wyn_7zip_archive::update_nested(com::IOutArchive* out, std::uint32_t count,
                                     wyn_7zip_update_callback* callback,
                                     wyn_error_handler& handler)
{
    const auto owner = owner_fs();
    auto* archives = dynamic_cast<wyn_7zip_filesystem*>(owner.get());
    if (!archives) refuse(archive_path_, handler);
    std::string ext;
    path_api::split_path(archive_path_, nullptr, nullptr, &ext, nullptr);
    const std::string temporary = archives->temp()->create_temp_path(ext);
    struct remove_after {
        ~remove_after() { ::unlink(path.c_str()); }
        std::string path;
    } cleanup{temporary};
    write_update(out,
                 host_fs_->create_stream(temporary, mode_write, disposition_create_new, handler),
                 count, callback, temporary, handler);
    parent_->replace_file(temporary, archive_path_, nullptr, handler);
    archives->temp()->delete_file(archive_path_, ignore_error_handler);
}

namespace {

// Passes every question on and notes whether any was asked: the owner's operations report
// failures only through the handler.
class noting_handler : public wyn_error_handler {
public:
    explicit noting_handler(wyn_error_handler& inner) : inner_(inner) {}
    wyn_error_action process_error(const wyn_file_exception& e, unsigned allowed) override
    {
        failed = true;
        return inner_.process_error(e, allowed);
    }
    bool failed = false;

private:
    wyn_error_handler& inner_;
};

// A name beside `path` that the owner has no file of.
std::string free_name_beside(wyn_filesystem& fs, const std::string& path, const char* kind)
{
    std::random_device random;
    for (;;) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%s-%08x", kind, static_cast<unsigned>(random()));
        const std::string name = path + suffix;
        if (!fs.create_file_by_path(name, silent_error_handler)) return name;
    }
}

}  // namespace

// Another owner (a server, a device): the new archive goes to a unique name beside the old
// one; then the old one is renamed aside, the new one takes its name and only then the old
// one is deleted. A failure on the way puts the old name back; nothing is deleted before the
// new archive is in place.
void wyn_7zip_archive::update_beside(com::IOutArchive* out, std::uint32_t count,
                                     wyn_7zip_update_callback* callback,
                                     wyn_error_handler& handler)
{
    const bool existing = !out_handler_;
    const auto owner = owner_fs();
    const std::string temporary = free_name_beside(*owner, archive_path_, "new");
    const auto drop_temporary = [&] { owner->delete_file(temporary, ignore_error_handler); };
    try {
        write_update(out,
                     owner->create_stream(temporary, mode_write, disposition_create_new, handler),
                     count, callback, temporary, handler);
    } catch (...) {
        drop_temporary();
        throw;
    }
    // What stopped a rename: the owner's exception (an abort answer), else ours.
    std::exception_ptr stop;
    const auto rename = [&](const std::string& from, const std::string& to) {
        noting_handler noting(handler);
        try {
            owner->rename_file(from, to, noting);
        } catch (...) {
            stop = std::current_exception();
            return false;
        }
        if (noting.failed)
            stop = std::make_exception_ptr(wyn_file_exception(
                status_error_internal, place_rename, from, "7zip/process_update", 0));
        return !noting.failed;
    };
    if (!existing) {
        if (owner->create_file_by_path(archive_path_, silent_error_handler)) {
            drop_temporary();
            const wyn_file_exception e(status_error_path_is_exist, place_rename, archive_path_,
                                       "new archive", 0);
            handler.process_error(e, action_abort);
            throw e;
        }
        if (!rename(temporary, archive_path_)) {
            drop_temporary();
            std::rethrow_exception(stop);
        }
        return;
    }
    const std::string aside = free_name_beside(*owner, archive_path_, "old");
    if (!rename(archive_path_, aside)) {
        drop_temporary();
        std::rethrow_exception(stop);
    }
    if (!rename(temporary, archive_path_)) {
        // The old archive takes its name back.
        noting_handler restoring(ignore_error_handler);
        owner->rename_file(aside, archive_path_, restoring);
        if (restoring.failed)
            WYN_LOG(0) << "7zip_fs: the old archive could not take its name back: "
                       << print::print_path(aside);
        drop_temporary();
        std::rethrow_exception(stop);
    }
    noting_handler noting(ignore_error_handler);
    owner->delete_file(aside, noting);
    if (noting.failed)
        WYN_LOG(0) << "7zip_fs: the old archive stays beside the new one: "
                   << print::print_path(aside);
}

}  // namespace wyn::zip

/*
 * Presents archives as folders: a path names a format, then the archive's file, then an entry
 * inside it. Most operations find the archive with `process_archive_path`, which takes it from a
 * cache keyed by the archive file's path or opens it by trying formats, and then hand the work to
 * the archive object. Entry contents are read from copies extracted into `temp_`. Operations hold
 * a scope on `busy_`, and `on_idle` drops unused archives only while nothing is busy.
 * `cache_mutex_` guards the cache, `extract_mutex_` the making of copies; questions to the user
 * are asked with the cache unlocked.
 */
#include "packers/jup7z/wyn_7zip_filesystem.h"

#include <strings.h>

#include <chrono>
#include <limits>

#include <algorithm>
#include <cctype>

#include "core/posix/wyn_posix_file.h"
#include "core/paths/wyn_formatters.h"
#include "packers/jup7z/wyn_7zip_tasks.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::zip {

namespace {

// Compared without regard to case. A format not listed here is still registered, but
// `open_archive` tries it only when called with `force`.
const char* const c_enabled_packers[] = {"7z",   "Rar",   "Cab",  "Iso",   "tar",
                                         "zip",  "Arj",   "bzip3", "gzip", "Lhz",
                                         "lzma", "lzma86", "MsLZ", "Rpm",   "Split",
                                         "VHD",  "Xar",   "xz",   "Z"};
const int c_columns[] = {3, 4, 6, 5, 7, 0};

// Runs of blanks count as one, but a blank at the start or end leaves an empty part: "a  b" gives
// "a", "b"; " a" gives "", "a"; an empty text gives one empty part. The result is therefore never
// an empty list.
std::vector<std::string> split_blanks(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == ' ') {
            if (!current.empty() || parts.empty()) parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    parts.push_back(current);
    return parts;
}

std::string lower(std::string text)
{
    // The character goes through unsigned char because `std::tolower` is undefined for negative
    // values, which bytes above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Cuts off the format name and the two characters of the separator. A path without a separator is
// taken to be a host path already.
std::string host_part(const std::string& path)
{
    const auto at = path.find(c_prefix_separator);
    return at == std::string::npos ? path : path.substr(at + 2);
}

}  // namespace

bool is_packer_enabled(const std::string& name)
{
    for (const char* packer : c_enabled_packers)
        if (::strcasecmp(packer, name.c_str()) == 0) return true;
    return false;
}

// Names that differ only in case are neither less nor greater, so a container ordered by this
// treats "ZIP" and "zip" as one key.
bool wyn_7zip_filesystem::nocase_less::operator()(const std::string& a, const std::string& b) const
{
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The format tables are filled here, before a path can be tested, and are only read afterwards;
// that is why the `find_format_by_...` methods take no lock.
wyn_7zip_filesystem::wyn_7zip_filesystem(std::shared_ptr<wyn_filesystem> host_fs)
    : host_fs_(std::move(host_fs))
{
    temp_ = std::make_shared<wyn_7zip_temp>(host_fs_);
    load_formats(find_module_path(c_7zip_library_name));
    load_codecs(c_rar29_library_name);
}

wyn_7zip_filesystem::~wyn_7zip_filesystem()
{
    // The archives go while the other members, such as `temp_` and `host_fs_`, still exist.
    std::lock_guard lock(cache_mutex_);
    cache_.clear();
}

// Asks the module for its formats and fills `formats_` and `extension_map_`. The client used for
// asking is released at the end, while one lazy client is shared by all formats for creating their
// objects.
void wyn_7zip_filesystem::load_formats(const std::string& module_path)
{
    WYN_LOG(2) << "load_formats: " << print::print_path(module_path);
    // Read once here; the formats load the module again when an archive first needs it.
    auto client = std::make_unique<wyn_7zip_client>(module_path);
    auto lazy_client = std::make_shared<wyn_7zip_lazy_client>(client->path());
    for (unsigned i = 0, n = client->get_codecs_count(); i < n; ++i) {
        com::com_variant name;
        client->get_codec_property(i, com::kMethodName, name);
        WYN_LOG(2) << "codec: " << name.as_string();
    }
    for (unsigned i = 0, n = client->get_formats_count(); i < n; ++i) {
        auto format = std::make_shared<wyn_7zip_format_info>();
        format->client = lazy_client;
        com::com_variant value;
        client->get_handler_property(i, com::kHandlerName, value);
        // The lower-case name becomes the prefix that `is_root_path` puts before a path and is
        // what `find_format_by_name` compares with.
        format->name = lower(value.as_string());
        client->get_handler_property(i, com::kHandlerClassID, value);
        format->clsid = value.as_clsid();
        client->get_handler_property(i, com::kHandlerExtension, value);
        const std::string extensions = value.as_string();
        format->extensions = split_blanks(extensions);
        // Disabled formats enter the map too, which lets `open_archive` use them when forced. Of
        // two formats with the same extension the later one wins. An empty extension is left out,
        // since it would claim files without one.
        for (const auto& ext : format->extensions)
            if (!ext.empty()) extension_map_[ext] = format;
        client->get_handler_property(i, com::kHandlerAddExtension, value);
        // Parallel to `extensions`: the entry at a position belongs to the extension at the same
        // position, and `open_archive` reads the two lists together.
        format->add_extensions = split_blanks(value.as_string());
        format->enabled = is_packer_enabled(format->name);
        formats_.push_back(format);
        WYN_LOG(2) << "archive registered: " << print::print_path(format->name) << " -> "
                   << extensions << ", " << (format->enabled ? "" : "disabled");
    }
}

void wyn_7zip_filesystem::load_codecs(const std::string& name)
{
    WYN_LOG(2) << "load_codecs: " << print::print_path(name);
    // A module that cannot be loaded is only logged, so the file system starts without it.
    try {
        // Only a module of external codecs (RAR) would be handed to the handlers; Debian's
        // p7zip has none, and the archives then lack only those codecs.
        wyn_dll codecs(path_api::append_path(path_api::get_exec_dir(), name, ""));
        WYN_LOG(1) << "codec module found but not used: " << print::print_path(name);
    } catch (const std::exception&) {
        WYN_LOG(1) << "failed to load codec: " << print::print_path(name);
    }
}

// Compares the format's own name, as it stands in a path's prefix; returns null for an unknown
// one.
wyn_7zip_filesystem::format_ptr wyn_7zip_filesystem::find_format_by_name(
    const std::string& name) const
{
    for (const auto& format : formats_)
        if (::strcasecmp(format->name.c_str(), name.c_str()) == 0) return format;
    return {};
}

wyn_7zip_filesystem::format_ptr wyn_7zip_filesystem::find_format_by_extension(
    const std::string& ext) const
{
    const auto found = extension_map_.find(ext);
    return found == extension_map_.end() ? nullptr : found->second;
}

// Goes through the extension because a packer's short name can differ from the format's: "gz" is
// an extension of the format named gzip. Types not listed give null, which `create_archive`
// reports as not found.
wyn_7zip_filesystem::format_ptr wyn_7zip_filesystem::find_format_by_packer_type(
    wyn_packer_type type) const
{
    switch (type) {
    case packer_zip: return find_format_by_extension("zip");
    case packer_7z: return find_format_by_extension("7z");
    case packer_gz: return find_format_by_extension("gz");
    case packer_tar: return find_format_by_extension("tar");
    default: return {};
    }
}

bool wyn_7zip_filesystem::is_path_accepted(const std::string& path)
{
    const auto at = path.find(c_prefix_separator);
    // A separator at the very start leaves no format name before it, so such a path is refused.
    if (at == std::string::npos || at == 0) return false;
    // A pack command's target ("gz:" names the format gzip) is ours too.
    return find_format_by_name(path.substr(0, at)) != nullptr ||
           path_api::parse_packer_prefix(path.substr(0, at + 1)) != packer_none;
}

const int* wyn_7zip_filesystem::acceptable_attributes() const
{
    return c_columns;
}

std::string wyn_7zip_filesystem::print_attributes(std::uint32_t attributes)
{
    return print_posix_attributes(attributes);
}

// Compares the object as well as the path, so that an archive which has been replaced in the cache
// cannot remove its successor.
void wyn_7zip_filesystem::forget_archive(const std::string& path, const wyn_7zip_archive* archive)
{
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the archive
    // is released after the mutex, and its clean-up does not run with the cache locked.
    std::shared_ptr<wyn_7zip_archive> dropped;
    std::lock_guard lock(cache_mutex_);
    if (auto found = cache_.find(path); found != cache_.end() && found->second.get() == archive) {
        dropped = std::move(found->second);
        cache_.erase(found);
    }
}

// Finds an open archive for a path without searching the folders above it. Returns null when none
// is cached or its file is gone, and the caller then takes the long way.
std::shared_ptr<wyn_7zip_archive> wyn_7zip_filesystem::cached_archive_of(
    const std::string& host)
{
    // The innermost open archive whose file the path lies in.
    std::string key;
    {
        std::lock_guard lock(cache_mutex_);
        // The longest matching key wins. With /a/x.zip and /a/x.zip/in.7z cached, the path
        // /a/x.zip/in.7z/f belongs to the second. The test for a slash after the key keeps
        // /a/x.zipper from matching /a/x.zip.
        for (const auto& [path, archive] : cache_)
            if (path.size() > key.size() && host.starts_with(path) &&
                (host.size() == path.size() || host[path.size()] == '/'))
                key = path;
    }
    if (key.empty()) return {};
    // Still an archive file there: the one look the walk upwards would have ended with.
    std::shared_ptr<wyn_file> file;
    // Asked without the lock: for an archive inside another one the manager can come back into
    // this file system, which locks the cache again.
    get_services()->filesystem_man.get_by_path(key, file, silent_error_handler);
    if (!file || (file->flags & file_flag_directory)) return {};
    // The cache was unlocked in between, so the entry is looked up anew; it may have been dropped.
    std::lock_guard lock(cache_mutex_);
    const auto found = cache_.find(key);
    return found == cache_.end() ? nullptr : found->second;
}

// Opens the archive that a known file holds; folders give null. When the file is itself an entry
// of one of our archives, that outer archive is passed on as the parent of the new one.
std::shared_ptr<wyn_7zip_archive> wyn_7zip_filesystem::archive_of_file(
    const std::shared_ptr<wyn_file>& file, bool force, wyn_error_handler& handler,
    open_refusal* refusal)
{
    if (file->flags & file_flag_directory) return {};
    std::shared_ptr<wyn_7zip_archive> parent;
    if (file->filesystem.get() == this) {
        const std::any owner = file->get_property(property_archive);
        // The pointer form of `any_cast` gives null for an absent or differently typed property,
        // and the archive is then opened without a parent.
        if (auto* p = std::any_cast<std::shared_ptr<wyn_7zip_archive>>(&owner)) parent = *p;
    }
    return open_archive(file, force, parent, handler, refusal);
}

// Finds the archive a path lies in, from the cache or by looking for the first part of the path
// that is a file. Null means that there is no such file or that it was not opened as an archive.
std::shared_ptr<wyn_7zip_archive> wyn_7zip_filesystem::process_archive_path(
    const std::string& path, bool force, wyn_error_handler& handler)
{
    const std::string host = host_part(path);
    if (auto cached = cached_archive_of(host)) return cached;
    auto& manager = get_services()->filesystem_man;
    // A local path is walked down from its first folder, so that a path thousands of
    // folders deep inside an archive costs a few looks, not one for each of its folders.
    if (!host.empty() && host.front() == c_path_separator) {
        // For /tmp/a.zip/d/f the looks are /tmp, a folder, and /tmp/a.zip, a file, which is
        // opened; d and f are left to the archive. A missing part ends the search, and so does a
        // path whose last part is still a folder.
        for (std::size_t slash = host.find('/', 1);; slash = host.find('/', slash + 1)) {
            const std::string current =
                slash == std::string::npos ? host : host.substr(0, slash);
            std::shared_ptr<wyn_file> file;
            manager.get_by_path(current, file, silent_error_handler);
            if (!file) return {};
            if (!(file->flags & file_flag_directory)) return archive_of_file(file, force, handler);
            if (slash == std::string::npos) return {};
        }
    }
    std::string current = host;
    // Other paths are walked upwards: the whole path is tried first, then its parents, until one
    // is known to the manager.
    while (!current.empty()) {
        std::shared_ptr<wyn_file> file;
        manager.get_by_path(current, file, silent_error_handler);
        if (file) return archive_of_file(file, force, handler);
        std::string dir;
        path_api::split_path(current, &dir, nullptr, nullptr, nullptr);
        // When splitting no longer shortens the path, its top has been reached.
        if (dir == current) break;
        current = dir;
    }
    return {};
}

// Tries one format on the file. `stream` is passed by reference and opened by the first attempt
// only; later attempts rewind it, so the file is opened once however many formats are tried.
// `failed` lets the caller try another format, while `stop` ends the whole search.
wyn_7zip_filesystem::attempt wyn_7zip_filesystem::try_format(
    const format_ptr& format, const std::string& add_extension,
    const std::shared_ptr<wyn_file>& file, std::shared_ptr<wyn_stream>& stream,
    const std::shared_ptr<wyn_7zip_archive>& archive, bool codecs, wyn_error_handler& handler)
{
    (void)codecs;
    com::com_ptr<com::IInArchive> object;
    format->client->create_object(format->clsid, com::IInArchive::iid, object.put_void());
    if (!stream) {
        stream = file->filesystem->create_stream(file->path, mode_read, disposition_open_existing,
                                                 handler);
        if (!stream || !stream->is_valid()) return attempt::stop;
    } else {
        stream->seek(0, seek_begin);
    }
    // Goes round again only after a wrong password for which the user chose to retry.
    for (;;) {
        switch (archive->load(object, format->name, add_extension, stream, handler)) {
        case wyn_7zip_archive::load_result::loaded: return attempt::opened;
        case wyn_7zip_archive::load_result::not_this_format: return attempt::failed;
        case wyn_7zip_archive::load_result::locked: return attempt::locked;
        case wyn_7zip_archive::load_result::damaged: return attempt::damaged;
        case wyn_7zip_archive::load_result::wrong_password: break;
        }
        const wyn_file_exception e(status_error_access_denied, place_password, file->path,
                                   "open_archive/wrong_password", 0);
        switch (handler.process_error(e, action_abort | action_retry | action_skip)) {
        // Abort ends the whole operation by an exception. Skip only gives up this archive, with no
        // further format tried, since the format itself was recognised.
        case action_abort: throw wyn_exception(status_break_by_user, "break of execution");
        case action_retry: break;
        default: return attempt::stop;
        }
        // Asked again by the next open.
        stream->seek(0, seek_begin);
    }
}

// Tells the user about damage. When the archive is readable in part, ignoring is offered and makes
// the method return true. In all other cases it throws, so code after a call with `readable` false
// is not reached.
bool wyn_7zip_filesystem::tell_damage(const std::string& path, const std::string& damage,
                                      bool readable, wyn_error_handler& handler)
{
    WYN_LOG(0) << "7zip_fs: the archive is damaged: " << print::print_path(path) << ": "
               << damage;
    const std::string operation = "open_archive: the archive is damaged: " + damage;
    const wyn_file_exception e(status_error_read_data_fault, place_open_file, path,
                               operation.c_str(), 0);
    const unsigned answers = readable ? action_abort | action_ignore : action_abort;
    const wyn_error_action answer = handler.process_error(e, answers);
    if (readable && answer == action_ignore) return true;
    // The user has seen it: the stop is theirs, nothing more to say.
    throw wyn_exception(status_break_by_user, "break of execution");
}

// Returns the cached archive of the file or opens it. The format that the extension suggests is
// tried first; with `force` the others follow. A null result says the file was not opened, and
// `refusal`, when given, tells a locked or damaged archive from a file of some other kind.
std::shared_ptr<wyn_7zip_archive> wyn_7zip_filesystem::open_archive(
    const std::shared_ptr<wyn_file>& file, bool force, std::shared_ptr<wyn_7zip_archive> parent,
    wyn_error_handler& handler, open_refusal* refusal)
{
    // Asks nobody: a question about the archive waits for a handler that does.
    const bool silent = &handler == &silent_error_handler;
    std::shared_ptr<wyn_7zip_archive> cached;
    {
        std::lock_guard lock(cache_mutex_);
        if (auto found = cache_.find(file->path); found != cache_.end()) cached = found->second;
    }
    if (cached) {
        // Read in part: said once, to the first handler that asks the user.
        if (!cached->damage().empty() && !cached->damage_told() && !silent) {
            // Marked before the question is put, so that another call made meanwhile does not ask
            // it a second time.
            cached->set_damage_told();
            try {
                tell_damage(file->path, cached->damage(), true, handler);
            } catch (...) {
                // The user refused the damaged archive, so it leaves the cache. The next open
                // reads it afresh and asks again.
                std::lock_guard lock(cache_mutex_);
                cache_.erase(file->path);
                throw;
            }
        }
        return cached;
    }
    // One archive object serves all the format attempts below; it enters the cache only when one
    // of them succeeds.
    auto archive = std::make_shared<wyn_7zip_archive>(
        file->path, file->modification_time, host_fs_, file->filesystem,
        std::static_pointer_cast<wyn_filesystem>(shared_from_this()), std::move(parent));
    std::string ext;
    path_api::split_path(file->path, nullptr, nullptr, &ext, nullptr);
    std::shared_ptr<wyn_stream> stream;
    // The question about damage comes before the caching: if the user aborts, the exception leaves
    // the cache untouched. With a silent handler the archive is cached untold, and the branch for
    // cached archives asks later.
    auto remember = [&] {
        if (!archive->damage().empty() && !silent) {
            archive->set_damage_told();
            tell_damage(file->path, archive->damage(), true, handler);
        }
        std::lock_guard lock(cache_mutex_);
        cache_[file->path] = archive;
        return archive;
    };
    // An archive by its name that no format reads: damaged, in the module's words when it
    // has any.
    auto refuse_damaged = [&](const format_ptr& format, std::string damage) {
        if (damage.empty()) damage = "Cannot open the file as " + format->name + " archive";
        if (refusal) {
            refusal->damaged = true;
            refusal->format = format->name;
        }
        // With a handler that asks, this throws. The null below is therefore returned to silent
        // callers only, who learn the reason from `refusal`.
        if (!silent) tell_damage(file->path, damage, false, handler);
        return std::shared_ptr<wyn_7zip_archive>();
    };
    // The archive was recognised but could not be read without a password. Nothing is cached, so a
    // later open starts from the beginning.
    auto refuse_locked = [&](const format_ptr& format) {
        if (refusal) {
            refusal->locked = true;
            refusal->format = format->name;
        }
        return std::shared_ptr<wyn_7zip_archive>();
    };

    const format_ptr by_extension = ext.empty() ? nullptr : find_format_by_extension(ext);
    if (by_extension && (by_extension->enabled || force)) {
        std::string add_extension;
        // Looks for the extension's partner in the parallel list. If the extensions were "gz tgz"
        // and the partners "* .tar", "tgz" would give ".tar", while "gz" would leave the text
        // empty because "*" stands for no addition.
        for (std::size_t i = 0;
             i < by_extension->extensions.size() && i < by_extension->add_extensions.size(); ++i)
            if (by_extension->extensions[i] == ext && by_extension->add_extensions[i] != "*")
                add_extension = by_extension->add_extensions[i];
        switch (try_format(by_extension, add_extension, file, stream, archive, true, handler)) {
        case attempt::opened: return remember();
        case attempt::stop: return {};
        case attempt::locked: return refuse_locked(by_extension);
        // The format that the name promises has found the damage, so its report is final and no
        // other format is tried.
        case attempt::damaged: return refuse_damaged(by_extension, archive->damage());
        case attempt::failed: break;
        }
    }
    // Without `force` the contents are not searched for other formats. A file with an enabled
    // extension that did not open is called damaged; a file with some other extension is simply
    // not an archive.
    if (!force) {
        if (by_extension && by_extension->enabled) return refuse_damaged(by_extension, {});
        return {};
    }
    // Tries the remaining formats in the order the module lists them, disabled ones included.
    for (const auto& format : formats_) {
        if (format == by_extension) continue;
        switch (try_format(format, "", file, stream, archive, false, handler)) {
        case attempt::opened: return remember();
        case attempt::stop: return {};
        case attempt::locked: return refuse_locked(format);
        // A format that was only guessed may take foreign data for a damaged archive of its own,
        // so its complaint does not end the search.
        case attempt::damaged:
        case attempt::failed: break;
        }
    }
    // Nothing could read the file, but its name still claims a format, so the damage is reported
    // under that one.
    if (by_extension && (by_extension->enabled || force)) return refuse_damaged(by_extension, {});
    return {};
}

// Tells whether the file at `path` can be entered as an archive and gives the path of its root,
// which is the format's name, the separator and `path`. `deep` is passed on as `force`, so with it
// the formats are tried beyond the extension. The silent handler keeps questions away from the
// user.
bool wyn_7zip_filesystem::is_root_path(const std::string& path, bool deep, std::string& root)
{
    wyn_7zip_ussage_counter::scope busy(busy_);
    // A question only: what keeps an archive from opening (a nested archive that cannot be
    // extracted into a full temporary folder) is reported when it is opened.
    try {
        std::shared_ptr<wyn_file> file;
        get_services()->filesystem_man.get_by_path(path, file, silent_error_handler);
        if (!file) return false;
        open_refusal refusal;
        auto archive = archive_of_file(file, deep, silent_error_handler, &refusal);
        // Encrypted names or damage: an archive all the same, whose opening asks or says why.
        if (!archive && (refusal.locked || refusal.damaged)) {
            root = refusal.format + c_prefix_separator + path;
            return true;
        }
        if (!archive) return false;
        // An archive without a prefix is entered by its plain path.
        root = archive->get_prefix().empty() ? path
                                             : archive->get_prefix() + c_prefix_separator + path;
        // Only opened archives reach this point; they stay in the cache, so entering the folder
        // next does not open them again.
        return true;
    } catch (const std::exception& e) {
        WYN_LOG(1) << "7zip_fs: not opened as an archive: " << print::print_path(path) << ": "
                   << e.what();
        return false;
    }
}

// Opens with `force`, so a path inside an archive works even when the extension is unknown or its
// format disabled. If no archive is found, `out` is left as it was.
void wyn_7zip_filesystem::read_directory(const std::string& path, wyn_file_list& out,
                                         wyn_call_type, wyn_error_handler& handler,
                                         wyn_shell_face*)
{
    wyn_7zip_ussage_counter::scope busy(busy_);
    WYN_LOG(3) << "7zip_fs: read directory " << print::print_path(path);
    if (auto archive = process_archive_path(path, true, handler))
        archive->read_directory(path, out, handler);
}

void wyn_7zip_filesystem::make_directory(const std::string& path, wyn_error_handler& handler)
{
    wyn_7zip_ussage_counter::scope busy(busy_);
    WYN_LOG(2) << "7zip_fs: make directory " << print::print_path(path);
    if (auto archive = process_archive_path(path, true, handler))
        archive->make_directory(path, handler);
}

std::string wyn_7zip_filesystem::get_current_dir(const std::string&, wyn_error_handler&)
{
    std::lock_guard lock(current_dir_mutex_);
    return current_dir_;
}

// Remembers the path without checking that it exists. The lock is there because the text may be
// read by another thread at the same time.
void wyn_7zip_filesystem::set_current_dir(const std::string& path, wyn_error_handler&)
{
    std::lock_guard lock(current_dir_mutex_);
    current_dir_ = path;
}

// The entry is deleted from the archive first and its copy afterwards. If the copy stayed,
// `create_stream` would go on serving it, since it looks for a copy before it asks the archive.
void wyn_7zip_filesystem::delete_file(const std::string& path, wyn_error_handler& handler)
{
    wyn_7zip_ussage_counter::scope busy(busy_);
    WYN_LOG(2) << "7zip_fs: delete file " << print::print_path(path);
    auto archive = process_archive_path(path, true, handler);
    if (!archive) return;
    if (auto file = create_file_by_path(path, handler)) {
        archive->delete_files({file}, nullptr, handler);
        // An extracted copy of the entry goes too.
        temp_->delete_file(path, ignore_error_handler);
    }
}

void wyn_7zip_filesystem::rename_file(const std::string& from, const std::string& to,
                                      wyn_error_handler& handler)
{
    wyn_7zip_ussage_counter::scope busy(busy_);
    WYN_LOG(2) << "7zip_fs: rename file " << print::print_path(from) << " -> "
               << print::print_path(to);
    if (auto archive = process_archive_path(from, true, handler))
        archive->rename_file(from, to, handler);
}

// Streams work on a file in `temp_`, not on the archive itself. To open an existing entry, its
// copy is extracted under the same path unless there is one already. A new file goes straight to
// `temp_`.
std::shared_ptr<wyn_stream> wyn_7zip_filesystem::create_stream(const std::string& path,
                                                               wyn_file_mode mode,
                                                               wyn_create_disposition disposition,
                                                               wyn_error_handler& handler)
{
    wyn_7zip_ussage_counter::scope busy(busy_);
    WYN_LOG(2) << "7zip_fs: create stream " << print::print_path(path) << " "
               << (disposition == disposition_open_existing ? "open existing" : "create new");
    // Held from the look for a copy until the stream is open, so that two callers wanting the same
    // entry do not both extract it and neither opens a half-written copy.
    std::lock_guard extracting(extract_mutex_);
    if (disposition == disposition_open_existing && !temp_->check_path_exist(path)) {
        auto archive = process_archive_path(path, true, handler);
        if (!archive) return {};
        auto entry = archive->get_file_by_path(path, handler);
        if (!entry) return {};
        try {
            archive->extract_files({entry}, {path}, temp_, nullptr, handler);
        } catch (...) {
            // A copy that stopped part-way is never read later as the entry.
            temp_->delete_file(path, ignore_error_handler);
            throw;
        }
    }
    return temp_->create_stream(path, mode, disposition, handler);
}

// Asks the archive first and falls back to `temp_`, where a file made by `create_stream` may exist
// without being an entry yet. The archive is asked silently because a missing entry is not an
// error as long as the second place is still to be tried.
std::shared_ptr<wyn_file> wyn_7zip_filesystem::create_file_by_path(const std::string& path,
                                                                   wyn_error_handler& handler)
{
    wyn_7zip_ussage_counter::scope busy(busy_);
    if (!is_path_accepted(path)) {
        handler.process_error(wyn_file_exception(status_error_invalid_path, place_create, path,
                                                 "create_file_by_path", 0),
                              action_abort | action_skip);
        return {};
    }
    if (auto archive = process_archive_path(path, true, handler))
        if (auto entry = archive->get_file_by_path(path, silent_error_handler)) return entry;
    return temp_->create_file_by_path(path, handler);
}

// A new archive for a pack command's target: nothing is written before the first change, and
// then never over a file that exists.
std::shared_ptr<wyn_7zip_archive> wyn_7zip_filesystem::create_archive(const std::string& path,
                                                                      wyn_error_handler& handler)
{
    const std::string host = host_part(path);
    std::string dir;
    path_api::split_path(host, &dir, nullptr, nullptr, nullptr);
    WYN_LOG(2) << "about to create a new archive, path = " << print::print_path(host);
    const wyn_file_exception invalid(status_error_invalid_path, place_create, host, "create_task",
                                     0);
    std::shared_ptr<wyn_file> dir_file;
    // The file system that owns the folder will hold the new file, which may be this one when the
    // archive is to lie inside another.
    auto owner = get_services()->filesystem_man.get_by_path(dir, dir_file, ignore_error_handler);
    if (!owner) {
        handler.process_error(invalid, action_abort | action_skip);
        return {};
    }
    std::shared_ptr<wyn_7zip_archive> parent;
    if (owner.get() == this) {
        if (!dir_file) {
            WYN_LOG(0) << "the source filesystem is archive, but the directory file is not found";
            handler.process_error(invalid, action_abort | action_skip);
            return {};
        }
        // The folder's own archive becomes the parent of the new archive, as `archive_of_file`
        // does for an existing file.
        const std::any holder = dir_file->get_property(property_archive);
        if (auto* p = std::any_cast<std::shared_ptr<wyn_7zip_archive>>(&holder)) parent = *p;
    }
    // Only abort is offered for an existing file, so there is no answer by which it could be
    // overwritten.
    if (owner->create_file_by_path(host, silent_error_handler)) {
        WYN_LOG(1) << "the target file is exist, cancel operation";
        handler.process_error(
            wyn_file_exception(status_error_path_is_exist, place_create, host, "new archive", 0),
            action_abort);
        return {};
    }
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(
        std::chrono::system_clock::now());
    auto archive = std::make_shared<wyn_7zip_archive>(
        host, now, host_fs_, owner, std::static_pointer_cast<wyn_filesystem>(shared_from_this()),
        parent);
    WYN_LOG(2) << "archive object created, going to attach the packer";
    // The format comes from the prefix of `path`, not from the extension of the file name.
    const format_ptr format = find_format_by_packer_type(path_api::parse_packer_prefix(path));
    if (!format) {
        WYN_LOG(1) << "the packer is not found, aborting...";
        handler.process_error(
            wyn_file_exception(status_error_not_found, place_create, host, "new archive", 0),
            action_abort);
        return {};
    }
    com::com_ptr<com::IOutArchive> out;
    // Writing uses the same class as reading; only the interface asked for differs.
    format->client->create_object(format->clsid, com::IOutArchive::iid, out.put_void());
    WYN_LOG(2) << "create an archive!";
    archive->create(out, format->name, handler);
    std::lock_guard lock(cache_mutex_);
    // Cached under the host path, as opened archives are, so that lookups made once the file
    // exists get this object.
    cache_[host] = archive;
    return archive;
}

// Finds the archive, gives it the password and volume size from `properties`, and wraps it in a
// task for the verb. Null means no archive or a verb not handled here. The scope above ends on
// return, so the tasks are given `busy_` as well.
std::shared_ptr<wyn_file_task> wyn_7zip_filesystem::create_task(
    wyn_verb verb, const std::string& path, const wyn_properties& properties,
    std::shared_ptr<wyn_progress> progress, wyn_error_handler& handler)
{
    wyn_7zip_ussage_counter::scope busy(busy_);
    WYN_LOG(2) << "7zip_fs: create task - " << print::print_verb(verb) << " "
               << print::print_path(path);
    auto archive =
        process_archive_path(path, true, verb == verb_pack ? silent_error_handler : handler);
    if (!archive && verb == verb_pack) archive = create_archive(path, handler);
    if (!archive) return {};
    WYN_LOG(2) << "load details to the archive, path = " << print::print_path(path);
    if (auto found = properties.find(property_password); found != properties.end())
        if (const auto* password = std::any_cast<std::string>(&found->second))
            archive->set_password(true, *password);
    if (auto found = properties.find(property_volume_size); found != properties.end())
        if (const auto* size = std::any_cast<std::uint64_t>(&found->second))
            archive->set_volume_size(true, *size);
    switch (verb) {
    case verb_extract:
        return std::make_shared<wyn_7zip_extract_task>(busy_, archive, progress, handler, host_fs_);
    case verb_pack: return std::make_shared<wyn_7zip_update_task>(busy_, archive, progress, handler);
    case verb_delete: return std::make_shared<wyn_7zip_delete_task>(busy_, archive, progress, handler);
    // The entry is to be opened from a temporary file whose path is made with the entry's own
    // extension.
    case verb_open: {
        std::string ext;
        path_api::split_path(path, nullptr, nullptr, &ext, nullptr);
        return std::make_shared<wyn_7zip_open_task>(busy_, archive, progress, handler, path,
                                                    temp_->create_temp_path(ext), host_fs_);
    }
    default: return {};
    }
}

// Frees what is no longer needed. While an operation is running nothing is touched, since it may
// hold archives or copies that look unused.
void wyn_7zip_filesystem::on_idle()
{
    if (busy_.busy()) return;
    // Collects the archives so that they are destroyed after the cache is unlocked.
    std::vector<std::shared_ptr<wyn_7zip_archive>> dropped;
    {
        std::lock_guard lock(cache_mutex_);
        for (auto it = cache_.begin(); it != cache_.end();) {
            if (it->second->is_unused()) {
                dropped.push_back(std::move(it->second));
                it = cache_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Emptied before `temp_` is cleaned: a nested archive may still read from a copy kept there.
    dropped.clear();
    temp_->on_idle();
}

bool wyn_7zip_filesystem::get_volume_stat(const std::string& path, wyn_volume_stat& out,
                                          wyn_error_handler& handler)
{
    wyn_7zip_ussage_counter::scope busy(busy_);
    // Opened without `force`: if the archive is not in the cache, only the format its extension
    // names is tried.
    auto archive = process_archive_path(path, false, handler);
    if (!archive) return false;
    // The sums below are taken from the archive's entries, so the contents have to be read first.
    archive->read_archive_content(handler);
    const std::uint64_t total = archive->get_files_size();
    const std::uint64_t packed = archive->get_files_compressed_size();
    // The packed size as a share of the full one, rounded down: 250 of 1000 bytes gives 25. An
    // archive with no data counts as 100, which also avoids dividing by zero.
    const std::uint64_t percent = total == 0 ? 100 : packed * 100 / total;
    // An archive has no free space of its own (it grows as far as its disk lets it): the
    // figure for "unknown".
    out.free_bytes = std::numeric_limits<std::uint64_t>::max();
    out.total_bytes = total;
    std::string name = archive->get_prefix();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    out.filesystem_name = name + " archive, compression " + std::to_string(percent) + "%";
    path_api::split_path(archive->get_archive_path(), nullptr, &out.label, nullptr, nullptr);
    out.description.clear();
    return true;
}

// Describes how well one item is compressed. False means that the item was not found; a true
// result can still come with an empty description.
bool wyn_7zip_filesystem::get_file_stat(const std::string& path, wyn_file_stat& out,
                                        wyn_error_handler& handler)
{
    std::shared_ptr<wyn_file> file;
    get_services()->filesystem_man.get_by_path(path, file, handler);
    if (!file) return false;
    // An item of a solid block has no packed size of its own: no ratio to tell.
    if (!file->get_property(property_compressed_size).has_value()) {
        out.description.clear();
        return true;
    }
    const std::uint64_t packed = get_file_compressed_size(file);
    // Rounded down like the figure for the whole archive: 1 byte for 3 gives 33. An empty file
    // counts as 100.
    const std::uint64_t percent = file->size == 0 ? 100 : packed * 100 / file->size;
    out.description = "Compression " + std::to_string(percent) + "%";
    return true;
}

}  // namespace wyn::zip

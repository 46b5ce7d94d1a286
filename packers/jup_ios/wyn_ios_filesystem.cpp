/*
 * Serves device paths as a file system: the text after the prefix up to the next slash names a
 * device, the rest is the path on it. Operations resolve that pair first, run their AFC calls
 * inside with_afc, keep the code in a local and ask the error handler only after the lock is
 * released. A false from with_afc means the connection is closed, a bad code that the device
 * refused. File content goes through a stream that writes a replacement to a temporary file;
 * without a commit, destroying the stream removes the file it created.
 */
#include "packers/jup_ios/wyn_ios_filesystem.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>

#include "core/posix/wyn_posix_exception.h"
#include "core/posix/wyn_posix_file.h"
#include "core/posix/wyn_posix_stream.h"
#include "wyn_log.h"
#include "wyn_path_api.h"

namespace wyn::ios {

namespace {

constexpr unsigned c_default_chunk = 65536;
// The answers a failure may get. Retry is offered for reads and writes only, overwrite only where
// a name is already taken.
constexpr unsigned c_skip_answers = action_abort | action_skip | action_skip_all;
constexpr unsigned c_exists_answers = c_skip_answers | action_overwrite | action_overwrite_all;
constexpr unsigned c_io_answers = action_abort | action_retry | action_skip;

// Offers a failure with abort as the only answer. Abort throws it, so that a caller never
// takes the failure for success; any other answer lets the operation return its empty or
// partial result.
void report(wyn_error_handler& handler, wyn_status status, wyn_error_place place,
            const std::string& path, const char* operation)
{
    const wyn_file_exception failure(status, place, path, operation, 0);
    if (handler.process_error(failure, action_abort) == action_abort) throw failure;
}

// Offers a failure with `allowed` answers; an abort answer throws.
wyn_error_action offer(wyn_error_handler& handler, wyn_status status, wyn_error_place place,
                       const std::string& path, const char* operation, unsigned allowed)
{
    const wyn_ios_exception failure(status, place, path, operation, 0);
    // Callers never see action_abort come back, so they only have to tell the remaining answers
    // apart.
    const wyn_error_action answer = handler.process_error(failure, allowed);
    if (answer == action_abort) throw failure;
    return answer;
}

// Accepts decimal digits only and the whole text: "120" gives 120, while "", "-1", "12a" and a
// number beyond 64 bits answer false and leave `out` as it was.
bool parse_u64(const std::string& text, std::uint64_t& out)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    out = value;
    return true;
}

// One open file on a device. It shares the connection record, so the record outlives a detach, but
// the connection in it may close at any time; every device call therefore asks with_afc again.
class wyn_ios_stream : public wyn_stream {
public:
    wyn_ios_stream(std::shared_ptr<wyn_ios_device_connection> connection, std::string full_path,
                   wyn_error_handler& handler)
        : connection_(std::move(connection)), full_path_(std::move(full_path)), handler_(handler)
    {
    }
    // The way out for a copy that failed or was given up: whatever was not committed is cleaned up
    // here, also while an exception unwinds.
    ~wyn_ios_stream() override { discard(); }

    bool open(const std::string& device_path, wyn_file_mode mode,
              wyn_create_disposition disposition);

    bool is_valid() override { return reference_ != 0; }
    void read(std::string& chunk, unsigned max) override;
    void write(const std::string& data) override;
    std::uint32_t get_native_attr() const override { return 0664; }
    // Attributes and date are accepted and dropped; nothing is sent to the device.
    void set_native_attributes(std::uint32_t, wyn_time) override {}
    void seek(std::int64_t offset, wyn_seek_direction direction) override;
    std::int64_t tell() override;
    void set_eof() override;
    bool commit() override;

private:
    // Runs `call` on the open connection; false (after offering status 3) when it is closed.
    bool use(wyn_error_place place, const char* operation,
             const std::function<void(wyn_afc_client&)>& call);
    // Ends the operation with a wyn_stream_failure built from an errno value, after the handler
    // has been asked.
    [[noreturn]] void give_up(int error, wyn_error_place place, const char* operation);
    void close_reference();
    void discard();

    std::shared_ptr<wyn_ios_device_connection> connection_;
    // The device's file handle; 0 means not open, before open as well as after commit.
    std::uint64_t reference_ = 0;
    std::string full_path_;
    // Held by reference, so the handler has to outlive the stream.
    wyn_error_handler& handler_;
    // Writing: the file the stream writes, the file it replaces on commit (empty when it
    // writes the target itself), and whether the written file is removed when not committed.
    std::string written_;
    std::string target_;
    bool remove_unfinished_ = false;
    // Set when the connection is lost or an operation gives up; commit then refuses, so a partial
    // file does not take the target's place.
    bool failed_ = false;
    bool committed_ = false;
};

bool wyn_ios_stream::use(wyn_error_place place, const char* operation,
                         const std::function<void(wyn_afc_client&)>& call)
{
    // Comes back with true or not at all: a closed connection ends in an exception whatever the
    // handler answers. Callers can therefore go straight on to the code their call has set.
    if (connection_->with_afc(call)) return true;
    // The device went away or was unmounted while the stream was open.
    failed_ = true;
    offer(handler_, status_not_connected, place, full_path_, operation, action_abort);
    throw wyn_stream_failure(
        posix::wyn_posix_file_exception(ENOTCONN, place, full_path_, operation));
}

void wyn_ios_stream::give_up(int error, wyn_error_place place, const char* operation)
{
    failed_ = true;
    throw wyn_stream_failure(
        posix::wyn_posix_file_exception(error, place, full_path_, operation));
}

// For writing, looks at the target first and decides between three ways: write into the existing
// file, write a new file in place, or write a temporary file that commit renames over the old one.
// Answers false when the handler lets a failure pass; the caller then drops the stream.
bool wyn_ios_stream::open(const std::string& device_path, wyn_file_mode mode,
                          wyn_create_disposition disposition)
{
    const bool writes = mode == mode_write;
    std::uint64_t afc_mode = writes ? c_afc_mode_write_truncate : c_afc_mode_read;
    std::string open_path = device_path;
    if (writes) {
        // Goes round a second time only after an overwrite answer, to look at the target afresh
        // before the file to write is chosen.
        for (;;) {
            wyn_afc_pairs info;
            int code = afc_success;
            if (!connection_->with_afc(
                    [&](wyn_afc_client& afc) { code = afc.get_file_info(device_path, info); })) {
                offer(handler_, status_not_connected, place_create, full_path_, "ios/create_file",
                      action_abort);
                return false;
            }
            const bool exists = code == afc_success;
            bool directory = false;
            for (const auto& [key, value] : info)
                if (key == "st_ifmt" && value.find("S_IFDIR") != std::string::npos)
                    directory = true;
            // A folder cannot be replaced by a file, so no overwrite is offered, only abort and
            // the skips.
            if (directory) {
                offer(handler_, status_error_access_denied, place_open_file, full_path_,
                      "ios/create_file", c_skip_answers);
                return false;
            }
            if (exists && disposition == disposition_create_new) {
                // AFC's write mode truncates: ask before an existing file is replaced.
                const auto answer = offer(handler_, status_error_path_is_exist, place_open_file,
                                          full_path_, "ios/create_file", c_exists_answers);
                if (answer != action_overwrite && answer != action_overwrite_all) return false;
                // With the disposition changed, the next round does not ask again and takes the
                // temporary file way if the old file is still there.
                disposition = disposition_create_always;
                continue;
            }
            // The content is kept and changed in place, so no temporary file is used and
            // remove_unfinished_ stays false: dropping the stream must not delete the user's file.
            if (exists && disposition == disposition_open_existing) {
                afc_mode = c_afc_mode_read_write;
                break;
            }
            if (exists) {
                // The old file stays whole until the new one is complete.
                target_ = device_path;
                // A device path is empty (the root) or begins with "/".
                open_path = posix::temporary_name(
                    device_path.empty() ? "/" : path_api::folder_of(device_path));
            }
            // From here on the written file is the stream's own, whether it is a temporary one or
            // a new target, and goes away unless committed.
            remove_unfinished_ = true;
            break;
        }
        written_ = open_path;
    }
    int code = afc_success;
    if (!connection_->with_afc(
            [&](wyn_afc_client& afc) { code = afc.file_open(open_path, afc_mode, reference_); })) {
        offer(handler_, status_not_connected, place_create, full_path_, "ios/create_file",
              action_abort);
        return false;
    }
    // A handle of 0 is refused even with a success code, because the stream takes 0 for "not
    // open".
    if (code != afc_success || reference_ == 0) {
        reference_ = 0;
        // Nothing was opened, so the destructor must not remove a file under this name.
        remove_unfinished_ = false;
        offer(handler_, status_error_access_denied, place_create, device_path, "ios/create_file",
              action_abort);
        return false;
    }
    return true;
}

// Fills `chunk` with up to `max` bytes, or 65536 when `max` is 0. An empty chunk is the end of the
// file, so a failure must leave by exception: a 100-byte file gives 100 bytes, then none.
void wyn_ios_stream::read(std::string& chunk, unsigned max)
{
    const unsigned length = max == 0 ? c_default_chunk : max;
    for (;;) {
        // Sized anew in each round, since a failed one has cleared it and the device writes
        // straight into this buffer.
        chunk.resize(length);
        int code = afc_success;
        std::uint32_t done = 0;
        use(place_read, "ios/read", [&](wyn_afc_client& afc) {
            code = afc.file_read(reference_, chunk.data(), length, done);
        });
        if (code == afc_success) {
            chunk.resize(done);
            return;
        }
        chunk.clear();
        // A failed read is not the end of the file.
        const auto answer = offer(handler_, status_error_read_data_fault, place_read, full_path_,
                                  "ios/read", c_io_answers);
        if (answer == action_retry) continue;
        // Reached by a skip answer: the rest of this file is given up, because returning would
        // look like its end.
        give_up(EIO, place_read, "ios/read");
    }
}

// Returns only when all of `data` is on the device. If the device takes at most 524288 bytes a
// call, 1200000 bytes go out as 524288, 524288 and 151424.
void wyn_ios_stream::write(const std::string& data)
{
    std::size_t at = 0;
    while (at < data.size()) {
        // The device call takes a 32-bit length, so larger data is cut into pieces that fit.
        const auto length = static_cast<std::uint32_t>(
            std::min<std::size_t>(data.size() - at, 0x7fffffff));
        int code = afc_success;
        std::uint32_t done = 0;
        use(place_write, "ios/write", [&](wyn_afc_client& afc) {
            code = afc.file_write(reference_, data.data() + at, length, done);
        });
        // Success with nothing written is treated as a failure below; going on with it could loop
        // forever.
        if (code == afc_success && done > 0) {
            at += done;  // a short write goes on with the rest
            continue;
        }
        const bool full = code == afc_no_space_left;
        const auto answer =
            offer(handler_, full ? status_error_device_full : status_error_write_data_fault,
                  place_write, full_path_, "ios/write", c_io_answers);
        // `at` has not moved, so the retry sends the same piece again and keeps what was written
        // before it.
        if (answer == action_retry) continue;
        give_up(full ? ENOSPC : EIO, place_write, "ios/write");
    }
}

void wyn_ios_stream::seek(std::int64_t offset, wyn_seek_direction direction)
{
    // AFC takes the numbers 0 for the start, 1 for the current position and 2 for the end.
    const int whence = direction == seek_current ? 1 : direction == seek_end ? 2 : 0;
    int code = afc_success;
    use(place_seek, "ios/seek",
        [&](wyn_afc_client& afc) { code = afc.file_seek(reference_, offset, whence); });
    if (code != afc_success)
        offer(handler_, status_error_access_denied, place_seek, full_path_, "ios/seek",
              action_abort | action_skip);
}

std::int64_t wyn_ios_stream::tell()
{
    std::uint64_t position = 0;
    use(place_seek, "ios/tell",
        [&](wyn_afc_client& afc) { afc.file_tell(reference_, position); });
    return static_cast<std::int64_t>(position);
}

void wyn_ios_stream::set_eof()
{
    const auto position = static_cast<std::uint64_t>(tell());
    int code = afc_success;
    use(place_truncate, "ios/set_eof",
        [&](wyn_afc_client& afc) { code = afc.file_truncate(reference_, position); });
    if (code != afc_success)
        offer(handler_, status_error_access_denied, place_truncate, full_path_, "ios/set_eof",
              action_abort | action_skip);
}

// May be called more than once; only the first call reaches the device.
void wyn_ios_stream::close_reference()
{
    if (reference_ == 0) return;
    const auto reference = reference_;
    // Cleared before the device is asked, so the stream counts as closed whatever comes of the
    // call.
    reference_ = 0;
    connection_->with_afc([&](wyn_afc_client& afc) { afc.file_close(reference); });
}

// Makes the written file final: closes it and, if it replaces another, renames it over the target.
// Answers false when nothing is open or an operation has given up before.
bool wyn_ios_stream::commit()
{
    if (reference_ == 0 || failed_) return false;
    // Closed before the rename, so the file takes the target's name only once no handle of this
    // stream is writing to it.
    close_reference();
    if (committed_ || !remove_unfinished_) return committed_ = true;
    bool renamed = true;
    if (!target_.empty()) {
        int code = afc_success;
        // Rename, removal and second rename run under one hold of the lock, so no other thread
        // using this connection gets in between.
        const bool open = connection_->with_afc([&](wyn_afc_client& afc) {
            code = afc.rename_path(written_, target_);
            if (code == afc_object_exists) {
                // A device whose rename refuses an existing name: the old file goes first.
                code = afc.remove_path(target_);
                if (code == afc_success) code = afc.rename_path(written_, target_);
            }
        });
        renamed = open && code == afc_success;
        if (!renamed) {
            // remove_unfinished_ is still true here, so the temporary file goes when the stream is
            // destroyed.
            offer(handler_, open ? status_error_access_denied : status_not_connected,
                  place_rename, full_path_, "ios/rename", action_abort);
            return false;
        }
    }
    committed_ = true;
    // The file now belongs to the user; left set, the destructor would try to delete under the
    // written name.
    remove_unfinished_ = false;
    return true;
}

// The handle is closed first, then the file is removed. With the connection gone both calls do
// nothing and no error is offered, as this runs in the destructor.
void wyn_ios_stream::discard()
{
    close_reference();
    if (!remove_unfinished_) return;
    // Not committed: the new file goes, an old one stays as it was.
    remove_unfinished_ = false;
    connection_->with_afc([&](wyn_afc_client& afc) { afc.remove_path(written_); });
}

// File name, size, date, attributes.
const int c_attributes[] = {3, 4, 6, 5, 0};

}  // namespace

// Takes nanoseconds since 1970 as decimal text and drops the fraction: "10000000005" becomes 10
// seconds. Text that is no number leaves `out` unchanged.
bool parse_afc_time(const std::string& value, wyn_time& out)
{
    std::uint64_t nanoseconds = 0;
    if (!parse_u64(value, nanoseconds)) return false;
    out = wyn_time(std::chrono::seconds(static_cast<std::int64_t>(nanoseconds / 1000000000ull)));
    return true;
}

wyn_ios_filesystem::wyn_ios_filesystem(std::shared_ptr<wyn_ios_shortcut_provider> provider)
    : provider_(std::move(provider))
{
}

// Compares the first six characters with the prefix, ignoring the case of the path only, so the
// prefix itself has to be in lower case.
bool wyn_ios_filesystem::is_path_accepted(const std::string& path)
{
    if (path.size() < 6) return false;
    for (int i = 0; i < 6; ++i)
        if (std::tolower(static_cast<unsigned char>(path[i])) != c_wyn_ios_prefix[i]) return false;
    return true;
}

const int* wyn_ios_filesystem::acceptable_attributes() const { return c_attributes; }

std::string wyn_ios_filesystem::print_attributes(std::uint32_t native)
{
    return print_posix_attributes(native);
}

// Splits a full path into the device's record and the path on it. Does not check the prefix, only
// that six characters are there, and does not ask whether the connection is open; answers false
// for an unknown device.
bool wyn_ios_filesystem::get_connection_and_path(
    const std::string& path, std::shared_ptr<wyn_ios_device_connection>& record,
    std::string& device_path)
{
    if (path.size() < 6) return false;
    // After the six-character prefix, "Phone/DCIM/a.jpg" gives the name "Phone" and the device
    // path "/DCIM/a.jpg"; "Phone" alone gives an empty device path, the root.
    const auto slash = path.find('/', 6);
    const std::string name = path.substr(6, slash == std::string::npos ? std::string::npos
                                                                       : slash - 6);
    auto found = provider_->get_connection_by_device_name(name);
    if (!found) return false;
    record = found;
    device_path = slash == std::string::npos ? std::string() : path.substr(slash);
    return true;
}

// Builds the entry for one device path from the device's key and value pairs. Answers null when a
// failure was reported and not aborted, so callers have to check for it.
std::shared_ptr<wyn_file> wyn_ios_filesystem::create_file_relative(
    const std::shared_ptr<wyn_ios_device_connection>& record, const std::string& device_path,
    wyn_error_handler& handler)
{
    const std::string full = c_wyn_ios_prefix + record->path_name() + device_path;
    auto self = shared_from_this();
    // The root is known to be a folder, so it is answered without asking the device, even when the
    // connection is closed.
    if (device_path.empty())
        return std::make_shared<wyn_file>(self, full, 0, c_not_a_date_time, file_flag_directory,
                                          0);
    wyn_afc_pairs info;
    int code = afc_success;
    if (!record->with_afc([&](wyn_afc_client& afc) { code = afc.get_file_info(device_path, info); })) {
        report(handler, status_not_connected, place_get_attributes, device_path, "ios/stat");
        return {};
    }
    if (code != afc_success) {
        report(handler, status_error_access_denied, place_get_attributes, device_path, "ios/stat");
        return {};
    }
    // Defaults for keys the device leaves out or sends in a form that does not parse: size 0, no
    // date, a plain file.
    std::uint64_t size = 0;
    wyn_time time = c_not_a_date_time;
    std::uint32_t flags = 0;
    // AFC information here tells only the kind of entry, so the permission bits are fixed by kind:
    // 0644 for files, 0755 for folders, 0777 for links.
    std::uint32_t mode = 0644;
    for (const auto& [key, value] : info) {
        WYN_LOG(2) << "file: " << device_path << ", key: " << key << ",  val = " << value;
        if (key == "st_size") {
            parse_u64(value, size);
        } else if (key == "st_mtime") {
            parse_afc_time(value, time);
        } else if (key == "st_ifmt") {
            if (value.find("S_IFDIR") != std::string::npos) {
                mode = 040755;
                flags |= file_flag_directory;
            } else if (value.find("S_IFLNK") != std::string::npos) {
                // Opened like a folder, but never walked into by copy, delete or find.
                mode = 0120777;
                flags |= file_flag_directory | file_flag_link;
            }
        }
    }
    return std::make_shared<wyn_file>(self, full, size, time, flags, mode);
}

// Lists the names first and then asks for each entry's information in a call of its own, so the
// lock is free between entries and a detach can come in the middle of a listing.
void wyn_ios_filesystem::read_directory(const std::string& path, wyn_file_list& out,
                                        wyn_call_type, wyn_error_handler& handler,
                                        wyn_shell_face*)
{
    std::shared_ptr<wyn_ios_device_connection> record;
    std::string device_path;
    if (!get_connection_and_path(path, record, device_path)) {
        report(handler, status_error_invalid_path, place_read_directory, path, "ios/read_dir");
        return;
    }
    if (device_path.empty()) device_path = "/";
    // The way up is added before the device is asked, so it is in the list even when the listing
    // then fails. The root has none.
    if (device_path != "/")
        out.push_back(std::make_shared<wyn_file>(shared_from_this(), "..", 0, c_not_a_date_time,
                                                 file_flag_directory | file_flag_parent, 0));
    std::vector<std::string> names;
    int code = afc_success;
    if (!record->with_afc([&](wyn_afc_client& afc) { code = afc.read_directory(device_path, names); })) {
        report(handler, status_not_connected, place_read_directory, path, "ios/read_dir");
        return;
    }
    if (code != afc_success) {
        report(handler, status_error_access_denied, place_read_directory, path, "ios/read_dir");
        return;
    }
    // Avoids a double slash at the root: "/" stays as it is, "/DCIM" becomes "/DCIM/".
    const std::string prefix = device_path.back() == '/' ? device_path : device_path + "/";
    for (const auto& name : names) {
        if (name == "." || name == ".." || name.empty()) continue;
        WYN_LOG(2) << "DIR: " << name;
        // An entry whose information cannot be read is left out and the listing goes on, unless
        // the handler aborts.
        if (auto entry = create_file_relative(record, prefix + name, handler)) {
            // Where the "/name" part of the path begins, as the local listing sets it.
            entry->name_offset = static_cast<std::int32_t>(entry->path.size() - name.size() - 1);
            out.push_back(std::move(entry));
        }
    }
}

std::shared_ptr<wyn_file> wyn_ios_filesystem::create_file_by_path(const std::string& path,
                                                                  wyn_error_handler& handler)
{
    std::shared_ptr<wyn_ios_device_connection> record;
    std::string device_path;
    if (!get_connection_and_path(path, record, device_path)) {
        report(handler, status_error_invalid_path, place_create, path, "ios/create_file");
        return {};
    }
    return create_file_relative(record, device_path, handler);
}

void wyn_ios_filesystem::make_directory(const std::string& path, wyn_error_handler& handler)
{
    std::shared_ptr<wyn_ios_device_connection> record;
    std::string device_path;
    if (!get_connection_and_path(path, record, device_path)) {
        report(handler, status_error_invalid_path, place_make_directory, path, "ios/make_dir");
        return;
    }
    // The device may answer success for a name that is taken: look first. An existing
    // directory is accepted as it is; anything else under the name is no directory made.
    bool exists = false;
    bool directory = false;
    int code = afc_success;
    // Looking and making share one hold of the lock, so another command on this connection cannot
    // take the name in between.
    if (!record->with_afc([&](wyn_afc_client& afc) {
            wyn_afc_pairs info;
            exists = afc.get_file_info(device_path, info) == afc_success;
            for (const auto& [key, value] : info)
                if (key == "st_ifmt" && value.find("S_IFDIR") != std::string::npos)
                    directory = true;
            // Skipped for an existing name; `code` then stays at success and the checks below
            // judge by the kind of entry alone.
            if (!exists) code = afc.make_directory(device_path);
        })) {
        report(handler, status_not_connected, place_make_directory, path, "ios/make_dir");
        return;
    }
    if (exists && !directory)
        report(handler, status_error_path_is_exist, place_make_directory, path, "ios/make_dir");
    else if (code != afc_success)
        report(handler, status_error_access_denied, place_make_directory, path, "ios/make_dir");
}

// Removes a single entry and does not walk into folders: one that still has content is reported as
// not empty, so the caller has to delete the content first.
void wyn_ios_filesystem::delete_file(const std::string& path, wyn_error_handler& handler)
{
    std::shared_ptr<wyn_ios_device_connection> record;
    std::string device_path;
    if (!get_connection_and_path(path, record, device_path)) {
        report(handler, status_error_invalid_path, place_delete, path, "ios/delete");
        return;
    }
    // A link is removed itself, never what it points to.
    int code = afc_success;
    if (!record->with_afc([&](wyn_afc_client& afc) { code = afc.remove_path(device_path); })) {
        report(handler, status_not_connected, place_delete, path, "ios/delete");
        return;
    }
    if (code == afc_success) return;
    // The cause as the local file system names it: a full folder is not a refusal.
    const wyn_status status = code == afc_object_not_found ? status_error_invalid_path
                              : code == afc_dir_not_empty  ? status_error_dir_not_empty
                                                           : status_error_access_denied;
    report(handler, status, place_delete, path, "ios/delete");
}

void wyn_ios_filesystem::rename_file(const std::string& from, const std::string& to,
                                     wyn_error_handler& handler)
{
    std::shared_ptr<wyn_ios_device_connection> source, target;
    std::string source_path, target_path;
    if (!get_connection_and_path(from, source, source_path) ||
        !get_connection_and_path(to, target, target_path)) {
        report(handler, status_error_invalid_path, place_rename, from, "ios/rename");
        return;
    }
    // Compares the records, not the names in the paths, so two spellings that lead to the same
    // record count as one device.
    if (source != target) {
        // Two devices: the caller copies and deletes.
        report(handler, status_error_different_filesystems, place_rename, from, "ios/rename");
        return;
    }
    // A rename on the device replaces an existing target without a word: ask first, as for
    // every other file system. A new spelling of the same name (the device ignores case) is
    // the same entry and goes without the question.
    bool exists = false;
    // For a mere change of case, such as "a.JPG" to "a.jpg", the target is not looked up and
    // `exists` stays false. That also keeps the removal further down from deleting the very entry
    // being renamed.
    if (!path_api::equal_ignoring_case(source_path, target_path) &&
        !source->with_afc([&](wyn_afc_client& afc) {
            wyn_afc_pairs info;
            exists = afc.get_file_info(target_path, info) == afc_success;
        })) {
        report(handler, status_not_connected, place_rename, from, "ios/rename");
        return;
    }
    if (exists) {
        // Asked with the lock released, so other threads can use the device while the handler
        // waits for an answer.
        const auto answer = offer(handler, status_error_path_is_exist, place_rename, from,
                                  "ios/rename", c_exists_answers);
        if (answer != action_overwrite && answer != action_overwrite_all) return;
    }
    int code = afc_success;
    // The old entry is removed only if it was seen, its overwrite was agreed to and the device
    // refused the plain rename. If the removal fails, `code` keeps the refusal and is reported
    // below.
    if (!source->with_afc([&](wyn_afc_client& afc) {
            code = afc.rename_path(source_path, target_path);
            // A device that refuses existing names: the overwrite chosen removes the old
            // entry first.
            if (exists && code == afc_object_exists &&
                afc.remove_path(target_path) == afc_success)
                code = afc.rename_path(source_path, target_path);
        })) {
        report(handler, status_not_connected, place_rename, from, "ios/rename");
        return;
    }
    if (code != afc_success)
        report(handler, status_error_access_denied, place_rename, from, "ios/rename");
}

// Closes the connection and does not remove the record here. Streams still open on it fail at
// their next device call, and operations that find the record report status_not_connected.
void wyn_ios_filesystem::unmount_volume(const std::string& path, wyn_error_handler& handler)
{
    std::shared_ptr<wyn_ios_device_connection> record;
    std::string device_path;
    if (!get_connection_and_path(path, record, device_path)) {
        report(handler, status_error_invalid_path, place_none, path, "ios/unmount");
        return;
    }
    record->close();
}

bool wyn_ios_filesystem::get_volume_stat(const std::string& path, wyn_volume_stat& out,
                                         wyn_error_handler& handler)
{
    std::shared_ptr<wyn_ios_device_connection> record;
    std::string device_path;
    if (!get_connection_and_path(path, record, device_path)) {
        report(handler, status_error_invalid_path, place_get_attributes, path, "ios/volume_stat");
        return false;
    }
    out.label = record->name();
    out.filesystem_name = "iOS";
    out.read_only = false;
    wyn_afc_pairs info;
    // Starts as an error because a closed connection never runs the call; the check below then
    // treats it like a refusal, without asking the handler.
    int code = afc_unknown_error;
    record->with_afc([&](wyn_afc_client& afc) { code = afc.get_device_info(info); });
    if (code != afc_success) return false;
    for (const auto& [key, value] : info) {
        std::uint64_t number = 0;
        if (key == "FSTotalBytes" || key == "FSFreeBytes") {
            // A number that does not parse leaves its field as the caller set it.
            if (!parse_u64(value, number)) continue;
            (key == "FSTotalBytes" ? out.total_bytes : out.free_bytes) = number;
        } else if (key == "Model") {
            out.description = value;
        }
        WYN_LOG(2) << "device info: key = " << key << ", val = " << value;
    }
    return false;
}

// Answers an open stream, or null when a failure was reported and not aborted. For writing, the
// caller must call commit at the end, or a newly created file is removed with the stream.
std::shared_ptr<wyn_stream> wyn_ios_filesystem::create_stream(const std::string& path,
                                                              wyn_file_mode mode,
                                                              wyn_create_disposition disposition,
                                                              wyn_error_handler& handler)
{
    std::shared_ptr<wyn_ios_device_connection> record;
    std::string device_path;
    if (!get_connection_and_path(path, record, device_path)) {
        report(handler, status_error_invalid_path, place_create, path, "ios/create_stream");
        return {};
    }
    auto stream = std::make_shared<wyn_ios_stream>(record, path, handler);
    // A stream that did not open is destroyed on return, and its destructor finds no handle to
    // close.
    if (!stream->open(device_path, mode, disposition)) return {};
    return stream;
}

}  // namespace wyn::ios

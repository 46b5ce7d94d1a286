// An open local file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <functional>
#include <string>

#include "wyn_file.h"

namespace wyn::posix {

// A name in `folder` that no other writer picks: hidden, marked as unfinished, and carrying
// this run's mark, so that a later run can remove it should this one be killed.
std::string temporary_name(const std::string& folder);

// The process's file-creation mask as it is now, read without changing it.
mode_t current_umask();
// The mask as it was first asked for, read once: the default mode of a file given none.
mode_t process_umask();

// Opening, reading and writing a local file; every failure after the opening is offered to
// the handler given at creation (the creator keeps it alive as long as the stream).
//
// Writing a new file (modes write or read-write with the dispositions create-new or
// create-always) never touches the target until the work is done: the bytes go to a fresh
// temporary file in the target's folder (created exclusively, without following links, mode
// 0600), and `commit()` renames it over the target. So:
//  - a failed, skipped or cancelled copy, which never calls `commit()`, leaves the old target
//    exactly as it was; destroying an uncommitted stream removes the temporary file;
//  - a symbolic link at the target is replaced by the new file, its own target stays as it
//    was;
//  - create-new commits without replacing (a target that appeared meanwhile is asked about
//    again, with overwrite among the answers); create-always replaces.
// The copy command calls, in this order: `write` for every chunk, `set_native_attributes`,
// then `commit()`. Opening an existing file (create disposition open-existing) works on the
// file itself, and `commit()` has nothing to do there.
//
// A read or write failure that the handler answers with anything but retry or abort throws
// `wyn_stream_failure`: the file is incomplete, the stream refuses to commit, and the
// caller counts the file as failed.
//
// The attributes-only mode (`mode_attributes`) opens nothing that can block and needs no
// read permission: the path itself, without following a link (O_PATH | O_NOFOLLOW); mode
// and time are then set by path, never through a link. A link gets its time only.
// Pipes, sockets and devices are never opened for their data: opening one is refused and
// offered (abort, skip, skip all; status "not implemented").
//
// `set_native_attributes` applies only the permission bits 0777: set-user-id, set-group-id
// and sticky bits of a source are never given to a copy. The access time is left as it is
// (the time of the copy); the modification time is set to the given time.
class wyn_posix_stream : public wyn_stream {
public:
    wyn_posix_stream(std::string path, wyn_file_mode mode, wyn_create_disposition disposition,
                     wyn_error_handler& handler);

    using new_file_hints = wyn_new_file_hints;
    // Writes a new file (mode write) with what `hints` tells.
    wyn_posix_stream(std::string path, wyn_create_disposition disposition,
                     wyn_error_handler& handler, const new_file_hints& hints);
    // Reads a file its folder's listing gave as a plain file, up to the length it had when
    // opened: one open that follows no link, blocks on nothing and takes no terminal, and a
    // look at what was opened. What is not a plain file now leaves the stream invalid,
    // offering nothing.
    struct listed_plain_file {};
    wyn_posix_stream(std::string path, listed_plain_file, wyn_error_handler& handler);
    ~wyn_posix_stream() override;
    wyn_posix_stream(const wyn_posix_stream&) = delete;
    wyn_posix_stream& operator=(const wyn_posix_stream&) = delete;

    bool is_valid() override { return fd_ != -1; }
    // Reads at most `max` bytes (0 and anything above 64 KiB read 64 KiB).
    void read(std::string& chunk, unsigned max) override;
    void write(const std::string& data) override;
    std::uint32_t get_native_attr() const override;
    void set_native_attributes(std::uint32_t native, wyn_time modification) override;
    void seek(std::int64_t offset, wyn_seek_direction direction) override;
    std::int64_t tell() override;
    void set_eof() override;

    // Puts what was written in place of the target and closes the stream. True when the
    // target now holds the new contents (always true for a stream that writes in place and
    // is open). False, with the temporary file removed and the target untouched, after a
    // failure or when the handler gave up the rename. Abort throws.
    bool commit() override;
    // Appends the rest of another local stream (from its position) with the kernel's
    // in-kernel copy, falling back to reads and writes where the kernel can't copy between
    // the two files; false for a stream of another file system. Holes of the source stay
    // holes in the copy; the source's modification time is kept to the nanosecond when
    // `set_native_attributes` is given it.
    bool copy_from(wyn_stream& source,
                   const std::function<void(std::uint64_t)>& on_copied) override;
    // True while writes go to a temporary file that `commit()` has not yet put in place.
    bool is_staged() const { return !temp_path_.empty(); }
    const std::string& temp_path() const { return temp_path_; }

    static constexpr unsigned c_default_chunk = 65536;

private:
    void open_in_place(wyn_file_mode mode, wyn_create_disposition disposition);
    void open_staged(wyn_file_mode mode, wyn_create_disposition disposition,
                     const new_file_hints& hints);
    void open_attributes_only();
    void set_attributes_by_path(std::uint32_t native, wyn_time modification);
    // True (the stream stays invalid, the refusal offered) for a pipe, socket or device.
    bool refuse_special_file();
    unsigned open_answers(int error, wyn_create_disposition disposition) const;
    bool rename_into_place();
    void discard();
    // Removes the temporary file, trying twice; a file left behind is logged and offered.
    void remove_temporary();
    bool sync_folder();
    // Copies at most `limit` bytes, or up to the end of `source`.
    void copy_range(wyn_posix_stream& source, std::uint64_t limit,
                    const std::function<void(std::uint64_t)>& on_copied);
    // Copies the data of a file with holes up to `end` and the rest after it, leaving holes
    // as holes; false (positions as they were) where the file system cannot tell holes.
    bool copy_data_segments(wyn_posix_stream& source, off_t end,
                            const std::function<void(std::uint64_t)>& on_copied);

    static constexpr std::uint64_t c_to_end = ~std::uint64_t{0};

    int fd_ = -1;
    std::string path_;
    wyn_error_handler& handler_;
    std::string temp_path_;
    bool replace_ = false;
    bool target_existed_ = false;
    std::uint32_t target_mode_ = 0;
    // The replaced file's owner and group, given to its replacement where allowed.
    uid_t target_uid_ = static_cast<uid_t>(-1);
    gid_t target_gid_ = static_cast<gid_t>(-1);
    bool attributes_set_ = false;
    // The modification time of the last source copied from, to its nanosecond.
    timespec source_time_{-1, 0};
    // The permission bits the temporary file was made with; -1 when it got 0600.
    int created_mode_ = -1;
    // What the path was found to be just before it was opened for reading (the special-file
    // check), so the copy from it need not ask again.
    struct stat opened_status_ {};
    bool have_opened_status_ = false;
    // For a listed plain file read from its start: the bytes left to its length at the
    // open, so that its end takes no read of its own; -1 otherwise.
    std::int64_t unread_ = -1;
    bool failed_ = false;
    bool attributes_only_ = false;
    bool is_link_ = false;
    bool durable_ = false;
};

}  // namespace wyn::posix

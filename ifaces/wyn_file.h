// The file-system interface: entries, file systems, streams and batch tasks.
//
// The contract every file system keeps (the local one and each plug-in's):
//  - Paths are bytes in the file system's own notation; names are never interpreted,
//    quoted or run. A name the file system cannot store is a failure offered to the handler,
//    never a silent change of the name.
//  - Failures are offered before acting: an operation builds a `wyn_file_exception` (its
//    place names the step, its status the cause) and asks its handler, listing the answers
//    it can act on. `action_retry` tries again, `action_overwrite` (when offered) tries
//    again replacing, `action_abort` throws the exception, any other answer gives the step
//    up.
//    Handlers return "for all" answers in their single forms (`action_skip_all` comes back
//    as `action_skip`). Exceptions the handler throws pass through unchanged.
//  - A step given up leaves nothing behind: no partial target, no half-renamed entry.
//  - What a file system cannot do at all, it says through `get_flags`; callers read the
//    flags and never guess from the kind of file system.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wyn_defs.h"
#include "wyn_exception.h"

namespace wyn {

class wyn_filesystem;
class wyn_shell_face;
class wyn_progress;

// One entry of a file system: a value record its file system made. Any thread may read it;
// nobody changes a listed entry except a command setting `name_offset` on its own copies.
class wyn_file {
public:
    wyn_file(std::shared_ptr<wyn_filesystem> filesystem, std::string path, std::uint64_t size,
             wyn_time modification_time, std::uint32_t flags, std::uint32_t native_attributes);
    virtual ~wyn_file() = default;

    // `property_native_attributes` answers the native attributes (std::uint32_t); other
    // properties are empty in the base (an archive entry adds `property_compressed_size`,
    // `property_archive_index`, `property_archive`). Never throws; any thread.
    virtual std::any get_property(wyn_property property);
    // The kind of object (`wyn_file_type`): `file_type_plain` in the base, `file_type_local`,
    // `file_type_archive` or `file_type_network` for the file systems that subclass it.
    // Never throws; any thread.
    virtual int get_file_type() const { return file_type_plain; }

    // The full path in the file system's notation ("..", alone, for the parent entry).
    std::string path;
    // Bytes as the file system reports them; 0 for the parent entry.
    std::uint64_t size = 0;
    // UTC; `c_not_a_date_time` when the file system has none (the parent entry).
    wyn_time modification_time = c_not_a_date_time;
    // `wyn_file_flags`: `file_flag_directory`, `file_flag_parent`, `file_flag_hidden`,
    // `file_flag_locked`, `file_flag_package`, `file_flag_executable`, `file_flag_link`
    // (with `file_flag_directory` for a link to a directory).
    std::uint32_t flags = 0;
    std::shared_ptr<wyn_filesystem> filesystem;
    // Length of the listed directory's path for entries from a listing, so that the path
    // from this offset on names the entry relative to the listing; -1 otherwise.
    std::int32_t name_offset = -1;
    // The file system's own attribute word (the POSIX mode for local files).
    std::uint32_t native_attributes = 0;
};

using wyn_file_list = std::list<std::shared_ptr<wyn_file>>;

// What a light listing (`wyn_filesystem::list_names`) tells of an entry's kind.
enum wyn_name_kind : std::uint8_t {
    // A directory itself; a link to one is `name_kind_link`.
    name_kind_directory,
    // A symbolic link, whatever it leads to.
    name_kind_link,
    // An entry whose data can be read: a regular file, or anything a file system without
    // finer kinds lists that is no directory.
    name_kind_file,
    // A pipe, socket or device: reading it could block or never end.
    name_kind_special,
};

// One entry of a light listing.
struct wyn_listed_name {
    // The name within the listed directory.
    std::string name;
    wyn_name_kind kind = name_kind_file;
    // The entry as `read_directory` makes it, where the listing made it anyway; empty where
    // that would have cost a look at the entry of its own.
    std::shared_ptr<wyn_file> file;
};

struct wyn_volume_stat {
    std::string label;
    std::string filesystem_name;
    std::string description;
    std::uint64_t free_bytes = 0;
    std::uint64_t total_bytes = 0;
    bool read_only = false;
};

struct wyn_file_stat {
    std::string description;
};

struct wyn_attribute_property {
    std::string caption;
    bool flag = false;
};

// An open file of a file system, made by `wyn_filesystem::create_stream`. Keeps the error
// handler it was created with (the creator keeps that alive as long as the stream) and offers
// it every later failure. Used by one thread at a time, any thread.
//
// A stream that writes a new file (`mode_write` or `mode_read_write` with
// `disposition_create_new` or `disposition_create_always`) leaves the target as it was until
// `commit` returns true: destroying it uncommitted leaves no trace, neither a partial target
// nor a temporary file. The copy command calls `write` for every chunk, then
// `set_native_attributes`, then `commit`.
class wyn_stream : public std::enable_shared_from_this<wyn_stream> {
public:
    // Closes the file; an uncommitted new file is discarded. Never throws.
    virtual ~wyn_stream() = default;
    // False when the open was given up (the handler answered skip): every other call is
    // then a failure. Never throws.
    virtual bool is_valid() = 0;
    // Replaces `chunk` with the next bytes, at most `max` (0: the stream chooses its own
    // size); an empty chunk is the end of the file. A failure is offered at `place_read`
    // with `action_abort`, `action_retry`, `action_skip`: retry reads again, abort throws the
    // offered exception, skip (or any other answer) throws `wyn_stream_failure`: the file is
    // incomplete, the stream refuses to commit.
    virtual void read(std::string& chunk, unsigned max) = 0;
    // Writes all of `data`. A failure (a full disk: `status_error_device_full`) is offered at
    // `place_write` with `action_abort`, `action_retry`, `action_skip`; answers as for `read`,
    // skip throws `wyn_stream_failure`.
    virtual void write(const std::string& data) = 0;
    // The native attributes of the open file. A failure is offered at `place_get_attributes`
    // with `action_abort` only (abort throws); 0 when the handler answers otherwise.
    virtual std::uint32_t get_native_attr() const = 0;
    // Sets the attributes (only the bits the file system keeps; never set-id bits on a copy)
    // and the modification time (UTC; `c_not_a_date_time` leaves it). A failure is offered
    // at `place_set_attributes` with `action_abort` only; any other answer leaves the
    // attributes as they are and the stream usable.
    virtual void set_native_attributes(std::uint32_t native, wyn_time modification) = 0;
    // Moves the position. A failure is offered at `place_seek` with `action_abort`,
    // `action_skip`; skip leaves the position where it was.
    virtual void seek(std::int64_t offset, wyn_seek_direction direction) = 0;
    // The position; -1 (0 after a skip answer) when it cannot be read, offered at `place_seek`
    // with `action_abort`, `action_skip`.
    virtual std::int64_t tell() = 0;
    // Cuts the file at the position; a failure is offered at `place_truncate` with
    // `action_abort`, `action_skip`.
    virtual void set_eof() = 0;
    // Makes what was written the file's contents, once everything is written and its
    // attributes are set; a stream that writes in place has nothing to do and answers
    // `is_valid()`. False when the contents did not arrive whole (after a
    // `wyn_stream_failure`, or when the handler gave up the last step): the target is as it
    // was before, and the caller counts the file as not copied. A target that appeared
    // meanwhile under `disposition_create_new` is offered at `place_open_file` with
    // `action_overwrite` among the answers. Abort throws. Call it once.
    virtual bool commit() { return true; }
    // Appends the rest of `source` (from its position) and answers true where this stream
    // copies from it faster than through `read` and `write` (another stream of its own file
    // system, inside the kernel); false, with nothing read or written, where it cannot, and
    // the caller copies chunk by chunk. `on_copied` gets the byte count of every step (0
    // while a step is tried again); it may throw (a cancel), and the copy stops there,
    // uncommitted. Failures are offered and end as those of `read` and `write`, on the side
    // that failed. False in the base.
    virtual bool copy_from(wyn_stream& source,
                           const std::function<void(std::uint64_t)>& on_copied);
};

// What the writer of a new file knows beforehand and wants of it
// (`wyn_filesystem::create_new_file`). A file system may ignore any of it: the new file's
// contents, name and attributes are the same either way.
struct wyn_new_file_hints {
    // The target's folder was made empty by the writer: the target need not be looked at
    // before writing. One that appears meanwhile is still asked about at `commit`.
    bool fresh_folder = false;
    // The permission bits `set_native_attributes` will be given, for a file system that can
    // make the file with exactly them (see `wyn_filesystem::exact_new_file_modes`); negative:
    // not known.
    int mode = -1;
    // `commit` puts the contents and the new name on the disk before it returns, as a move
    // needs before it deletes the source.
    bool durable = false;
};

// Deletes whole trees of one file system, made by `wyn_filesystem::create_tree_delete`. Used
// by one thread at a time (a command's worker); failures go to the handler given there
// (`place_delete`: abort, retry, skip), and a skipped entry keeps every directory above it
// without further questions.
class wyn_tree_delete {
public:
    virtual ~wyn_tree_delete() = default;
    // The number of entries `remove(path)` would delete, the path itself included. Offers
    // nothing.
    virtual std::uint64_t count(const std::string& path) = 0;
    // Deletes `path` and, for a directory, everything below it, children first, never
    // following a link (a link is deleted as a link). `before_delete` is called with each
    // path just before it goes and may throw to stop the walk (a cancel). True when `path`
    // is gone. Abort throws.
    virtual bool remove(const std::string& path,
                        const std::function<void(const std::string&)>& before_delete) = 0;
};

// A batch operation of a file system for one verb (extract, pack, delete, open), made by
// `wyn_filesystem::create_task`: add files, then run once. Used by one thread at a time (a
// command's worker).
class wyn_file_task {
public:
    virtual ~wyn_file_task() = default;
    // Adds `file` with the path it is to get (`target`; empty for delete). Does no work and
    // offers nothing; never throws.
    virtual void add(std::shared_ptr<wyn_file> file, const std::string& target) = 0;
    // Performs all added work; progress and cancelling through the task's progress object,
    // failures through the handler given to `create_task`, at the place of the failing step
    // (`place_archive_item` for one entry of an archive). A skipped entry leaves no partial
    // target and is missing from `transferred`. Abort and a cancel throw.
    virtual void run() = 0;
    // After `run` (extract and pack): the source paths, as given to `add`, of the entries
    // that arrived whole at their targets. A move deletes only these sources, and a source
    // directory only when everything below it is among them. The default confirms nothing,
    // so a task that cannot tell never has a source deleted.
    virtual std::list<std::string> transferred() const { return {}; }
};

// A place a panel can show. Every operation offers its failures to `handler` before acting
// on the answer (see the contract at the top of this file). Every operation may be called
// from the main thread (panels) and from commands' workers at the same time, except
// `on_idle`; a file system guards its own state. "Abort throws" below means: the offered
// `wyn_file_exception` is thrown when the handler answers `action_abort`.
class wyn_filesystem : public std::enable_shared_from_this<wyn_filesystem> {
public:
    // Appends the entries of the directory `path` to `out` (nothing else in `out` changes),
    // with full paths and `name_offset` set to the length of `path`. Below the root, a
    // parent entry comes too: path "..", `file_flag_directory | file_flag_parent`, size 0,
    // no time, `name_offset` -1; "." never comes. `shell`, when given, may drop entries or
    // add flags (hidden, package). A directory that cannot be opened is offered at
    // `place_read_directory` with `action_abort`, `action_retry`, `action_skip` (skip: `out`
    // unchanged); an entry that cannot be examined likewise (skip drops the entry).
    // Abort throws. `call_type` matters only to a file system with its own queue.
    virtual void read_directory(const std::string& path, wyn_file_list& out,
                                wyn_call_type call_type, wyn_error_handler& handler,
                                wyn_shell_face* shell) = 0;
    // Makes the directory `path` (not its parents). A failure is offered at
    // `place_make_directory` with `action_abort`, `action_retry`, `action_skip`; an existing
    // directory with `action_abort`, `action_retry`, `action_overwrite`,
    // `action_overwrite_all` (overwrite accepts it). Skip leaves nothing made. Abort throws.
    virtual void make_directory(const std::string& path, wyn_error_handler& handler) = 0;
    // A non-empty `path` comes back unchanged; an empty one gives the file system's current
    // directory. A failure is offered at `place_get_current_dir` with `action_abort` only.
    virtual std::string get_current_dir(const std::string& path, wyn_error_handler& handler) = 0;
    // Makes `path` the current directory of this file system (never the process's). A path
    // that is no enterable directory is offered at `place_set_current_dir` with `action_abort`
    // only; the current directory then stays.
    virtual void set_current_dir(const std::string& path, wyn_error_handler& handler) = 0;
    // Deletes one entry: a file, a link (never its target) or an empty directory. A failure
    // (`status_error_dir_not_empty` for a full directory) is offered at `place_delete` with
    // `action_abort`, `action_retry`, `action_skip`; skip leaves the entry. Abort throws.
    virtual void delete_file(const std::string& path, wyn_error_handler& handler) = 0;
    // Renames or moves `from` to `to` inside this file system. An existing `to` is never
    // replaced without the answer `action_overwrite`: it is offered at `place_rename` with
    // `action_abort`, `action_retry`, `action_skip`, `action_overwrite`,
    // `action_overwrite_all` (other failures without the overwrite answers). A new spelling
    // of the same entry (letter case) needs no answer. Skip leaves both names as they were.
    // Abort throws. A file system that cannot rename at all sets
    // `filesystem_flag_no_rename`.
    virtual void rename_file(const std::string& from, const std::string& to,
                             wyn_error_handler& handler) = 0;
    // Whether the volume of `path` can be unmounted or disconnected. Offers nothing.
    virtual bool can_unmount_volume(const std::string& path, wyn_error_handler& handler) = 0;
    // Unmounts (ejects, disconnects) the volume of `path`. A refusal is offered at
    // `place_read_directory` with `action_abort`, `action_retry` (and `action_skip` once the
    // volume was found); any answer but retry leaves it mounted. Abort throws.
    virtual void unmount_volume(const std::string& path, wyn_error_handler& handler) = 0;
    // The mount point of the path's volume, empty when there is none. Offers nothing.
    virtual std::string get_volume_mount_point(const std::string& path,
                                               wyn_error_handler& handler) = 0;
    // True and the link's own target text (not resolved) when `path` is a symbolic link;
    // false for anything else and for what cannot be examined. Offers nothing.
    virtual bool parse_link(const std::string& path, std::string& target,
                            wyn_error_handler& handler) = 0;
    // Whether this file system serves `path`; the file-system manager asks in its list order.
    // Pure, cheap, never throws.
    virtual bool is_path_accepted(const std::string& path) = 0;
    // Whether `path` names a file this file system opens as a directory (an archive); when
    // true, `root` receives the path to open (format prefix, ":/", path). `deep` is passed on
    // to the opening. False in the base. Offers nothing.
    virtual bool is_root_path(const std::string& path, bool deep, std::string& root);
    // The columns (`wyn_attribute` numbers) this file system fills, zero-terminated; the
    // base answers file name, size, date, attributes. Never throws.
    virtual const int* acceptable_attributes() const;
    // Opens `path`. `mode_read` and `disposition_open_existing` work on the file itself;
    // `mode_attributes` opens only to set attributes (also on directories); writing a new
    // file is staged until `wyn_stream::commit`. An open failure is offered at
    // `place_open_file`: an existing target under `disposition_create_new` with
    // `action_abort`, `action_skip`, `action_skip_all`, `action_overwrite`,
    // `action_overwrite_all` (overwrite opens again with `disposition_create_always`); other
    // failures with `action_abort`, `action_skip`, `action_skip_all` (and `action_retry` for an
    // existing file). Skip returns a stream whose `is_valid()` is false (or an empty pointer;
    // callers test both) and leaves nothing behind. Abort throws.
    virtual std::shared_ptr<wyn_stream> create_stream(const std::string& path, wyn_file_mode mode,
                                                      wyn_create_disposition disposition,
                                                      wyn_error_handler& handler) = 0;
    // Opens a new file at `path` as `create_stream(path, mode_write, disposition_create_new,
    // handler)` does, told what the writer knows (`hints`, which this file system may ignore).
    // Answers and failures as there. The base calls `create_stream`.
    virtual std::shared_ptr<wyn_stream> create_new_file(const std::string& path,
                                                        const wyn_new_file_hints& hints,
                                                        wyn_error_handler& handler);
    // The permission bits that a file made in the directory `folder` with the hint
    // `wyn_new_file_hints::mode` gets exactly as hinted, when the mode lies within them (the
    // rest is taken by the process's file-creation mask, say); 0 where none does (the base,
    // and a folder whose default ACL decides). Offers nothing; any thread.
    virtual std::uint32_t exact_new_file_modes(const std::string& folder);
    // Whether `other` holds the same entries under the same paths (the same object, or
    // another object of the same local file system): a rename between them moves, and
    // native attributes carry over. Pure; never throws.
    virtual bool is_same_filesystem(const wyn_filesystem& other) const { return this == &other; }
    // Whether the paths `a` and `b` name the same entry (the same file through a link or
    // another spelling, where the file system can tell; the same text in the base). Offers
    // nothing; false for what cannot be examined.
    virtual bool is_same_entry(const std::string& a, const std::string& b);
    // Whether `entry`, of this file system, is copied within it as an entry of its own by
    // `copy_as_entry` (a symbolic link made again with its text, a pipe or device node made
    // again, as `cp -r` does) rather than through its contents. False in the base. Pure.
    virtual bool copies_as_entry(const wyn_file& entry) const;
    // Makes at `target`, in this file system, an entry like `entry` (one that
    // `copies_as_entry` answers true for); true when it was made. An existing target is
    // never replaced: it and every other failure are offered at `place_open_file` with
    // `action_abort`, `action_skip`, `action_skip_all` (and `action_retry` where trying again
    // can help); a socket is refused as `status_error_not_implemented`. Abort throws. False
    // in the base.
    virtual bool copy_as_entry(const wyn_file& entry, const std::string& target,
                               wyn_error_handler& handler);
    // Whether small files copied within this file system go faster several at a time (the
    // copy command then hands them to a few workers). False in the base. Pure.
    virtual bool copies_side_by_side() const { return false; }
    // A deleter of whole trees that is faster or safer than deleting entry by entry through
    // `delete_file`, failures offered to `handler` (which outlives it); empty (the base) when
    // this file system has none, and commands then delete entry by entry.
    virtual std::unique_ptr<wyn_tree_delete> create_tree_delete(wyn_error_handler& handler);
    // Lists the directory `path` for a walk that looks closely at only a few of its entries
    // (a search by name): replaces `out` with the names and kinds of its entries, in the order
    // `read_directory` gives them, without the parent entry. Failures are offered as by
    // `read_directory` (a skip leaves `out` empty; abort throws). The base lists through
    // `read_directory` and hands each entry along in `file`; a file system that learns names
    // and kinds from the directory alone (the local one) leaves `file` empty, and the caller
    // makes the entries it keeps with `create_file_by_path`.
    virtual void list_names(const std::string& path, std::vector<wyn_listed_name>& out,
                            wyn_error_handler& handler);
    // A key that is the same for two paths exactly when they lead to the same entry, as far
    // as this file system can tell (the local one: the device and inode, links followed), so
    // that a walk enters no directory twice; it never equals a path of another entry. The
    // path itself in the base and for what cannot be examined. Offers nothing; any thread.
    virtual std::string entry_identity(const std::string& path);
    // Whether `entry`, of this file system, holds data a search may read through a stream:
    // false for a directory and, where the file system can tell, for what reading could
    // block or never end (a pipe, socket or device, or a link to one). The base answers true
    // for everything but directories. Offers nothing; never throws; any thread.
    virtual bool has_contents(const wyn_file& entry);
    // How many files below `path` a search had best read at once: 1 in the base; the local
    // file system answers a few, and 1 on a spinning disk, where reading side by side only
    // adds seeks. Offers nothing; any thread.
    virtual unsigned parallel_reads(const std::string& path);
    // Opens for a scan of its contents a file that `list_names` gave as a plain file
    // (`name_kind_file`). A file system may trust the listing and take no second look before
    // opening, but then opens nothing that is not a plain file now, follows no link, and
    // may read it only as far as it reached when opened. Failures are offered as by
    // `create_stream`. The base opens it through `create_stream`.
    virtual std::shared_ptr<wyn_stream> open_listed_file(const std::string& path,
                                                         wyn_error_handler& handler);
    // The entry of one path, not following a link at the end. A path that cannot be examined
    // is offered (the local one at `place_read_directory`) with `action_abort`,
    // `action_retry`, `action_skip`; empty when the handler gave up. Abort throws.
    virtual std::shared_ptr<wyn_file> create_file_by_path(const std::string& path,
                                                          wyn_error_handler& handler) = 0;
    // The native attribute word as text for the status bar. Pure; never throws.
    virtual std::string print_attributes(std::uint32_t native) = 0;
    // Native attributes for a new file from `wyn_file_flags` (`file_flag_locked`,
    // `file_flag_executable`). Pure; never throws.
    virtual std::uint32_t convert_attributes(std::uint32_t file_flags) = 0;
    // `wyn_filesystem_flags`: what callers may rely on. `filesystem_flag_keep_on_activate`
    // keeps a panel's listing when the program is activated again;
    // `filesystem_flag_promised_drag` drags files out as promised files. The "no" flags
    // (`filesystem_flag_no_attributes`, `filesystem_flag_no_rename`, ...) say what this file
    // system cannot do; the contract suite skips or narrows its rows by them. A network file system sets
    // `filesystem_flag_no_live_listing` (it lists from its sessions' caches),
    // `filesystem_flag_no_offered_failures` (its changes are queued and their failures shown
    // by its sessions) and `filesystem_flag_no_rename_overwrite`; a protocol that moves files
    // only through tasks adds `filesystem_flag_no_stream_read` and
    // `filesystem_flag_no_stream_write` for its paths (`get_path_flags`). 0 in the base.
    // Never throws.
    virtual std::uint32_t get_flags() const { return 0; }
    // The flags that hold for `path`: a file system serving several protocols adds the "no"
    // flags of the path's protocol to `get_flags`. `get_flags` in the base. Never throws.
    virtual std::uint32_t get_path_flags(const std::string& path) const;
    // A batch task for `verb` with the target (pack) or source (extract, delete, open)
    // `path`, reporting to `progress` and offering failures to `handler` (the handler
    // outlives the task); empty when this file system has none for the verb, and commands
    // then copy through streams. An existing archive as a new pack target is offered at
    // `place_create` with `action_abort`, `action_skip` (skip: empty). Abort throws.
    virtual std::shared_ptr<wyn_file_task> create_task(wyn_verb verb, const std::string& path,
                                                       const wyn_properties& properties,
                                                       std::shared_ptr<wyn_progress> progress,
                                                       wyn_error_handler& handler);
    // Called from the idle routine, on the main thread only, about every 0.1 s: a file
    // system with its own connections tends them here. Must not block; nothing in the base.
    virtual void on_idle() {}
    // The number of changeable attribute rows (`get_attribute_property` keys). Pure.
    virtual unsigned get_attributes_count() = 0;
    // The row with the key `key` (for the local one: a mode bit such as 0400); false when
    // there is no such row. Pure; never throws.
    virtual bool get_attribute_property(unsigned key, wyn_attribute_property& out) = 0;
    // Label, kind, free and total bytes of the volume of `path`; false (out unchanged in
    // part) when there is no such volume. Offers nothing.
    virtual bool get_volume_stat(const std::string& path, wyn_volume_stat& out,
                                 wyn_error_handler& handler) = 0;
    // A text describing the kind of the entry `path` for the status bar; false when it
    // cannot be examined. Offers nothing.
    virtual bool get_file_stat(const std::string& path, wyn_file_stat& out,
                               wyn_error_handler& handler) = 0;

    virtual ~wyn_filesystem() = default;
};

}  // namespace wyn

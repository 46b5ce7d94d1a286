// The file-system interface: entries, file systems, streams and batch tasks.
#pragma once

#include <any>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "wyn_defs.h"
#include "wyn_exception.h"

namespace wyn {

class wyn_filesystem;
class wyn_shell_face;
class wyn_progress;

// One entry of a file system.
class wyn_file {
public:
    wyn_file(std::shared_ptr<wyn_filesystem> filesystem, std::string path, std::uint64_t size,
             wyn_time modification_time, std::uint32_t flags, std::uint32_t native_attributes);
    virtual ~wyn_file() = default;

    // Property 100 answers the native attributes (std::uint32_t); others are empty.
    virtual std::any get_property(wyn_property property);
    virtual int get_file_type() const { return file_type_plain; }

    std::string path;
    std::uint64_t size = 0;
    wyn_time modification_time = c_not_a_date_time;
    std::uint32_t flags = 0;
    std::shared_ptr<wyn_filesystem> filesystem;
    // Length of the listed directory's path for entries from a listing, else -1.
    std::int32_t name_offset = -1;
    std::uint32_t native_attributes = 0;
};

using wyn_file_list = std::list<std::shared_ptr<wyn_file>>;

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

// An open file of a file system. Keeps the error handler it was created with and offers it
// every later failure. Used by one thread at a time.
class wyn_stream : public std::enable_shared_from_this<wyn_stream> {
public:
    virtual ~wyn_stream() = default;
    // False when the open was given up.
    virtual bool is_valid() = 0;
    // Replaces `chunk` with the next bytes, at most `max` (0: the stream chooses); empty at
    // the end of the file.
    virtual void read(std::string& chunk, unsigned max) = 0;
    virtual void write(const std::string& data) = 0;
    virtual std::uint32_t get_native_attr() const = 0;
    virtual void set_native_attributes(std::uint32_t native, wyn_time modification) = 0;
    virtual void seek(std::int64_t offset, wyn_seek_direction direction) = 0;
    virtual std::int64_t tell() = 0;
    virtual void set_eof() = 0;
    // Makes what was written the file's contents, once everything is written and its
    // attributes are set. A stream that writes in place has nothing to do. False when the
    // contents did not arrive whole: the caller counts the file as not copied.
    virtual bool commit() { return true; }
};

// A batch operation of a file system for one verb: add files, then run.
class wyn_file_task {
public:
    virtual ~wyn_file_task() = default;
    virtual void add(std::shared_ptr<wyn_file> file, const std::string& target) = 0;
    // Performs all added work; progress on the task's progress object, failures through its
    // handler.
    virtual void run() = 0;
    // After `run` (extract and pack): the source paths, as given to `add`, of the entries
    // that arrived whole at their targets. A move deletes only these sources, and a source
    // directory only when everything below it is among them. The default confirms nothing,
    // so a task that cannot tell never has a source deleted.
    virtual std::list<std::string> transferred() const { return {}; }
};

// A place a panel can show. Every operation offers its failures to `handler` before acting
// on the answer; may be called from the main thread and from workers at the same time.
class wyn_filesystem : public std::enable_shared_from_this<wyn_filesystem> {
public:
    // Appends the directory's entries to `out`; the shell service may drop or flag entries.
    virtual void read_directory(const std::string& path, wyn_file_list& out,
                                wyn_call_type call_type, wyn_error_handler& handler,
                                wyn_shell_face* shell) = 0;
    virtual void make_directory(const std::string& path, wyn_error_handler& handler) = 0;
    virtual std::string get_current_dir(const std::string& path, wyn_error_handler& handler) = 0;
    virtual void set_current_dir(const std::string& path, wyn_error_handler& handler) = 0;
    // One entry: a file, a link or an empty directory.
    virtual void delete_file(const std::string& path, wyn_error_handler& handler) = 0;
    virtual void rename_file(const std::string& from, const std::string& to,
                             wyn_error_handler& handler) = 0;
    virtual bool can_unmount_volume(const std::string& path, wyn_error_handler& handler) = 0;
    virtual void unmount_volume(const std::string& path, wyn_error_handler& handler) = 0;
    // The mount point of the path's volume, empty when there is none.
    virtual std::string get_volume_mount_point(const std::string& path,
                                               wyn_error_handler& handler) = 0;
    // True and the target when `path` is a symbolic link.
    virtual bool parse_link(const std::string& path, std::string& target,
                            wyn_error_handler& handler) = 0;
    virtual bool is_path_accepted(const std::string& path) = 0;
    // Whether `path` names a file this file system opens as a directory (an archive); when
    // true, `root` receives the path to open.
    virtual bool is_root_path(const std::string& path, bool deep, std::string& root);
    // The columns this file system fills, zero-terminated.
    virtual const int* acceptable_attributes() const;
    virtual std::shared_ptr<wyn_stream> create_stream(const std::string& path, wyn_file_mode mode,
                                                      wyn_create_disposition disposition,
                                                      wyn_error_handler& handler) = 0;
    // The entry of one path; empty when it cannot be examined and the handler gave up.
    virtual std::shared_ptr<wyn_file> create_file_by_path(const std::string& path,
                                                          wyn_error_handler& handler) = 0;
    virtual std::string print_attributes(std::uint32_t native) = 0;
    virtual std::uint32_t convert_attributes(std::uint32_t file_flags) = 0;
    virtual std::uint32_t get_flags() const { return 0; }
    // A batch task for the verb, or empty when this file system has none.
    virtual std::shared_ptr<wyn_file_task> create_task(wyn_verb verb, const std::string& path,
                                                       const wyn_properties& properties,
                                                       std::shared_ptr<wyn_progress> progress,
                                                       wyn_error_handler& handler);
    // Main thread, from the idle routine.
    virtual void on_idle() {}
    virtual unsigned get_attributes_count() = 0;
    virtual bool get_attribute_property(unsigned key, wyn_attribute_property& out) = 0;
    virtual bool get_volume_stat(const std::string& path, wyn_volume_stat& out,
                                 wyn_error_handler& handler) = 0;
    virtual bool get_file_stat(const std::string& path, wyn_file_stat& out,
                               wyn_error_handler& handler) = 0;

    virtual ~wyn_filesystem() = default;
};

}  // namespace wyn

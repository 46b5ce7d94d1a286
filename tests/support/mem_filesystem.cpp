/*
 * Keeps a tree of files and folders as one sorted map from full path to node, and serves listings,
 * streams and copy or delete tasks from it. A step that can fail first goes through `check`, which
 * turns the fault hook's status into a question to the error handler: abort throws, retry asks the
 * hook again, another answer goes back to the caller. Streams and tasks work on copies of nodes
 * and hand results back through `store`, so a file being written shows up at its commit. `mutex_`
 * guards the map and the event log and is not recursive: `store`, `lookup`, `remove_tree` and
 * `record` lock it themselves and must be called without it.
 */
#include "support/mem_filesystem.h"

#include <algorithm>

#include "wyn_faces.h"
#include "wyn_path_api.h"
#include "wyn_progress.h"

namespace jup_test {

using namespace wyn;
using wyn::path_api::parent_of;

namespace {

// The words used in the event log; a verb without a case of its own is logged as "open".
const char* verb_name(wyn_verb verb)
{
    switch (verb) {
        case verb_extract:
            return "extract";
        case verb_pack:
            return "pack";
        case verb_delete:
            return "delete";
        default:
            return "open";
    }
}

// One open file, working on its own copy of a node. Changes made to the file system after the open
// are not seen here, and written bytes are lost if the stream goes away without a commit. It
// refers to the file system and the handler without owning them, so both must outlive it.
class mem_stream : public wyn_stream {
public:
    mem_stream(mem_filesystem& fs, std::string path, bool writes, mem_filesystem::node start,
               wyn_error_handler& handler)
        : fs_(fs),
          path_(std::move(path)),
          writes_(writes),
          node_(std::move(start)),
          handler_(handler)
    {
    }

    bool is_valid() override { return true; }
    void read(std::string& chunk, unsigned max) override
    {
        // Cleared before the check, so a skipped read and the end of the data look the same to the
        // caller: an empty chunk.
        chunk.clear();
        // A skipped read ends the file early, as the interface allows.
        if (fs_.check("read", path_, place_read, action_abort | action_retry | action_skip,
                      handler_) != action_none)
            return;
        // With `max` 0, a `read_limit` of 10 and 25 bytes of data, the reads give 10, 10, 5 and
        // then 0 bytes.
        std::size_t size = max == 0 ? 65536 : max;
        if (fs_.read_limit != 0) size = std::min(size, fs_.read_limit);
        // A seek may have gone past the end, where `substr` would throw; the test makes such a
        // read return an empty chunk instead.
        if (position_ < node_.data.size()) chunk = node_.data.substr(position_, size);
        position_ += chunk.size();
    }
    void write(const std::string& data) override
    {
        if (fs_.check("write", path_, place_write, action_abort | action_retry | action_skip,
                      handler_) != action_none) {
            // Remembered because the caller may catch the exception and still call `commit`, which
            // then answers false and leaves the stored file as it was.
            failed_ = true;
            throw wyn_stream_failure(
                wyn_file_exception(status_error_write_data_fault, place_write, path_, "write", 0));
        }
        // At the position, as a file is written (an archive writer seeks back to patch).
        if (node_.data.size() < position_ + data.size()) node_.data.resize(position_ + data.size());
        // The resize above makes room first, so this replaces bytes in place. Writing "XYZ" at
        // position 4 of "abcdef" grows the data to 7 bytes and gives "abcdXYZ"; a gap left by a
        // seek past the end is filled with zero bytes.
        node_.data.replace(position_, data.size(), data);
        position_ += data.size();
    }
    std::uint32_t get_native_attr() const override { return node_.mode; }
    // On an uncommitted write stream the mode and time stay in the private copy and are stored
    // together with the bytes by `commit`, so they have to be set before it.
    void set_native_attributes(std::uint32_t native, wyn_time modification) override
    {
        // Like a volume without modes: the only answer offered is abort.
        if (fs_.check("set_attr", path_, place_set_attributes, action_abort, handler_) !=
            action_none)
            return;
        node_.mode = native;
        node_.time = modification;
        // A stream opened for reading, or one already committed, has no commit ahead that would
        // store the change, so the whole node, bytes included, is stored at once.
        if (!writes_) fs_.store(path_, node_);
    }
    void seek(std::int64_t offset, wyn_seek_direction direction) override
    {
        // The result is held at 0 from below but not at the size from above. In 10 bytes, -3 from
        // the end gives 7, and -20 from there gives 0.
        const std::int64_t from = direction == seek_begin     ? 0
                                  : direction == seek_current ? static_cast<std::int64_t>(position_)
                                                              : static_cast<std::int64_t>(node_.data.size());
        position_ = static_cast<std::size_t>(std::max<std::int64_t>(0, from + offset));
    }
    std::int64_t tell() override { return static_cast<std::int64_t>(position_); }
    void set_eof() override
    {
        // Cuts the data at the position, or extends it with zero bytes when the position lies past
        // the end; the stored file changes at the commit.
        if (writes_) node_.data.resize(position_);
    }
    // Publishes the private copy in one `store`, so another reader finds either the old file or
    // the complete new one. Clearing `writes_` makes a second commit answer true without storing
    // or logging again.
    bool commit() override
    {
        if (!writes_) return true;
        if (failed_) return false;
        fs_.store(path_, node_);
        fs_.record("commit " + path_);
        writes_ = false;
        return true;
    }

private:
    mem_filesystem& fs_;
    std::string path_;
    bool writes_;
    mem_filesystem::node node_;
    wyn_error_handler& handler_;
    std::size_t position_ = 0;
    // Set by a failed write and not reset, so one failure rules out the commit for the rest of the
    // stream's life.
    bool failed_ = false;
};

// A batch of entries handled by one verb: `add` collects, `run` works through the entries in the
// order added, and `transferred` then tells which sources were confirmed.
class mem_task : public wyn_file_task {
public:
    mem_task(mem_filesystem& fs, wyn_verb verb, std::shared_ptr<wyn_progress> progress,
             wyn_error_handler& handler)
        : fs_(fs), verb_(verb), progress_(std::move(progress)), handler_(handler)
    {
    }

    void add(std::shared_ptr<wyn_file> file, const std::string& target) override
    {
        fs_.record(std::string("add ") + verb_name(verb_) + " " + file->path + " -> " + target);
        items_.emplace_back(std::move(file), target);
    }

    void run() override
    {
        // Logged before the first entry, so the event is there even for an empty task or one that
        // aborts on its first entry.
        fs_.record(std::string("run ") + verb_name(verb_));
        // A skipped entry does not stop the others. An abort throws out of the loop: later entries
        // are not touched, while finished ones keep their "done" event and their place in `done_`.
        for (const auto& [file, target] : items_) {
            if (fs_.check("task_item", file->path, place_archive_item, action_abort | action_skip,
                          handler_) != action_none)
                continue;
            // False means that nothing was confirmed for this entry, so it gets no "done" event
            // and is missing from `transferred`.
            if (!run_one(*file, target)) continue;
            fs_.record(std::string("done ") + verb_name(verb_) + " " + file->path);
            if (fs_.tasks_confirm) done_.push_back(file->path);
        }
    }

    std::list<std::string> transferred() const override { return done_; }

private:
    // Does the work for one entry and answers whether it counts as done. Pack reads from the
    // entry's own file system and writes into this one; extract goes the other way.
    bool run_one(wyn_file& file, const std::string& target)
    {
        const bool directory = (file.flags & file_flag_directory) != 0;
        if (verb_ == verb_delete) {
            // Unlike `delete_file`, this takes a folder with all its contents and does not ask the
            // "delete" step of the fault hook; a task's delete can be failed through "task_item".
            fs_.remove_tree(file.path);
            fs_.record("delete " + file.path);
            return true;
        }
        if (verb_ == verb_pack) {
            if (directory) {
                // Makes just the folder itself; its contents need entries of their own in the
                // task.
                fs_.add_dir(target);
                return true;
            }
            auto in = file.filesystem->create_stream(file.path, mode_read,
                                                     disposition_open_existing, handler_);
            if (!in || !in->is_valid()) return false;
            // The bytes are gathered here and stored once after the loop, so an exception from a
            // read leaves the target as it was. Mode and time come from the entry as it was
            // listed, not from the stream.
            mem_filesystem::node copy;
            copy.mode = file.native_attributes;
            copy.time = file.modification_time;
            for (std::string chunk;;) {
                in->read(chunk, 0);
                if (chunk.empty()) break;
                copy.data += chunk;
            }
            // Replaces a file already at the target without asking the handler.
            fs_.store(target, copy);
            return true;
        }
        // Extract: write through the target's own file system.
        auto target_fs = get_services()->filesystem_man.get_by_path(target, handler_);
        if (!target_fs) return false;
        if (directory) {
            target_fs->make_directory(target, handler_);
            return true;
        }
        mem_filesystem::node source;
        // Copies the node and releases the lock before anything is written. The target may belong
        // to this same file system, whose stream locks the mutex again.
        if (!fs_.lookup(file.path, source)) return false;
        auto out = target_fs->create_stream(target, mode_write, disposition_create_new, handler_);
        if (!out || !out->is_valid()) return false;
        out->write(source.data);
        // Must come before `commit`, which in this file's streams stores bytes, mode and time
        // together.
        out->set_native_attributes(source.mode, source.time);
        return out->commit();
    }

    mem_filesystem& fs_;
    wyn_verb verb_;
    std::shared_ptr<wyn_progress> progress_;
    wyn_error_handler& handler_;
    std::vector<std::pair<std::shared_ptr<wyn_file>, std::string>> items_;
    std::list<std::string> done_;
};

}  // namespace

mem_filesystem::mem_filesystem(std::string prefix) : prefix_(std::move(prefix))
{
    // The root folder is made here because `add_parents` stops short of it; without this node a
    // listing of the root of an empty file system would fail as an invalid path.
    nodes_[root()].directory = true;
}

// The caller must hold `mutex_`. Walks upwards until the path is no longer than the root, marking
// each folder on the way; a folder that exists keeps its mode and time.
void mem_filesystem::add_parents(const std::string& path)
{
    for (std::string dir = parent_of(path); dir.size() > root().size(); dir = parent_of(dir))
        nodes_[dir].directory = true;
}

void mem_filesystem::add_dir(const std::string& path)
{
    std::lock_guard lock(mutex_);
    add_parents(path);
    nodes_[path].directory = true;
}

// Sets up a file directly: no fault step is asked, no event is logged and an existing node is
// replaced whole. The time is a fixed value, so entries compare equal from run to run.
void mem_filesystem::add_file(const std::string& path, const std::string& data, std::uint32_t mode)
{
    std::lock_guard lock(mutex_);
    add_parents(path);
    nodes_[path] = node{false, data, mode, wyn_time(std::chrono::seconds(1700000000))};
}

bool mem_filesystem::exists(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    return nodes_.count(path) != 0;
}

// Empty for a missing path as well as for an empty file; `exists` tells the two apart.
std::string mem_filesystem::data(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(path);
    return it == nodes_.end() ? std::string() : it->second.data;
}

// Returns a copy made under the lock, so a test can compare it while other threads go on changing
// the tree.
std::map<std::string, mem_filesystem::node> mem_filesystem::snapshot() const
{
    std::lock_guard lock(mutex_);
    return nodes_;
}

std::vector<std::string> mem_filesystem::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

// Locks by itself, so code that already holds `mutex_` has to append to `events_` directly, as
// `rename_file` does.
void mem_filesystem::record(const std::string& event)
{
    std::lock_guard lock(mutex_);
    events_.push_back(event);
}

void mem_filesystem::store(const std::string& path, const node& value)
{
    std::lock_guard lock(mutex_);
    add_parents(path);
    nodes_[path] = value;
}

// Copies the node out, so the caller can work on it without the lock; `out` is left alone when the
// path is missing.
bool mem_filesystem::lookup(const std::string& path, node& out) const
{
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return false;
    out = it->second;
    return true;
}

void mem_filesystem::remove_tree(const std::string& path)
{
    std::lock_guard lock(mutex_);
    // Looks through the whole map because a tree's keys need not be neighbours: "a-b" sorts
    // between "a" and "a/x". The slash in the prefix keeps "a-b" and "ab" when "a" is removed.
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (it->first == path || it->first.starts_with(path + "/"))
            it = nodes_.erase(it);
        else
            ++it;
    }
}

wyn_error_action mem_filesystem::check(const std::string& step, const std::string& path,
                                       wyn_error_place place, unsigned allowed,
                                       wyn_error_handler& handler)
{
    // The hook is asked anew after each retry, so a hook that fails once and then succeeds lets
    // the step go on at the second pass. If the hook keeps failing and the handler keeps answering
    // retry, the loop does not end.
    for (;;) {
        const wyn_status status = fault ? fault(step, path) : status_success;
        if (status == status_success) return action_none;
        wyn_file_exception e(status, place, path, step.c_str(), 0);
        const wyn_error_action answer = handler.process_error(e, allowed);
        if (answer == action_abort) throw e;
        if (answer != action_retry) return answer;
    }
}

bool mem_filesystem::is_path_accepted(const std::string& path)
{
    return path.starts_with(root());
}

bool mem_filesystem::is_root_path(const std::string& path, bool, std::string& root_out)
{
    // An empty extension must be ruled out first, since every string ends with the empty one.
    // Paths already inside this file system are not wrapped a second time.
    if (root_extension.empty() || is_path_accepted(path) || !path.ends_with(root_extension))
        return false;
    root_out = root() + path;
    return true;
}

void mem_filesystem::read_directory(const std::string& path, wyn_file_list& out, wyn_call_type,
                                    wyn_error_handler& handler, wyn_shell_face*)
{
    if (check("read_dir", path, place_read_directory, action_abort | action_skip, handler) !=
        action_none)
        return;
    // Only the paths are collected under the lock. The entries are made after it is released,
    // because `create_file_by_path` locks through `lookup`; a child removed in between is offered
    // to the handler as missing.
    std::vector<std::string> children;
    {
        std::lock_guard lock(mutex_);
        const auto it = nodes_.find(path);
        if (it == nodes_.end() || !it->second.directory) {
            const wyn_file_exception e(status_error_invalid_path, place_read_directory, path,
                                       "open_directory", 0);
            if (handler.process_error(e, action_abort | action_retry | action_skip) ==
                action_abort)
                throw e;
            return;
        }
        // The map holds full paths without links between nodes, so direct children are found by
        // comparing the parent of each key. The folder itself is left out even should `parent_of`
        // give a root back as its own parent.
        for (const auto& [key, value] : nodes_)
            if (key != path && parent_of(key) == path) children.push_back(key);
    }
    // The root gets no parent entry, as nothing in this file system lies above it.
    // `shared_from_this` needs the file system to be owned by a `shared_ptr`.
    if (path != root())
        out.push_back(std::make_shared<wyn_file>(shared_from_this(), c_parent_directory_name, 0,
                                                 c_not_a_date_time,
                                                 file_flag_directory | file_flag_parent, 0));
    for (const auto& child : children)
        if (auto file = create_file_by_path(child, handler)) {
            file->name_offset = static_cast<std::int32_t>(path.size());
            out.push_back(file);
        }
}

void mem_filesystem::make_directory(const std::string& path, wyn_error_handler& handler)
{
    if (check("mkdir", path, place_make_directory, action_abort | action_skip, handler) !=
        action_none)
        return;
    node existing;
    if (lookup(path, existing)) {
        // An existing folder may be accepted (overwrite); a file never stands for one.
        const unsigned allowed = existing.directory
                                     ? action_abort | action_overwrite | action_overwrite_all
                                     : action_abort | action_skip;
        const wyn_file_exception e(status_error_path_is_exist, place_make_directory, path,
                                   "make_directory", 0);
        if (handler.process_error(e, allowed) == action_abort) throw e;
        // Whatever the answer short of abort, the existing node stays as it is, with its contents.
        return;
    }
    // Missing folders above are made too, so a missing parent is not an error here.
    add_dir(path);
}

void mem_filesystem::delete_file(const std::string& path, wyn_error_handler& handler)
{
    if (check("delete", path, place_delete, action_abort | action_skip, handler) != action_none)
        return;
    {
        std::lock_guard lock(mutex_);
        if (!nodes_.count(path)) {
            const wyn_file_exception e(status_error_invalid_path, place_delete, path,
                                       "delete_file", 0);
            if (handler.process_error(e, action_abort | action_skip) == action_abort) throw e;
            return;
        }
        // Only an empty folder can be deleted this way; one key below the path is enough to
        // refuse, and the handler is asked once, not for each child.
        for (const auto& [key, value] : nodes_)
            if (key.starts_with(path + "/")) {
                wyn_file_exception e(status_error_dir_not_empty, place_delete, path, "delete_file",
                                     0);
                if (handler.process_error(e, action_abort | action_skip) == action_abort) throw e;
                return;
            }
        nodes_.erase(path);
    }
    // Logged after the block has released the lock, since `record` takes it again.
    record("delete " + path);
}

void mem_filesystem::rename_file(const std::string& from, const std::string& to,
                                 wyn_error_handler& handler)
{
    if (check("rename", from, place_rename, action_abort | action_skip, handler) != action_none)
        return;
    if (exists(to)) {
        const wyn_file_exception e(status_error_path_is_exist, place_rename, from, "rename_file",
                                   0);
        const auto answer = handler.process_error(
            e, action_abort | action_skip | action_overwrite | action_overwrite_all);
        if (answer == action_abort) throw e;
        if (answer != action_overwrite) return;
        // Accepting the overwrite removes the old target with everything below it, so two folders
        // are not merged. It has to happen before the lock below, because `remove_tree` locks by
        // itself.
        remove_tree(to);
    }
    std::lock_guard lock(mutex_);
    // The renamed nodes wait here until the scan is over. Put straight back into the map, a key
    // such as "a/b" from renaming "a" to "a/b" would match again and be moved repeatedly.
    std::map<std::string, node> moved;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (it->first == from || it->first.starts_with(from + "/")) {
            moved[to + it->first.substr(from.size())] = it->second;
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [key, value] : moved) nodes_[key] = value;
    events_.push_back("rename " + from + " -> " + to);
}

std::shared_ptr<wyn_stream> mem_filesystem::create_stream(const std::string& path,
                                                          wyn_file_mode mode,
                                                          wyn_create_disposition disposition,
                                                          wyn_error_handler& handler)
{
    const bool writes = mode == mode_write || mode == mode_read_write;
    node existing;
    // Taken before the hook is asked; a reading stream gets this copy of the node.
    const bool found = lookup(path, existing);
    if (!writes || disposition == disposition_open_existing) {
        if (check("open_read", path, place_open_file, action_abort | action_skip | action_skip_all,
                  handler) != action_none)
            return nullptr;
        if (!found) {
            wyn_file_exception e(status_error_invalid_path, place_open_file, path, "open_file", 0);
            if (handler.process_error(e, action_abort | action_skip) == action_abort) throw e;
            return nullptr;
        }
        return std::make_shared<mem_stream>(*this, path, false, existing, handler);
    }
    if (check("open_write", path, place_open_file, action_abort | action_skip | action_skip_all,
              handler) != action_none)
        return nullptr;
    // Only `disposition_create_new` asks about an existing file; other dispositions that reach
    // this point replace it without a question.
    if (found && disposition == disposition_create_new) {
        wyn_file_exception e(status_error_path_is_exist, place_open_file, path, "open_file", 0);
        const auto answer = handler.process_error(e, action_abort | action_skip | action_skip_all |
                                                         action_overwrite | action_overwrite_all);
        if (answer == action_abort) throw e;
        if (answer != action_overwrite) return nullptr;
    }
    // Starts from an empty node, not from the old bytes, so the old file stays readable until the
    // commit. Mode 0644 and an unset time are stored unless the writer sets its own.
    return std::make_shared<mem_stream>(*this, path, true, node{}, handler);
}

std::shared_ptr<wyn_file> mem_filesystem::create_file_by_path(const std::string& path,
                                                              wyn_error_handler& handler)
{
    node value;
    if (!lookup(path, value)) {
        wyn_file_exception e(status_error_invalid_path, place_get_attributes, path, "create_file",
                             0);
        if (handler.process_error(e, action_abort | action_skip) == action_abort) throw e;
        return nullptr;
    }
    std::uint32_t flags = value.directory ? std::uint32_t{file_flag_directory} : 0u;
    if (path.size() > root().size() && path[path.rfind('/') + 1] == '.') flags |= file_flag_hidden;
    return std::make_shared<wyn_file>(shared_from_this(), path, value.data.size(), value.time,
                                      flags, value.mode);
}

std::shared_ptr<wyn_file_task> mem_filesystem::create_task(wyn_verb verb, const std::string& path,
                                                           const wyn_properties&,
                                                           std::shared_ptr<wyn_progress> progress,
                                                           wyn_error_handler& handler)
{
    const bool offered = (verb == verb_pack && offers_pack) ||
                         (verb == verb_extract && offers_extract) ||
                         (verb == verb_delete && offers_delete);
    // A verb that is switched off gives null without asking the handler, so the caller sees a
    // missing ability and not a failure.
    if (!offered) return nullptr;
    node existing;
    if (verb == verb_pack && lookup(path, existing) && !existing.directory) {
        // A new archive over an existing one (a folder inside is a place to copy into).
        wyn_file_exception e(status_error_path_is_exist, place_create, path, "new archive", 0);
        if (handler.process_error(e, action_abort | action_skip) == action_abort) throw e;
        return nullptr;
    }
    // The task refers to this file system and the handler without owning them, so both must
    // outlive it. `path` is not passed on: each entry brings its own target through `add`.
    return std::make_shared<mem_task>(*this, verb, std::move(progress), handler);
}

// `opened_` is made from `open_`, which therefore has to stay declared before it in the class. The
// future is shared so that several walkers can wait on it.
listing_gate::listing_gate(mem_filesystem& fs, std::string path)
    : opened_(open_.get_future().share())
{
    fs.fault = [this, opened = opened_, path = std::move(path)](const std::string& step,
                                                               const std::string& at) {
        if (step == "read_dir" && at == path) {
            // Set before the wait, so a test can poll `reached` and know that a walker has
            // arrived. The wait happens inside `check`, before `read_directory` locks the mutex,
            // so other threads can use the file system meanwhile.
            reached_ = true;
            opened.wait();
        }
        // Steps other than this listing succeed at once, and so does the listing itself after the
        // gate has opened.
        return status_success;
    };
}

listing_gate::~listing_gate()
{
    open();
}

void listing_gate::open()
{
    // A promise takes its value once and throws on a second try, and the destructor calls this
    // again after an explicit open. The flag is not atomic, so calls from different threads need
    // an order between them.
    if (is_open_) return;
    is_open_ = true;
    open_.set_value();
}

}  // namespace jup_test

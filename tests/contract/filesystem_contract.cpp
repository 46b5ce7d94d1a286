// The contract suite: every file system passes it through its own factory (see
// support/filesystem_contract.h). Failures are provoked by the file system's own rules (a
// missing file, an existing target), so the same rows run against every kind.
#include "support/filesystem_contract.h"

#include <algorithm>
#include <map>
#include <set>

#include "support/recording_handler.h"
#include "wyn_faces.h"
#include "wyn_notify.h"

namespace jup_test {

using namespace wyn;

namespace {

// The time put() gives the files it writes through a stream, fixed so that a listing can be
// compared with it.
const wyn_time c_stamp{std::chrono::seconds(1600000000)};

bool offers(const offered_question& q, wyn_error_action answer)
{
    // allowed holds the possible answers as bits; an answer is on offer when its bit is set.
    return (q.allowed & answer) != 0;
}

// Skip is among the answers; a file system that offers abort alone offers exactly that.
bool offers_skip(const offered_question& q, std::uint32_t filesystem_flags)
{
    // Compared for equality, not by bit: such a file system may not offer anything beside abort.
    if (filesystem_flags & filesystem_flag_abort_only) return q.allowed == action_abort;
    return offers(q, action_skip);
}

std::set<std::string> names_of(const std::map<std::string, std::shared_ptr<wyn_file>>& listing)
{
    std::set<std::string> names;
    for (const auto& [name, file] : listing) names.insert(name);
    return names;
}

}  // namespace

// Each test gets a subject of its own from the factory. fs is a plain pointer into it, so subject
// has to stay alive as long as fs is used.
void filesystem_contract::SetUp()
{
    subject = GetParam().make();
    fs = subject.fs.get();
    ASSERT_TRUE(fs);
}

// True when the data was committed or planted, false when no valid stream came back or the commit
// failed. Creating with create_new turns an existing target into a question for the handler
// instead of replacing it silently.
bool filesystem_contract::put(const std::string& path, const std::string& data,
                              wyn_error_handler& handler)
{
    // can() takes the flag of a limit and is true where the file system does not have that limit,
    // so this branch is for one that cannot write streams. Its planted files bypass the handler
    // and c_stamp.
    if (!can(filesystem_flag_no_stream_write)) {
        EXPECT_TRUE(subject.plant) << "no stream writes and nothing to plant files with";
        if (!subject.plant) return false;
        subject.plant(path, data);
        return true;
    }
    auto stream = fs->create_stream(path, mode_write, disposition_create_new, handler);
    if (!stream || !stream->is_valid()) return false;
    stream->write(data);
    stream->set_native_attributes(fs->convert_attributes(0), c_stamp);
    return stream->commit();
}

// Reads until an empty chunk marks the end. An invalid stream also gives an empty string, so an
// empty result alone does not prove that the file exists.
std::string filesystem_contract::get(const std::string& path)
{
    auto stream = fs->create_stream(path, mode_read, disposition_open_existing, throw_error_handler);
    std::string all;
    if (!stream || !stream->is_valid()) return all;
    for (std::string chunk;;) {
        stream->read(chunk, 0);
        if (chunk.empty()) return all;
        all += chunk;
    }
}

::testing::AssertionResult filesystem_contract::holds(const std::string& path,
                                                      const std::string& data)
{
    if (can(filesystem_flag_no_stream_read)) {
        const std::string got = get(path);
        if (got == data) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << path << " holds " << ::testing::PrintToString(got);
    }
    // Without stream reads the size stands in for the contents, so data that has to be told apart
    // needs different lengths: alpha has five bytes and beta four.
    const auto file = entry(path);
    if (!file) return ::testing::AssertionFailure() << path << " is missing";
    if (file->size != data.size())
        return ::testing::AssertionFailure() << path << " has " << file->size << " bytes";
    return ::testing::AssertionSuccess();
}

// Makes three entries, and two links where links are possible. A failed ASSERT returns from this
// helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void filesystem_contract::make_listed_entries(wyn_error_handler& handler)
{
    ASSERT_TRUE(put(at("file.txt"), "hello", handler));
    ASSERT_TRUE(put(at(".hidden"), "", handler));
    fs->make_directory(at("folder"), handler);
    settle();
    if (can(filesystem_flag_no_links)) {
        ASSERT_TRUE(subject.make_link);
        subject.make_link(at("link"), "file.txt");
        subject.make_link(at("folder-link"), "folder");
    }
}

// A file system whose listing is not live is told through the services that the folder is to be
// reloaded; without this, a look right after a change could show the old state.
void filesystem_contract::reload(const std::string& dir) const
{
    if (can(filesystem_flag_no_live_listing)) return;
    auto info = std::make_shared<notify::wyn_notify_info>();
    info->kind = notify::notify_reload;
    info->paths.push_back(dir);
    get_services()->notify_changed(info);
}

// Reloads the parent folder first, the part before the last slash, then looks the path up. A
// missing entry gives null instead of a failed test, which the tests use to check that something
// is gone.
std::shared_ptr<wyn_file> filesystem_contract::entry(const std::string& path)
{
    reload(path.substr(0, path.rfind('/')));
    return fs->create_file_by_path(path, silent_error_handler);
}

std::map<std::string, std::shared_ptr<wyn_file>> filesystem_contract::list(const std::string& dir)
{
    reload(dir);
    wyn_file_list files;
    fs->read_directory(dir, files, call_sync, throw_error_handler, nullptr);
    std::map<std::string, std::shared_ptr<wyn_file>> out;
    for (const auto& file : files) {
        // Keys start at name_offset, which counts the root without its slash: with a root of /r,
        // /r/file.txt has offset 2 and key /file.txt. An entry with a negative offset is keyed by
        // its whole path.
        const std::string key =
            file->name_offset < 0 ? file->path : file->path.substr(file->name_offset);
        // The map would swallow a second entry with the same key, so duplicates are caught before
        // the entry is stored.
        EXPECT_FALSE(out.count(key)) << "listed twice: " << key;
        out[key] = file;
    }
    return out;
}

// ------------------------------------------------------------------------------------------
// Listing

TEST_P(filesystem_contract, listing_gives_kinds_sizes_times_and_one_parent_entry)
{
    recording_handler handler;
    ASSERT_NO_FATAL_FAILURE(make_listed_entries(handler));
    EXPECT_TRUE(handler.questions.empty());

    struct row {
        std::string name;
        std::uint32_t flags;  // of directory, parent, hidden, link
        std::uint64_t size;
        bool needs_links;
    };
    // Other flags may differ between file systems, so comparisons use just these four.
    const std::uint32_t kind_bits =
        file_flag_directory | file_flag_parent | file_flag_hidden | file_flag_link;
    const std::vector<row> rows = {
        {"/file.txt", 0, 5, false},
        {"/.hidden", file_flag_hidden, 0, false},
        {"/folder", file_flag_directory, 0, false},
        {"/link", file_flag_link, 0, true},
        {"/folder-link", file_flag_link | file_flag_directory, 0, true},
    };
    // What a file system that cannot tell hidden names, or what a link points to, lists.
    const auto kind_of = [this](std::uint32_t flags) {
        if (!can(filesystem_flag_no_hidden)) flags &= ~file_flag_hidden;
        // A link whose target is unknown is listed as a directory as well, so /link is expected
        // with both bits there.
        if (!can(filesystem_flag_no_link_targets) && (flags & file_flag_link))
            flags |= file_flag_directory;
        return flags;
    };
    const auto listing = list(subject.root);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Where links cannot be made, the two names must be absent, not merely unchecked.
        if (r.needs_links && !can(filesystem_flag_no_links)) {
            EXPECT_FALSE(listing.count(r.name));
            continue;
        }
        ASSERT_TRUE(listing.count(r.name));
        const auto& file = listing.at(r.name);
        EXPECT_EQ(file->path, subject.root + r.name);
        EXPECT_EQ(file->name_offset, static_cast<std::int32_t>(subject.root.size()));
        EXPECT_EQ(file->flags & kind_bits, kind_of(r.flags));
        EXPECT_EQ(file->filesystem.get(), fs);
        // The sizes of folders and links depend on the file system, so plain files alone are held
        // to the row.
        if (!(r.flags & (file_flag_directory | file_flag_link))) EXPECT_EQ(file->size, r.size);
        // The time is c_stamp where attributes can be set; folders and links are left out, since
        // put() does not make them.
        if (!(r.flags & file_flag_link) && can(filesystem_flag_no_attributes) &&
            !(r.flags & file_flag_directory))
            EXPECT_EQ(file->modification_time, c_stamp);
        // The entry of one path agrees with the listing.
        const auto single = entry(file->path);
        ASSERT_TRUE(single);
        EXPECT_EQ(single->flags & kind_bits, kind_of(r.flags));
        EXPECT_EQ(single->size, file->size);
    }
    // Below the root one parent entry, never ".".
    ASSERT_TRUE(listing.count(".."));
    const auto& parent = listing.at("..");
    EXPECT_EQ(parent->flags & kind_bits, file_flag_directory | file_flag_parent);
    EXPECT_EQ(parent->size, 0u);
    EXPECT_TRUE(is_not_a_date_time(parent->modification_time));
    EXPECT_FALSE(listing.count("/."));
    EXPECT_FALSE(listing.count("."));
    // The five or three entries made above plus the parent.
    EXPECT_EQ(listing.size(), can(filesystem_flag_no_links) ? 6u : 4u);

    if (can(filesystem_flag_no_links) && can(filesystem_flag_no_link_targets)) {
        std::string target;
        // The target comes back as it was written, relative, not resolved to a full path.
        EXPECT_TRUE(fs->parse_link(at("link"), target, handler));
        EXPECT_EQ(target, "file.txt");
    }
    std::string target;
    // A path that is no link is an ordinary false, without a question to the handler.
    EXPECT_FALSE(fs->parse_link(at("file.txt"), target, handler));
    EXPECT_TRUE(handler.questions.empty());
}

TEST_P(filesystem_contract, a_light_listing_names_the_listed_entries_in_order_with_their_kinds)
{
    recording_handler handler;
    ASSERT_NO_FATAL_FAILURE(make_listed_entries(handler));
    reload(subject.root);
    wyn_file_list files;
    fs->read_directory(subject.root, files, call_sync, throw_error_handler, nullptr);
    std::vector<std::string> listed_names;
    std::map<std::string, std::uint32_t> flags_of;
    for (const auto& file : files) {
        // The light listing leaves out the way up, so it is dropped here before the two are
        // compared.
        if (file->flags & file_flag_parent) continue;
        const std::string name = file->path.substr(subject.root.size() + 1);
        listed_names.push_back(name);
        flags_of[name] = file->flags;
    }

    reload(subject.root);
    // The stale entry shows that list_names replaces what the vector held instead of adding to it.
    std::vector<wyn_listed_name> names{{"stale", name_kind_file, nullptr}};
    fs->list_names(subject.root, names, handler);
    EXPECT_TRUE(handler.questions.empty());
    std::vector<std::string> light_names;
    for (const auto& listed : names) {
        SCOPED_TRACE(listed.name);
        light_names.push_back(listed.name);
        // A name missing from the full listing would get flags 0 here; the comparison of both name
        // lists after the loop catches it.
        const std::uint32_t flags = flags_of[listed.name];
        // The link bit is tested first because a link to a folder carries the directory bit too,
        // yet counts as a link in a light listing.
        if (flags & file_flag_link)
            EXPECT_EQ(listed.kind, name_kind_link);
        else if (flags & file_flag_directory)
            EXPECT_EQ(listed.kind, name_kind_directory);
        else
            EXPECT_TRUE(listed.kind == name_kind_file || listed.kind == name_kind_special);
        // file is optional: list_names may give an entry along when it has one, and then it must
        // be the right one.
        if (listed.file) EXPECT_EQ(listed.file->path, at(listed.name));
    }
    EXPECT_EQ(light_names, listed_names);

    // Two ways into one directory are told apart from two directories.
    EXPECT_EQ(fs->entry_identity(at("folder")), fs->entry_identity(at("folder")));
    EXPECT_NE(fs->entry_identity(at("folder")), fs->entry_identity(subject.root));
    EXPECT_NE(fs->entry_identity(at("folder")), fs->entry_identity(at("file.txt")));
    // A search reads files, never folders.
    const auto file = entry(at("file.txt"));
    const auto folder = entry(at("folder"));
    ASSERT_TRUE(file && folder);
    EXPECT_TRUE(fs->has_contents(*file));
    EXPECT_FALSE(fs->has_contents(*folder));
    EXPECT_GE(fs->parallel_reads(subject.root), 1u);

    // A directory that cannot be read lists nothing once skipped.
    if (!can(filesystem_flag_no_offered_failures) || can(filesystem_flag_abort_only)) return;
    recording_handler skipping{action_skip};
    fs->list_names(at("missing"), names, skipping);
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(skipping.questions.size(), 1u);
    EXPECT_EQ(skipping.questions[0].place, place_read_directory);
    EXPECT_EQ(skipping.questions[0].path, at("missing"));
}

TEST_P(filesystem_contract, a_directory_that_cannot_be_read_is_offered_and_skip_lists_nothing)
{
    recording_handler handler{action_skip};
    // shown() counts what a file system reported by itself, so the tests compare it before and
    // after a call.
    const auto before = shown();
    wyn_file_list out;
    if (!can(filesystem_flag_no_offered_failures)) {
        // Shown by the file system itself, once; nothing listed but the way up.
        fs->read_directory(at("missing"), out, call_sync, handler, nullptr);
        settle();
        for (const auto& file : out) EXPECT_TRUE(file->flags & file_flag_parent) << file->path;
        EXPECT_TRUE(handler.questions.empty());
        EXPECT_EQ(shown(), before + 1);
        return;
    }
    if (can(filesystem_flag_abort_only)) {
        fs->read_directory(at("missing"), out, call_sync, handler, nullptr);
        EXPECT_TRUE(out.empty());
    } else {
        // Nothing to skip with: abort throws the offered failure.
        handler.answers = {action_abort};
        EXPECT_THROW(fs->read_directory(at("missing"), out, call_sync, handler, nullptr),
                     wyn_file_exception);
    }
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].place, place_read_directory);
    EXPECT_EQ(handler.questions[0].path, at("missing"));
    EXPECT_TRUE(offers_skip(handler.questions[0], fs->get_flags()));
}

// ------------------------------------------------------------------------------------------
// Make, rename, delete

TEST_P(filesystem_contract, make_directory_offers_what_exists_and_skip_changes_nothing)
{
    recording_handler handler;
    fs->make_directory(at("new"), handler);
    settle();
    EXPECT_TRUE(handler.questions.empty());
    ASSERT_TRUE(entry(at("new")));
    EXPECT_TRUE(entry(at("new"))->flags & file_flag_directory);
    ASSERT_TRUE(put(at("file"), "data", handler));

    struct row {
        const char* name;
        bool overwrite_offered;  // an existing directory may be accepted, a file never
    };
    for (const row& r : {row{"new", true}, row{"file", false}}) {
        SCOPED_TRACE(r.name);
        recording_handler skip{action_skip};
        const auto before = shown();
        list(subject.root);
        fs->make_directory(at(r.name), skip);
        settle();
        if (!can(filesystem_flag_no_offered_failures)) {
            EXPECT_TRUE(skip.questions.empty());
            EXPECT_EQ(shown(), before + 1);
            continue;
        }
        // A file system without this question accepts the existing folder quietly; the file row
        // still has to ask.
        if (r.overwrite_offered && !can(filesystem_flag_no_directory_exists_question)) {
            EXPECT_TRUE(skip.questions.empty());
            EXPECT_TRUE(entry(at(r.name))->flags & file_flag_directory);
            continue;
        }
        ASSERT_EQ(skip.questions.size(), 1u);
        EXPECT_EQ(skip.questions[0].place, place_make_directory);
        EXPECT_EQ(skip.questions[0].status, status_error_path_is_exist);
        // Overwrite must be missing for the file, as accepting it would mean replacing a file with
        // a folder.
        EXPECT_EQ(offers(skip.questions[0], action_overwrite), r.overwrite_offered);
    }
    // After both skips the file keeps its data and neither entry has changed its kind.
    EXPECT_TRUE(holds(at("file"), "data"));
    EXPECT_FALSE(entry(at("file"))->flags & file_flag_directory);
    EXPECT_TRUE(entry(at("new"))->flags & file_flag_directory);
}

TEST_P(filesystem_contract, rename_never_replaces_without_the_overwrite_answer)
{
    if (!can(filesystem_flag_no_rename)) GTEST_SKIP() << "no renames";
    recording_handler handler;
    ASSERT_TRUE(put(at("a"), "alpha", handler));
    ASSERT_TRUE(put(at("b"), "beta", handler));
    list(subject.root);

    fs->rename_file(at("a"), at("c"), handler);
    settle();
    EXPECT_TRUE(handler.questions.empty());
    EXPECT_FALSE(entry(at("a")));
    EXPECT_TRUE(holds(at("c"), "alpha"));

    // Overwrite may be offered only where the rename can carry it out.
    const bool replaces = can(filesystem_flag_no_rename_overwrite);
    recording_handler skip{action_skip};
    list(subject.root);
    fs->rename_file(at("c"), at("b"), skip);
    settle();
    ASSERT_EQ(skip.questions.size(), 1u);
    EXPECT_EQ(skip.questions[0].place, place_rename);
    EXPECT_EQ(skip.questions[0].status, status_error_path_is_exist);
    EXPECT_EQ(offers(skip.questions[0], action_overwrite), replaces);
    EXPECT_TRUE(offers(skip.questions[0], action_skip));
    EXPECT_TRUE(holds(at("c"), "alpha"));
    EXPECT_TRUE(holds(at("b"), "beta"));

    if (replaces) {
        recording_handler overwrite{action_overwrite};
        fs->rename_file(at("c"), at("b"), overwrite);
        settle();
        EXPECT_EQ(overwrite.questions.size(), 1u);
        EXPECT_FALSE(entry(at("c")));
        EXPECT_TRUE(holds(at("b"), "alpha"));
    }

    // Abort throws the offered failure.
    recording_handler abort_handler;
    ASSERT_TRUE(put(at("d"), "delta", handler));
    list(subject.root);
    // A handler with no answers set aborts, which is how the tests provoke the exception. b exists
    // here whether or not the overwrite above ran.
    EXPECT_THROW(fs->rename_file(at("d"), at("b"), abort_handler), wyn_file_exception);
    settle();
    EXPECT_TRUE(holds(at("d"), "delta"));
}

TEST_P(filesystem_contract, delete_removes_one_entry_and_offers_what_it_cannot)
{
    recording_handler handler;
    ASSERT_TRUE(put(at("file"), "x", handler));
    fs->make_directory(at("empty"), handler);
    fs->make_directory(at("full"), handler);
    settle();
    ASSERT_TRUE(put(at("full/inner"), "y", handler));

    // An empty folder goes like a file; the folder full is kept for the refusals below.
    for (const char* name : {"file", "empty"}) {
        list(subject.root);
        fs->delete_file(at(name), handler);
        settle();
        EXPECT_FALSE(entry(at(name))) << name;
    }
    EXPECT_TRUE(handler.questions.empty());

    struct row {
        const char* name;
        wyn_status status;
    };
    for (const row& r : {row{"full", status_error_dir_not_empty},
                         row{"missing", status_error_invalid_path}}) {
        SCOPED_TRACE(r.name);
        recording_handler skip{action_skip};
        const auto before = shown();
        list(subject.root);
        fs->delete_file(at(r.name), skip);
        settle();
        if (!can(filesystem_flag_no_offered_failures)) {
            // Offered when the file system finds nothing to delete, shown when the server
            // refuses: reported once either way.
            EXPECT_EQ(skip.questions.size() + shown() - before, 1u);
            for (const auto& q : skip.questions) EXPECT_TRUE(offers(q, action_skip));
            continue;
        }
        ASSERT_EQ(skip.questions.size(), 1u);
        EXPECT_EQ(skip.questions[0].place, place_delete);
        EXPECT_EQ(skip.questions[0].status, r.status);
        EXPECT_TRUE(offers_skip(skip.questions[0], fs->get_flags()));
    }
    // A refused delete must not have emptied the folder first.
    EXPECT_TRUE(holds(at("full/inner"), "y"));
    // A failure that is not offered cannot be answered with abort, so there is no exception to
    // expect.
    if (!can(filesystem_flag_no_offered_failures)) return;
    recording_handler abort_handler;
    EXPECT_THROW(fs->delete_file(at("full"), abort_handler), wyn_file_exception);
}

// ------------------------------------------------------------------------------------------
// Streams

TEST_P(filesystem_contract, streams_round_trip_every_byte_and_seek)
{
    if (!can(filesystem_flag_no_stream_write)) GTEST_SKIP() << "writes only through tasks";
    // The 256 byte values include zero, newline and bytes that are not valid text, which a
    // transfer treating data as text would change. large repeats them 1172 times, to 300032 bytes,
    // the first multiple of 256 that reaches 300000.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    std::string large;
    while (large.size() < 300000) large += bytes;
    recording_handler handler;
    for (const auto& [name, data] : std::vector<std::pair<std::string, std::string>>{
             {"empty", ""}, {"bytes", bytes}, {"large", large}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(put(at(name), data, handler));
        EXPECT_EQ(get(at(name)), data);
        EXPECT_EQ(entry(at(name))->size, data.size());
    }
    EXPECT_TRUE(handler.questions.empty());

    auto stream = fs->create_stream(at("bytes"), mode_read, disposition_open_existing, handler);
    ASSERT_TRUE(stream && stream->is_valid());
    std::string chunk;
    struct row {
        std::int64_t offset;
        wyn_seek_direction direction;
        std::int64_t position;
    };
    // Each row reads 4 bytes after its seek.
    for (const row& r : {row{10, seek_begin, 10}, row{5, seek_current, 19}, row{-6, seek_end, 250},
                         row{0, seek_begin, 0}}) {
        // Positions follow from the row before: reading 4 bytes at 10 ends at 14, so 5 from there
        // is 19; 6 before the end of 256 is 250. The last row goes back to the start after a read
        // near the end.
        stream->seek(r.offset, r.direction);
        EXPECT_EQ(stream->tell(), r.position);
        stream->read(chunk, 4);
        EXPECT_EQ(chunk, bytes.substr(static_cast<std::size_t>(r.position), 4));
        EXPECT_EQ(stream->tell(), r.position + 4);
    }
    EXPECT_TRUE(handler.questions.empty());
}

TEST_P(filesystem_contract, an_uncommitted_stream_leaves_nothing)
{
    if (!can(filesystem_flag_no_stream_write)) GTEST_SKIP() << "writes only through tasks";
    recording_handler handler;
    ASSERT_TRUE(put(at("old"), "old contents", handler));
    // Names in the root and outside it are taken, since a temporary file of an unfinished write
    // could be left in either.
    const auto before = names_of(list(subject.root));
    const auto outside = names_of(list(subject.outside));
    {
        auto fresh = fs->create_stream(at("fresh"), mode_write, disposition_create_new, handler);
        ASSERT_TRUE(fresh && fresh->is_valid());
        fresh->write("never committed");
        // create_always may replace an existing target without a question, which is why old is
        // opened this way.
        auto replacing =
            fs->create_stream(at("old"), mode_write, disposition_create_always, handler);
        ASSERT_TRUE(replacing && replacing->is_valid());
        replacing->write("new contents");
    }
    EXPECT_TRUE(handler.questions.empty());
    // Both streams were destroyed at the end of the block without a commit, so neither the new
    // file nor the replacement may show.
    EXPECT_EQ(names_of(list(subject.root)), before);
    EXPECT_EQ(names_of(list(subject.outside)), outside);
    EXPECT_EQ(get(at("old")), "old contents");
}

TEST_P(filesystem_contract, an_existing_target_is_offered_with_overwrite)
{
    if (!can(filesystem_flag_no_stream_write)) GTEST_SKIP() << "writes only through tasks";
    recording_handler handler;
    ASSERT_TRUE(put(at("target"), "old", handler));

    recording_handler skip{action_skip};
    // create_new meets the existing target, skip yields no valid stream, and put() returns false.
    EXPECT_FALSE(put(at("target"), "new", skip));
    ASSERT_EQ(skip.questions.size(), 1u);
    EXPECT_EQ(skip.questions[0].place, place_open_file);
    EXPECT_EQ(skip.questions[0].status, status_error_path_is_exist);
    EXPECT_TRUE(offers(skip.questions[0], action_overwrite));
    EXPECT_EQ(get(at("target")), "old");

    recording_handler overwrite{action_overwrite};
    EXPECT_TRUE(put(at("target"), "new", overwrite));
    EXPECT_EQ(overwrite.questions.size(), 1u);
    EXPECT_EQ(get(at("target")), "new");
}

TEST_P(filesystem_contract, opening_a_missing_file_is_offered_and_abort_throws)
{
    if (!can(filesystem_flag_no_stream_read)) GTEST_SKIP() << "reads only through tasks";
    recording_handler skip{action_skip};
    auto stream = fs->create_stream(at("missing"), mode_read, disposition_open_existing, skip);
    EXPECT_TRUE(!stream || !stream->is_valid());
    ASSERT_EQ(skip.questions.size(), 1u);
    // A file system may know only the path inside its volume when it opens a file: for
    // /vol/dir/missing the question then names /dir/missing, under another place.
    if (can(filesystem_flag_no_full_path_on_open)) {
        EXPECT_EQ(skip.questions[0].place, place_open_file);
        EXPECT_EQ(skip.questions[0].path, at("missing"));
    } else {
        // The full path ends with the one inside the volume.
        EXPECT_EQ(skip.questions[0].place, place_create);
        const std::string full = at("missing");
        const std::string& inside = skip.questions[0].path;
        // Strictly shorter, which also keeps the subtraction below from wrapping around.
        ASSERT_LT(inside.size(), full.size());
        EXPECT_EQ(full.substr(full.size() - inside.size()), inside);
        EXPECT_EQ(inside.front(), '/');
    }
    EXPECT_TRUE(offers_skip(skip.questions[0], fs->get_flags()));

    recording_handler abort_handler;
    EXPECT_THROW(fs->create_stream(at("missing"), mode_read, disposition_open_existing,
                                   abort_handler),
                 wyn_file_exception);
}

TEST_P(filesystem_contract, a_skipped_write_leaves_no_partial_target)
{
    if (!subject.fail_writes) GTEST_SKIP() << "cannot be made to fail";
    recording_handler handler;
    ASSERT_TRUE(put(at("kept"), "old", handler));
    const auto before = names_of(list(subject.root));
    for (const char* name : {"fresh", "kept"}) {
        SCOPED_TRACE(name);
        // From here writes to this path fail, while opening it still works.
        subject.fail_writes(at(name));
        // For kept, overwrite answers the question about the existing target and skip the failing
        // write; anything asked after that gets skip.
        recording_handler skip{action_overwrite, action_skip};
        skip.otherwise = action_skip;
        auto stream = fs->create_stream(at(name), mode_write, disposition_create_new, skip);
        ASSERT_TRUE(stream && stream->is_valid());
        // Skip does not let the write pass quietly: the exception tells the writer to stop, and
        // commit() must then refuse, or a partial file would take the target's place.
        EXPECT_THROW(stream->write("new"), wyn_stream_failure);
        EXPECT_FALSE(stream->commit());
        ASSERT_FALSE(skip.questions.empty());
        EXPECT_EQ(skip.questions.back().place, place_write);
        EXPECT_TRUE(offers(skip.questions.back(), action_skip));
    }
    EXPECT_EQ(names_of(list(subject.root)), before);
    EXPECT_EQ(get(at("kept")), "old");
}

// ------------------------------------------------------------------------------------------
// Hostile names: each one round-trips byte-exact or is refused with a report; none is run,
// none lands outside the folder.

TEST_P(filesystem_contract, hostile_names_round_trip_or_are_refused)
{
    if (!can(filesystem_flag_no_stream_write)) GTEST_SKIP() << "writes only through tasks";
    std::string multibyte;
    while (multibyte.size() + 3 <= 255) multibyte += "\xe2\x82\xac";  // the euro sign
    // Control characters, blanks, a leading dash, shell syntax, dots, a backslash, a colon and
    // bytes that are not valid UTF-8. Two names have exactly 255 bytes, the usual limit for one
    // name: 255 letters, and 85 euro signs of 3 bytes, where a limit counted in characters would
    // differ.
    const std::vector<std::string> names = {
        "new\nline", "carriage\rreturn", "tab\tname", "-leading-dash", "   ",
        std::string(255, 'a'), multibyte, "not utf-8 \xff\xfe\xc3", "$(touch x)",
        "; rm -rf ~", "...", ".. ", "back\\slash", "co:lon", "`touch x`", "*?[a]"};
    // The folder outside is compared after the loop, because names with dots could lead a careless
    // path join up and out.
    const auto outside = names_of(list(subject.outside));
    for (const auto& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        recording_handler handler;
        // Refusals are skipped, so they end as a false from put() and not as an exception.
        handler.otherwise = action_skip;
        const auto before = names_of(list(subject.root));
        // The name is also the contents, which shows that the file read back is the one written
        // under that name.
        if (!put(at(name), name, handler)) {
            EXPECT_FALSE(handler.questions.empty()) << "refused without a report";
            EXPECT_EQ(names_of(list(subject.root)), before);
            continue;
        }
        EXPECT_TRUE(handler.questions.empty());
        auto after = names_of(list(subject.root));
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_TRUE(after.count("/" + name));
        EXPECT_EQ(get(at(name)), name);
        const auto single = entry(at(name));
        ASSERT_TRUE(single);
        EXPECT_EQ(single->path, at(name));

        // Renamed away and back, so the name is used both as the source and as the target of a
        // rename.
        if (can(filesystem_flag_no_rename)) {
            fs->rename_file(at(name), at("renamed"), handler);
            settle();
            EXPECT_EQ(get(at("renamed")), name);
            list(subject.root);
            fs->rename_file(at("renamed"), at(name), handler);
            settle();
            EXPECT_EQ(get(at(name)), name);
        }
        list(subject.root);
        fs->delete_file(at(name), handler);
        settle();
        EXPECT_TRUE(handler.questions.empty());
        EXPECT_EQ(names_of(list(subject.root)), before);
        // Folders made under the name stay inside too.
        const auto shown_before = shown();
        fs->make_directory(at(name), handler);
        settle();
        // A name accepted for a file may still be refused for a folder, by a question or a shown
        // message; the steps inside it run only when it was made.
        if (handler.questions.empty() && shown() == shown_before) {
            ASSERT_TRUE(put(at(name) + "/inner", "x", handler));
            EXPECT_EQ(get(at(name) + "/inner"), "x");
            list(at(name));
            // The inner file goes first, since a folder with contents is not deleted.
            fs->delete_file(at(name) + "/inner", handler);
            settle();
            list(subject.root);
            fs->delete_file(at(name), handler);
            settle();
        }
        EXPECT_EQ(names_of(list(subject.root)), before);
    }
    EXPECT_EQ(names_of(list(subject.outside)), outside);
    // Two of the names hold the command touch x; a file x in the root would mean that a shell ran
    // one.
    EXPECT_FALSE(entry(at("x")));
}

}  // namespace jup_test

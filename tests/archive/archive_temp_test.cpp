// The archive file system's private temporary store.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/posix/wyn_run_marks.h"
#include "packers/jup7z/wyn_7zip_temp.h"
#include "support/archive_fixture.h"

namespace {

using wyn::zip::wyn_7zip_temp;

// Exercises a store that keeps the first mebibyte of an entry in memory and the rest in a numbered
// file of a private folder. Entries are written through write_entry under archive-like paths and
// read back through streams of their own. Sizes are chosen around c_mib, 1048576 bytes, to stay in
// memory or to force a file. Tests that need a certain temporary folder set TMPDIR just while the
// store is made, because the variable belongs to the whole process.
constexpr std::size_t c_mib = 1 << 20;

// Notes status and place of each error and answers with abort, so the failing call ends in an
// exception that the test can catch.
struct counting_handler : wyn::wyn_error_handler {
    wyn::wyn_error_action process_error(const wyn::wyn_file_exception& e, unsigned) override
    {
        statuses.push_back(e.get_status());
        places.push_back(e.get_place());
        return wyn::action_abort;
    }
    std::vector<wyn::wyn_status> statuses;
    std::vector<wyn::wyn_error_place> places;
};

// Returns the stream still open, so a caller can rewind and read it or drop it to release the
// entry.
std::shared_ptr<wyn::wyn_stream> write_entry(wyn_7zip_temp& temp, const std::string& path,
                                             const std::string& data)
{
    auto stream = temp.create_stream(path, wyn::mode_write, wyn::disposition_create_new,
                                     wyn::throw_error_handler);
    // Writes in pieces of 65536 bytes; substr shortens the last one. For c_mib + 5000 bytes that
    // is 16 full pieces and one of 5000.
    for (std::size_t at = 0; at < data.size(); at += 65536) stream->write(data.substr(at, 65536));
    return stream;
}

TEST(archive_temp, one_private_folder_per_store)
{
    jup_test::temp_dir tmp;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    auto first = std::make_shared<wyn_7zip_temp>(nullptr);
    auto second = std::make_shared<wyn_7zip_temp>(nullptr);
    ::unsetenv("TMPDIR");
    EXPECT_NE(first->get_temp_dir(), second->get_temp_dir());
    for (const auto& store : {first, second}) {
        struct stat status {};
        ASSERT_EQ(::lstat(store->get_temp_dir().c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        // Only the owner may enter or list the folder.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_TRUE(store->get_temp_dir().starts_with(tmp.path() + "/"));
    }
    // Names restart in each store; neither touches the other's files.
    const std::string a = first->create_temp_path("");
    // An empty extension becomes "tmp", while a given one such as "txt" is used as it is.
    const std::string b = second->create_temp_path("txt");
    EXPECT_EQ(a, first->get_temp_dir() + "/jupt001.tmp");
    EXPECT_EQ(b, second->get_temp_dir() + "/jupt001.txt");
    jup_test::write_file(a, "mine");
    // Copied out first, since the store can no longer be asked once it has been released.
    const std::string first_dir = first->get_temp_dir();
    // Ending the second store may remove its own folder but not the first one's file.
    second.reset();
    EXPECT_EQ(jup_test::read_file(a), "mine");
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(first_dir));
}

// A store marks its folder as its run's; the folders of runs that were killed go when the next
// store is made, those of live runs and unmarked ones stay.
TEST(archive_temp, folders_of_ended_runs_go_when_a_store_is_made)
{
    jup_test::temp_dir tmp;
    const std::string mark = wyn::posix::run_mark();
    // Builds a mark like this run's but with the number of a child that has already exited and
    // been waited for, so it names no running process.
    const std::string ended = mark.substr(0, 8) + "-" + [] {
        const pid_t child = ::fork();
        // Leaves the child at once, without running the exit handlers and buffered output it
        // shares with the test program.
        if (child == 0) ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return std::to_string(child);
    }() + "-12345";
    struct folder {
        const char* name;
        std::string marker;  // empty: no marker
        bool removed;
    };
    // Going takes both things: the temp_jup- name and the mark of an ended run. The last folder
    // has such a mark but another name, so it stays.
    const folder folders[] = {
        {"temp_jup-ended1", ended, true},
        {"temp_jup-mine01", mark, false},
        {"temp_jup-unmark", "", false},
        {"other-ended", ended, false},
    };
    for (const auto& f : folders) {
        ::mkdir((tmp / f.name).c_str(), 0700);
        jup_test::write_file(tmp / (std::string(f.name) + "/jupt001.tmp"), "data");
        if (!f.marker.empty()) jup_test::write_file(tmp / (std::string(f.name) + "/.jup-run"), f.marker + "\n");
    }
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    // Making the store is what triggers the sweep; no further call is needed.
    auto store = std::make_shared<wyn_7zip_temp>(nullptr);
    ::unsetenv("TMPDIR");
    for (const auto& f : folders) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(!std::filesystem::exists(tmp / f.name), f.removed);
    }
    // The new folder carries this run's mark, so a later sweep can tell whom it belongs to.
    EXPECT_EQ(jup_test::read_file(store->get_temp_dir() + "/.jup-run"), mark + "\n");
}

TEST(archive_temp, without_tmpdir_nothing_lands_in_the_current_folder)
{
    jup_test::temp_dir cwd;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because the pointer from getenv may not be used after unsetenv.
    const std::string saved_value = saved ? saved : "";
    ::unsetenv("TMPDIR");
    {
        wyn_7zip_temp temp(nullptr);
        EXPECT_TRUE(temp.get_temp_dir().starts_with("/tmp/")) << temp.get_temp_dir();
        // Two mebibytes do not fit into the memory part, so a file must be made somewhere while
        // the current folder is watched.
        write_entry(temp, "zip://x/a", jup_test::random_bytes(2 * c_mib, 1));
        // Checked while the store still lives, as its end would clear away its files.
        EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
    }
    if (saved) ::setenv("TMPDIR", saved_value.c_str(), 1);
    // The old folder is restored before cwd goes out of scope and its directory is removed.
    std::filesystem::current_path(old);
}

TEST(archive_temp, readers_of_one_entry_keep_their_own_positions)
{
    wyn_7zip_temp temp(nullptr);
    // Three mebibytes and 123 bytes give 3145851 in all, so both readers cross from memory into
    // the file.
    const std::string data = jup_test::random_bytes(3 * c_mib + 123, 5);
    write_entry(temp, "zip://x/big", data);
    auto viewer = temp.create_stream("zip://x/big", wyn::mode_read,
                                     wyn::disposition_open_existing, wyn::throw_error_handler);
    std::string viewed, part;
    viewer->read(part, 1000);
    viewed += part;
    auto copy = temp.create_stream("zip://x/big", wyn::mode_read, wyn::disposition_open_existing,
                                   wyn::throw_error_handler);
    std::string copied;
    // The copy reads large pieces and the viewer small ones in turn, so a shared position would
    // mix up both results. An empty part marks the end, and part is reused, so it is appended
    // before the next read.
    for (;;) {
        copy->read(part, 65536);
        if (part.empty()) break;
        copied += part;
        viewer->read(part, 4096);
        viewed += part;
    }
    viewed += jup_test::read_stream(viewer);
    EXPECT_EQ(copied, data);
    EXPECT_EQ(viewed, data);
    // A read at the end of the memory block stops there; the next one goes on from the file.
    viewer->seek(c_mib - 10, wyn::seek_begin);
    // Ten bytes before the boundary a request for 65536 yields just 10, so callers must not take a
    // short read for the end.
    viewer->read(part, 65536);
    EXPECT_EQ(part, data.substr(c_mib - 10, 10));
    viewer->read(part, 100);
    EXPECT_EQ(part, data.substr(c_mib, 100));
    viewer->seek(-10, wyn::seek_end);
    // Ten bytes before the end of 3145851 is position 3145841.
    EXPECT_EQ(viewer->tell(), static_cast<std::int64_t>(data.size() - 10));
}

TEST(archive_temp, a_planted_link_is_not_followed)
{
    jup_test::temp_dir victim;
    jup_test::write_file(victim / "file", "untouched");
    wyn_7zip_temp temp(nullptr);
    // The first two file names the store would use are both taken by links, so trying the next
    // number does not avoid them either.
    ASSERT_EQ(::symlink((victim / "file").c_str(), (temp.get_temp_dir() + "/jupt001.tmp").c_str()),
              0);
    ASSERT_EQ(::symlink((victim / "file").c_str(), (temp.get_temp_dir() + "/jupt002.tmp").c_str()),
              0);
    // The 5000 bytes beyond the memory part make the store create a file.
    const std::string data = jup_test::random_bytes(c_mib + 5000, 9);
    auto stream = write_entry(temp, "zip://x/e", data);
    stream->seek(0, wyn::seek_begin);
    EXPECT_EQ(jup_test::read_stream(stream), data);
    EXPECT_EQ(jup_test::read_file(victim / "file"), "untouched");
}

TEST(archive_temp, a_spill_file_that_fails_reports_1017)
{
    wyn_7zip_temp temp(nullptr);
    // The spill file's name is taken by a folder that cannot be removed.
    std::filesystem::create_directories(temp.get_temp_dir() + "/jupt001.tmp/inside");
    counting_handler handler;
    auto stream = temp.create_stream("zip://x/e", wyn::mode_write, wyn::disposition_create_new,
                                     handler);
    // One byte less than the memory part, so this write needs no file; the next two bytes go one
    // past the limit.
    stream->write(std::string(c_mib - 1, 'a'));
    try {
        stream->write("bc");
        FAIL() << "the lost data was not reported";
    } catch (const wyn::wyn_file_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_error_write_data_fault);
        EXPECT_EQ(e.get_place(), wyn::place_write);
    }
    // The handler is asked once, and its abort turns into the exception caught above.
    ASSERT_EQ(handler.statuses.size(), 1u);
    EXPECT_EQ(handler.statuses[0], wyn::status_error_write_data_fault);
}

TEST(archive_temp, idle_drops_buffers_nobody_reads)
{
    wyn_7zip_temp temp(nullptr);
    auto writer = write_entry(temp, "zip://x/a", "abc");
    writer.reset();
    auto reader = temp.create_stream("zip://x/a", wyn::mode_read, wyn::disposition_open_existing,
                                     wyn::throw_error_handler);
    // The open reader keeps the entry through this sweep; once it is released, the next sweep
    // drops it.
    temp.on_idle();
    EXPECT_TRUE(temp.check_path_exist("zip://x/a"));
    reader.reset();
    temp.on_idle();
    EXPECT_FALSE(temp.check_path_exist("zip://x/a"));
    counting_handler handler;
    // Opening an existing entry does not create a dropped one; it fails as an invalid path.
    EXPECT_THROW(temp.create_stream("zip://x/a", wyn::mode_read, wyn::disposition_open_existing,
                                    handler),
                 wyn::wyn_file_exception);
    EXPECT_EQ(handler.statuses, std::vector<wyn::wyn_status>{wyn::status_error_invalid_path});
}

}  // namespace

// Local streams: reading, writing, positions, attributes, and the safety of overwriting.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/posix/wyn_posix_stream.h"
#include "core/posix/wyn_run_marks.h"
#include "posix/posix_test_support.h"
#include "support/mem_filesystem.h"
#include "support/test_support.h"

namespace {

using namespace wyn;
using jup_test::recording_handler;
using posix::wyn_posix_stream;

using jup_test::open_stream;

// The names in a folder other than "." and "..".
std::vector<std::string> names_in(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    // A folder that cannot be opened skips the loop and gives an empty list, just as an empty
    // folder does. The name is copied at once because the next readdir may reuse the entry.
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (dir) ::closedir(dir);
    // readdir promises no order; sorting lets the tests compare with a written-out list.
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a directory of its own, so a listing of it shows exactly what the test and its
// streams left, staged files included.
class streams : public ::testing::Test {
protected:
    jup_test::temp_dir dir;
};

TEST_F(streams, read_sizes_and_end_of_file)
{
    // The reads below use up the length exactly: 65536 + 65536 + 100 + 65536 + 7 = 196715 bytes.
    jup_test::write_file(dir / "big", std::string(3 * 65536 + 100 + 7, 'a'));
    auto stream =
        open_stream(dir / "big", mode_read, disposition_open_existing, throw_error_handler);
    ASSERT_TRUE(stream->is_valid());
    std::string chunk;
    // A maximum of 0 asks for a full chunk, and 65536 is also the ceiling: a request for 100000 is
    // cut down to it.
    const struct {
        unsigned max;
        std::size_t expected;
    } cases[] = {{0, 65536}, {100000, 65536}, {100, 100}, {65536, 65536}};
    for (const auto& c : cases) {
        stream->read(chunk, c.max);
        EXPECT_EQ(chunk.size(), c.expected) << c.max;
    }
    stream->read(chunk, 0);
    EXPECT_EQ(chunk.size(), 7u);
    // The end of the file is an empty chunk, without a question or an exception. Reading loops
    // stop on it, so a failure must not look the same.
    stream->read(chunk, 0);
    EXPECT_TRUE(chunk.empty());

    // With a length of exactly one chunk, the full first read does not tell that the end is
    // reached; only the empty second one does.
    jup_test::write_file(dir / "exact", std::string(65536, 'c'));
    auto exact =
        open_stream(dir / "exact", mode_read, disposition_open_existing, throw_error_handler);
    exact->read(chunk, 0);
    EXPECT_EQ(chunk, std::string(65536, 'c'));
    exact->read(chunk, 0);
    EXPECT_TRUE(chunk.empty());
}

// A file its folder's listing called plain is opened once, without a second look: it is
// read to the length it had when opened, and what is not a plain file now (a link, a pipe)
// is not opened, without blocking and without a question.
TEST_F(streams, a_listed_plain_file_is_read_to_its_length_at_the_open)
{
    const auto read_all = [](wyn_stream& stream) {
        std::string all, chunk;
        for (stream.read(chunk, 0); !chunk.empty(); stream.read(chunk, 0)) all += chunk;
        return all;
    };
    // 2 * 65536 + 5 + 3 = 131080 bytes, so the last of three chunks is a short one, and the text
    // appended later would show right behind "end".
    const std::string text = std::string(2 * 65536 + 5, 'b') + "end";
    jup_test::write_file(dir / "plain", text);
    recording_handler handler;
    wyn_posix_stream plain(dir / "plain", wyn_posix_stream::listed_plain_file{}, handler);
    ASSERT_TRUE(plain.is_valid());
    {
        // Bytes added after the open are not read.
        std::ofstream(dir / "plain", std::ios::app) << "later";
    }
    // The temporary ofstream was destroyed at the end of its statement, so "later" is already in
    // the file. Only the length taken at the open keeps it out of the result.
    const std::string all = read_all(plain);
    EXPECT_EQ(all.size(), text.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 131080
    // characters; the sizes were compared first and give a readable hint.
    EXPECT_TRUE(all == text);

    // The kernel's own files say they are empty and still hold text.
    wyn_posix_stream kernel_file("/proc/self/status", wyn_posix_stream::listed_plain_file{},
                                 handler);
    // procfs reports a size of 0 for this file. A stream that took that as its length would stop
    // before the first byte.
    ASSERT_TRUE(kernel_file.is_valid());
    EXPECT_NE(read_all(kernel_file).find("Name:"), std::string::npos);

    ASSERT_EQ(::symlink((dir / "plain").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The link leads to a readable plain file, so following it would succeed. The pipe has no
    // writer, so a blocking open for reading would hang the test.
    for (const char* name : {"link", "pipe"}) {
        wyn_posix_stream other(dir / name, wyn_posix_stream::listed_plain_file{}, handler);
        EXPECT_FALSE(other.is_valid()) << name;
    }
    EXPECT_TRUE(handler.questions.empty());
}

TEST_F(streams, positions_and_cutting_in_place)
{
    jup_test::write_file(dir / "f", std::string(100, 'x'));
    auto stream =
        open_stream(dir / "f", mode_write, disposition_open_existing, throw_error_handler);
    // Opening an existing file for writing works on the file itself, without a staged copy, so
    // each change takes effect before any commit.
    EXPECT_FALSE(stream->is_staged());
    stream->write("0123456789");
    EXPECT_EQ(stream->tell(), 10);
    // Cuts the file at the current position, from 100 bytes to 10. Without it 90 of the old
    // characters would stay behind the new text.
    stream->set_eof();
    stream->seek(2, seek_begin);
    std::string chunk;
    stream->read(chunk, 3);
    EXPECT_EQ(chunk, "234");
    // One before the end is 9 only if the cut took effect. Two back from there gives the 7 checked
    // below.
    stream->seek(-1, seek_end);
    EXPECT_EQ(stream->tell(), 9);
    stream->seek(-2, seek_current);
    EXPECT_EQ(stream->tell(), 7);
    // Commit also reports success for a stream that is not staged, so callers need not distinguish
    // the two kinds.
    EXPECT_TRUE(stream->commit());
    stream.reset();
    EXPECT_EQ(jup_test::read_file(dir / "f"), "0123456789");

    recording_handler skip{action_skip};
    auto again = open_stream(dir / "f", mode_read, disposition_open_existing, skip);
    // A negative absolute position cannot be reached by trying again, so retry is not offered.
    // Skipping leaves the position where it was, at 0.
    again->seek(-100, seek_begin);
    ASSERT_EQ(skip.questions.size(), 1u);
    EXPECT_EQ(skip.questions[0].place, place_seek);
    EXPECT_EQ(skip.questions[0].allowed, unsigned(action_abort | action_skip));
    EXPECT_EQ(again->tell(), 0);
}

TEST_F(streams, opening_failures_are_offered)
{
    recording_handler skip{action_skip};
    auto missing = open_stream(dir / "missing", mode_read, disposition_open_existing, skip);
    // A skipped open still returns a stream object. Callers have to look at is_valid, not at the
    // pointer, before they use it.
    EXPECT_FALSE(missing->is_valid());
    ASSERT_EQ(skip.questions.size(), 1u);
    EXPECT_EQ(skip.questions[0].status, status_error_invalid_path);
    EXPECT_EQ(skip.questions[0].place, place_open_file);
    EXPECT_EQ(skip.questions[0].allowed,
              unsigned(action_abort | action_retry | action_skip | action_skip_all));

    jup_test::write_file(dir / "old", "old");
    recording_handler refuse{action_skip};
    // An occupied name offers overwrite and no retry, the reverse of the missing file above.
    auto refused = open_stream(dir / "old", mode_write, disposition_create_new, refuse);
    EXPECT_FALSE(refused->is_valid());
    ASSERT_EQ(refuse.questions.size(), 1u);
    EXPECT_EQ(refuse.questions[0].status, status_error_path_is_exist);
    EXPECT_EQ(refuse.questions[0].allowed, unsigned(action_abort | action_skip | action_skip_all |
                                                    action_overwrite | action_overwrite_all));
    // The refused open leaves no staged file beside the old one.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"old"});

    recording_handler abort;
    // Creating a file does not create its folder. The handler has no answer scripted, so the
    // failure ends in the exception.
    EXPECT_THROW(open_stream(dir / "no/folder", mode_write, disposition_create_always, abort),
                 posix::wyn_posix_file_exception);
}

TEST_F(streams, new_file_appears_only_on_commit)
{
    jup_test::write_file(dir / "old", "old contents");
    recording_handler overwrite{action_overwrite};
    // The question about the existing file comes at the open, before any data is written, and
    // overwrite there does not yet touch the old file.
    auto stream = open_stream(dir / "old", mode_write, disposition_create_new, overwrite);
    ASSERT_TRUE(stream->is_valid());
    EXPECT_EQ(overwrite.questions.size(), 1u);
    ASSERT_TRUE(stream->is_staged());
    stream->write("new");
    EXPECT_EQ(jup_test::read_file(dir / "old"), "old contents");
    EXPECT_TRUE(stream->commit());
    // Commit ends the stream: it is no longer valid, so nothing can be written to the file after
    // it has appeared under its name.
    EXPECT_FALSE(stream->is_valid());
    EXPECT_EQ(jup_test::read_file(dir / "old"), "new");
    // A single entry means that the staged file has taken the target's name, with no second file
    // left over.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"old"});
}

TEST_F(streams, abandoned_or_failed_write_leaves_the_old_target)
{
    jup_test::write_file(dir / "target", "precious");
    {
        // The stream is destroyed at the end of this block without a commit. That alone has to
        // discard the partial data and remove the staged file.
        auto stream =
            open_stream(dir / "target", mode_write, disposition_create_always, throw_error_handler);
        stream->write("partial");
    }
    EXPECT_EQ(jup_test::read_file(dir / "target"), "precious");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});

    // A write that fails (file size limit) and is skipped: reported, never committed.
    const auto result = jup_test::run_in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit holds for the whole process, which is why this runs in a child. With SIGXFSZ
        // ignored, a write past the limit fails with an error where the signal would have ended
        // the process.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        recording_handler skip{action_skip};
        auto stream = open_stream(dir / "target", mode_write, disposition_create_always, skip);
        try {
            // 10000 bytes do not fit under the limit of 4096, so the staged file may hold a first
            // part when the failure comes. Returning normally from here would pass that part off
            // as whole.
            stream->write(std::string(10000, 'z'));
            return 1;
        } catch (const wyn_stream_failure& e) {
            if (e.get_place() != place_write || skip.questions.size() != 1 ||
                skip.questions[0].allowed != (action_abort | action_retry | action_skip))
                return 2;
        }
        // Skipping the question does not mend the stream: commit must still refuse, or the cut-off
        // data would replace "precious". The child's results 1, 2 and 3 tell which expectation
        // broke.
        return stream->commit() ? 3 : 0;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(jup_test::read_file(dir / "target"), "precious");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
}

TEST_F(streams, skipped_read_failure_is_reported)
{
    ::mkdir((dir / "folder").c_str(), 0755);
    // A directory can be opened for reading on POSIX systems and only the read fails. That gives a
    // stream that is valid and then has a read failure.
    recording_handler skip{action_skip};
    auto stream = open_stream(dir / "folder", mode_read, disposition_open_existing, skip);
    ASSERT_TRUE(stream->is_valid());
    std::string chunk = "stale";
    // Skip ends in an exception and not in an empty chunk, which the caller would take for the end
    // of the file. The buffer is cleared too, so old contents cannot pass as data just read.
    EXPECT_THROW(stream->read(chunk, 0), wyn_stream_failure);
    EXPECT_TRUE(chunk.empty());
    ASSERT_EQ(skip.questions.size(), 1u);
    EXPECT_EQ(skip.questions[0].place, place_read);
    EXPECT_EQ(skip.questions[0].allowed, unsigned(action_abort | action_retry | action_skip));

    // Ignore is not an offered answer here, and it does not let the failure pass for an end of
    // file either.
    recording_handler ignore{action_ignore};
    auto ignored = open_stream(dir / "folder", mode_read, disposition_open_existing, ignore);
    EXPECT_THROW(ignored->read(chunk, 0), wyn_stream_failure);
}

TEST_F(streams, link_at_the_target_is_replaced_not_written_through)
{
    jup_test::write_file(dir / "victim", "untouched");
    ::symlink("victim", (dir / "link").c_str());
    // A commit turns the link into a plain file, so the end of each round removes that and makes
    // the link again for the other disposition.
    for (auto disposition : {disposition_create_always, disposition_create_new}) {
        recording_handler overwrite{action_overwrite};
        auto stream = open_stream(dir / "link", mode_write, disposition, overwrite);
        stream->write("copy");
        ASSERT_TRUE(stream->commit());
        struct stat status {};
        // stat would follow a link and find the plain file "victim" even if the link were still
        // there; lstat shows what the name itself is now.
        ASSERT_EQ(::lstat((dir / "link").c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(jup_test::read_file(dir / "link"), "copy");
        EXPECT_EQ(jup_test::read_file(dir / "victim"), "untouched");
        ::unlink((dir / "link").c_str());
        ::symlink("victim", (dir / "link").c_str());
    }
}

TEST_F(streams, target_that_appears_before_commit_is_asked_about)
{
    auto stream =
        open_stream(dir / "late", mode_write, disposition_create_new, throw_error_handler);
    stream->write("mine");
    jup_test::write_file(dir / "late", "theirs");
    recording_handler skip{action_skip};
    auto asking = open_stream(dir / "late2", mode_write, disposition_create_new, skip);
    asking->write("mine");
    jup_test::write_file(dir / "late2", "theirs");
    // The name was free at the open and is taken now. The check has to be repeated at the commit,
    // and a skip there gives false and keeps the other file.
    EXPECT_FALSE(asking->commit());
    ASSERT_EQ(skip.questions.size(), 1u);
    EXPECT_EQ(skip.questions[0].status, status_error_path_is_exist);
    EXPECT_TRUE(skip.questions[0].allowed & action_overwrite);
    EXPECT_EQ(jup_test::read_file(dir / "late2"), "theirs");
    // The same situation with a handler that throws: the commit does not return at all.
    EXPECT_THROW(stream->commit(), wyn_file_exception);
    stream.reset();
    EXPECT_EQ(jup_test::read_file(dir / "late"), "theirs");
    // `asking` is still alive at this point, so its skipped commit has already removed its staged
    // file without waiting for the destructor.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"late", "late2"}));
}

// What the writer of a new file tells beforehand spares calls, never the checks: the mode it
// is made with gives way to the one set later, and a target that appears in a folder said to
// be fresh is still asked about before it is replaced.
TEST_F(streams, hints_for_a_new_file_change_nothing_in_the_result)
{
    struct hint_case {
        const char* name;
        // The mode for making the file, with -1 for none told. It is kept apart from set_mode so
        // that a row can tell one mode and set another, as 0640 and 0751 do.
        int made_mode;
        std::uint32_t set_mode;
        bool appears;
    };
    const hint_case cases[] = {
        {"made with its mode", 0640, 0640, false},
        {"made with another mode", 0640, 0751, false},
        {"no mode told", -1, 0604, false},
        {"a target appears meanwhile", 0640, 0640, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's name is also its file name, which gives every row a target of its own in the
        // shared folder.
        const std::string path = dir / c.name;
        recording_handler skip{action_skip};
        wyn_posix_stream::new_file_hints hints;
        // Set in every row, also in the one where the target turns up before the commit. The hint
        // must not stand in for the check made there.
        hints.fresh_folder = true;
        hints.mode = c.made_mode;
        wyn_posix_stream stream(path, disposition_create_new, skip, hints);
        ASSERT_TRUE(stream.is_valid());
        stream.write("mine");
        stream.set_native_attributes(S_IFREG | c.set_mode, c_not_a_date_time);
        if (c.appears) jup_test::write_file(path, "theirs");
        EXPECT_EQ(stream.commit(), !c.appears);
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        // The file on disk is the other writer's in this row, so the checks of contents and mode
        // further down do not apply to it.
        if (c.appears) {
            ASSERT_EQ(skip.questions.size(), 1u);
            EXPECT_EQ(skip.questions[0].status, status_error_path_is_exist);
            EXPECT_TRUE(skip.questions[0].allowed & action_overwrite);
            EXPECT_EQ(jup_test::read_file(path), "theirs");
            continue;
        }
        EXPECT_TRUE(skip.questions.empty());
        EXPECT_EQ(jup_test::read_file(path), "mine");
        // An exact match without regard to the umask: a file made with 0640 and then set to 0751
        // must end as 0751.
        EXPECT_EQ(status.st_mode & 07777, c.set_mode);
    }
    // One file per row is expected, since the refused row has the other writer's file in place of
    // its own.
    EXPECT_EQ(names_in(dir.path()).size(), std::size(cases)) << "a temporary file is left";
}

TEST_F(streams, attributes_and_times_of_a_copy)
{
    const wyn_time modified{std::chrono::seconds(1300000000)};
    auto stream =
        open_stream(dir / "copy", mode_write, disposition_create_new, throw_error_handler);
    stream->write("x");
    stream->set_native_attributes(S_IFREG | 06755, modified);
    // The set-user-ID and set-group-ID bits are dropped, 06755 becoming 0755, and this already
    // holds on the staged file before it gets its final name.
    EXPECT_EQ(stream->get_native_attr() & 07777, 0755u);
    ASSERT_TRUE(stream->commit());
    struct stat status {};
    ASSERT_EQ(::stat((dir / "copy").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_EQ(status.st_mtim.tv_sec, 1300000000);
    // The access time must be a current one. The bound lies far above the modification time of
    // 1300000000, so a copy that set both times alike would fail here.
    EXPECT_GT(status.st_atim.tv_sec, 1600000000);

    ::mkdir((dir / "folder").c_str(), 0700);
    auto folder = open_stream(dir / "folder", mode_attributes, disposition_open_existing,
                              throw_error_handler);
    ASSERT_TRUE(folder->is_valid());
    // A folder is changed in place: no commit follows, and closing the stream is enough for the
    // mode to go from 0700 to 0751.
    folder->set_native_attributes(S_IFDIR | 0751, modified);
    folder.reset();
    ASSERT_EQ(::stat((dir / "folder").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0751u);
    EXPECT_EQ(status.st_mtim.tv_sec, 1300000000);
}

TEST_F(streams, mode_without_attributes)
{
    jup_test::write_file(dir / "kept", "old");
    ::chmod((dir / "kept").c_str(), 0640);
    // "kept" exists with mode 0640 and "fresh" does not exist. A replacement is a new file, so the
    // old mode survives only if it is carried over.
    for (const char* name : {"kept", "fresh"}) {
        auto stream =
            open_stream(dir / name, mode_write, disposition_create_always, throw_error_handler);
        stream->write("new");
        ASSERT_TRUE(stream->commit());
    }
    struct stat kept {
    }, fresh{};
    ASSERT_EQ(::stat((dir / "kept").c_str(), &kept), 0);
    ASSERT_EQ(::stat((dir / "fresh").c_str(), &fresh), 0);
    EXPECT_EQ(kept.st_mode & 0777, 0640u);
    // The umask can be read only by setting it, so it is changed for a moment and put back on the
    // next line.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // With a umask of 022 this stays 0644; with 077 it becomes 0600.
    EXPECT_EQ(fresh.st_mode & 0777, 0644u & ~mask);
}

}  // namespace

namespace {

// The in-kernel copy between two local streams: whole files, also those that tell the kernel
// nothing (procfs), and from a position on.
TEST_F(streams, copy_from_another_local_stream)
{
    jup_test::write_file(dir / "big", std::string(5 * 65536 + 3, 'q') + "tail");
    struct copy_case {
        std::string source;
        std::int64_t start;
    };
    const copy_case cases[] = {{dir / "big", 0}, {dir / "big", 65536}, {"/proc/self/status", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // The status text of a process changes from one read to the next, so for procfs only its
        // beginning can be compared.
        std::string expected = c.source.starts_with("/proc") ? std::string("Name:")
                                                             : jup_test::read_file(c.source);
        auto source =
            open_stream(c.source, mode_read, disposition_open_existing, throw_error_handler);
        // The copy starts at the source's position: of 327687 bytes, the second row leaves out
        // 65536 and copies 262151.
        source->seek(c.start, seek_begin);
        auto copy = open_stream(dir / "copy", mode_write, disposition_create_always,
                                throw_error_handler);
        std::uint64_t reported = 0;
        // The callback receives the bytes of each step and not a running total, so their sum must
        // equal the size of the copy, procfs included, where the size is not known beforehand.
        copy->copy_from(*source, [&](std::uint64_t bytes) { reported += bytes; });
        ASSERT_TRUE(copy->commit());
        const std::string copied = jup_test::read_file(dir / "copy");
        if (c.source.starts_with("/proc")) {
            EXPECT_TRUE(copied.starts_with(expected));
        } else {
            EXPECT_EQ(copied, expected.substr(static_cast<std::size_t>(c.start)));
        }
        EXPECT_EQ(reported, copied.size());
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"big", "copy"}));
}

// A stream of another file system is not copied from: the answer is "not here" and nothing
// is read or written on either side, so the caller's chunk copy starts where the source was.
TEST_F(streams, copy_from_a_stream_of_another_file_system_is_declined)
{
    auto memory = std::make_shared<jup_test::mem_filesystem>("mem");
    memory->add_file(memory->path("data"), "0123456789");
    auto foreign =
        memory->create_stream(memory->path("data"), mode_read, disposition_open_existing,
                              throw_error_handler);
    // Both sources stand at a position other than 0 (4 here, 2 below), so a rewind would be
    // noticed as well as bytes consumed.
    foreign->seek(4, seek_begin);
    jup_test::write_file(dir / "local", "abcdef");
    auto local = open_stream(dir / "local", mode_read, disposition_open_existing,
                             throw_error_handler);
    local->seek(2, seek_begin);
    auto copy = open_stream(dir / "copy", mode_write, disposition_create_always,
                            throw_error_handler);
    std::uint64_t reported = 0;
    const auto count = [&](std::uint64_t bytes) { reported += bytes; };

    // Declining is the result false, without an exception, and it must come before the first byte
    // is moved.
    EXPECT_FALSE(copy->copy_from(*foreign, count));
    EXPECT_EQ(foreign->tell(), 4);
    // The other direction: here the stream in memory is the one that declines a local source.
    auto into_memory = memory->create_stream(memory->path("copy"), mode_write,
                                             disposition_create_always, throw_error_handler);
    EXPECT_FALSE(into_memory->copy_from(*local, count));
    EXPECT_EQ(local->tell(), 2);
    EXPECT_EQ(reported, 0u);
    // A declined copy leaves the target stream usable. Nothing was written, so the commit makes an
    // empty file.
    EXPECT_TRUE(copy->commit());
    EXPECT_EQ(jup_test::read_file(dir / "copy"), "");
}

}  // namespace

namespace {

// A file with holes keeps them in the copy, and the copy keeps the source's time to the
// nanosecond.
TEST_F(streams, copy_keeps_holes_and_nanoseconds)
{
    // 1 GiB of apparent length with data only at the start and in the middle; the rest is a hole
    // that takes no space where the file system supports it.
    constexpr off_t c_size = off_t{1} << 30;
    {
        const int fd = ::open((dir / "sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_NE(fd, -1);
        ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(::pwrite(fd, "middle", 6, c_size / 2), 6);
        // Extends the file past its last written byte, so it ends in a hole. A copy that stops
        // after the last data would come out too short.
        ASSERT_EQ(::ftruncate(fd, c_size), 0);
        ::close(fd);
    }
    const timespec times[2] = {{0, UTIME_OMIT}, {1500000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "sparse").c_str(), times, 0), 0);
    struct stat original {};
    ::stat((dir / "sparse").c_str(), &original);
    // st_blocks counts units of 512 bytes. If they cover the whole length, the file system filled
    // the holes and there is nothing to keep.
    if (original.st_blocks * 512 >= c_size) GTEST_SKIP() << "no holes on this file system";

    auto source =
        open_stream(dir / "sparse", mode_read, disposition_open_existing, throw_error_handler);
    auto copy =
        open_stream(dir / "copy", mode_write, disposition_create_always, throw_error_handler);
    std::uint64_t reported = 0;
    copy->copy_from(*source, [&](std::uint64_t bytes) { reported += bytes; });
    // The time given has whole seconds only. The 123456789 nanoseconds expected below can
    // therefore come only from the source file.
    copy->set_native_attributes(0644, wyn_time(std::chrono::seconds(1500000000)));
    ASSERT_TRUE(copy->commit());

    struct stat copied {};
    ::stat((dir / "copy").c_str(), &copied);
    EXPECT_EQ(copied.st_size, c_size);
    // Holes count as progress too: the sum is the full length, not just the bytes of data that
    // were moved.
    EXPECT_EQ(reported, static_cast<std::uint64_t>(c_size));
    // The slack of 64 blocks is 32 KiB, room for a different layout on disk but far too little for
    // a filled hole.
    EXPECT_LE(copied.st_blocks, original.st_blocks + 64);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(copied.st_mtim.tv_nsec, 123456789);
    char bytes[6] = {};
    const int fd = ::open((dir / "copy").c_str(), O_RDONLY);
    ASSERT_EQ(::pread(fd, bytes, 4, 0), 4);
    EXPECT_EQ(std::string(bytes, 4), "head");
    ASSERT_EQ(::pread(fd, bytes, 6, c_size / 2), 6);
    EXPECT_EQ(std::string(bytes, 6), "middle");
    // A quarter of the way in lies inside the first hole, which has to read as zero bytes.
    ASSERT_EQ(::pread(fd, bytes, 4, c_size / 4), 4);
    EXPECT_EQ(std::string(bytes, 4), std::string(4, '\0'));
    ::close(fd);
}

}  // namespace

namespace {

// A process id that no process has now: a child that has been waited for.
std::string ended_pid()
{
    // The child leaves through _exit, which skips the exit handlers and buffers inherited from the
    // test program. Until waitpid has collected it, its id would still belong to a process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::to_string(child);
}

}  // namespace

// What a killed run left (its staged files carry its mark) goes at the next write into the
// folder; a live run's files, older forms of the name and files that are not ours stay.
TEST_F(streams, staged_files_of_ended_runs_go_at_the_next_write_into_their_folder)
{
    const std::string mark = posix::run_mark();
    // The mark begins with eight characters for the boot, followed by the process id and its start
    // time; the names below are put together in that form.
    const std::string boot = mark.substr(0, 8);
    const std::string live_other = [&] {
        // The parent process: alive for as long as the test runs, with a start time of its own.
        std::ifstream stat("/proc/" + std::to_string(::getppid()) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The program name in this line stands in parentheses and may itself contain spaces or
        // parentheses, so the fields are counted from the last closing one.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string field;
        // The first field after the name is number 3 and the start time is number 22, so the loop
        // reads twenty fields and leaves the last in `field`.
        for (int index = 3; index <= 22; ++index) fields >> field;
        return boot + "-" + std::to_string(::getppid()) + "-" + field;
    }();
    // Either value will do as long as it differs from the real one, hence the choice between two.
    const std::string other_boot = boot == "00000000" ? "11111111" : "00000000";
    struct leftover {
        std::string name;
        bool removed;
    };
    const leftover leftovers[] = {
        {".jup-" + boot + "-" + ended_pid() + "-12345-0a1b2c3d.part", true},
        // The same process id now names a process started at another time.
        {".jup-" + boot + "-" + std::to_string(::getppid()) + "-1-0a1b2c3d.part", true},
        {".jup-" + mark + "-0a1b2c3d.part", false},
        {".jup-" + live_other + "-0a1b2c3d.part", false},
        // Another boot: gone when older than this boot, else perhaps another machine's.
        {".jup-" + other_boot + "-1-1-0a1b2c3d.part", true},
        {".jup-" + other_boot + "-2-2-0a1b2c3d.part", false},
        {".jup-0123456789ab.part", false},
        {".jup-notes.part", false},
        {"jup-" + boot + "-1-1-0a1b2c3d.part", false},
    };
    for (const auto& file : leftovers) jup_test::write_file(dir / file.name, "partial");
    // One second after the epoch is older than the present boot. Only one of the two files from
    // another boot gets this time, so age alone decides between them.
    const timespec long_ago[2] = {{1, 0}, {1, 0}};
    ::utimensat(AT_FDCWD, (dir / (".jup-" + other_boot + "-1-1-0a1b2c3d.part")).c_str(), long_ago,
                0);

    // No answers are scripted and no question may come up: clearing away old files must not
    // disturb the write that sets it off.
    recording_handler handler;
    auto stream = open_stream(dir / "new", mode_write, disposition_create_new, handler);
    ASSERT_TRUE(stream->is_staged());
    stream->write("whole");
    ASSERT_TRUE(stream->commit());

    for (const auto& file : leftovers) {
        SCOPED_TRACE(file.name);
        // access fails once a file is gone, so the comparison covers both directions: leftovers
        // that must disappear and files that must stay.
        EXPECT_EQ(::access((dir / file.name).c_str(), F_OK) != 0, file.removed);
    }
    EXPECT_EQ(jup_test::read_file(dir / "new"), "whole");
    EXPECT_TRUE(handler.questions.empty());
}

// The staged name carries the run's mark, and the mark of a live run is never taken for an
// ended one.
TEST(run_marks, staged_names_carry_the_mark_of_their_run)
{
    // The folder does not exist and need not: only a name is formed here, and no file is made.
    const std::string name = posix::temporary_name("/some/folder");
    const std::string base = name.substr(std::string("/some/folder/").size());
    EXPECT_EQ(posix::staged_name_mark(base), posix::run_mark());
    EXPECT_FALSE(posix::is_ended_run(posix::run_mark(), false));
    // A mark that cannot be read does not count as ended. In doubt a file stays, since removing
    // one that belongs to someone else could not be undone.
    EXPECT_FALSE(posix::is_ended_run("garbage", true));
    // The older form of the name carries no mark, which is reported as an empty string.
    EXPECT_EQ(posix::staged_name_mark(".jup-0123456789ab.part"), "");
}

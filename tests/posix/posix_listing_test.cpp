// Listing directories and examining entries of the local file system.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "core/posix/wyn_posix_filesystem_p.h"
#include "posix/posix_test_support.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using namespace wyn;
using jup_test::recording_handler;

// Keys each entry by the last part of its path. If two entries had the same name the later would
// replace the earlier, so tests that care also check the size of the list.
std::map<std::string, std::shared_ptr<wyn_file>> by_name(const wyn_file_list& list)
{
    std::map<std::string, std::shared_ptr<wyn_file>> names;
    for (const auto& file : list) {
        const auto slash = file->path.rfind('/');
        // The parent entry has the path ".." with no slash and is keyed by it whole.
        names[slash == std::string::npos ? file->path : file->path.substr(slash + 1)] = file;
    }
    return names;
}

// Sets or clears the immutable inode flag; false where the file system has none.
bool set_immutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The flag is reached through an open descriptor, so a file that cannot be opened for reading
    // also gives false.
    if (fd == -1) return false;
    int flags = 0;
    // The present flags are read first so that writing them back changes the immutable bit and
    // keeps the others.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // Linux lets just a process with the right capability change this flag, so an ordinary
        // user gets false here even where the file system supports it.
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Binding creates the socket's entry in the folder, and the entry stays after the descriptor is
// closed. A failed ASSERT leaves this helper, not the test that called it.
void make_socket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that the zeroed address keeps a terminating zero after the path.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

// Each test gets a fresh folder with nine entries: files, a folder, a pipe, and links to a file, a
// program, a folder and nothing. Tests count on that number, so an entry added here changes their
// expected sizes.
class listing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Five bytes, the size that the first test expects.
        jup_test::write_file(dir / "plain.txt", "12345");
        jup_test::write_file(dir / "run.sh", "#!/bin/sh\n");
        ::chmod((dir / "run.sh").c_str(), 0755);
        jup_test::write_file(dir / ".profile", "");
        ::mkdir((dir / "sub").c_str(), 0755);
        ::symlink("sub", (dir / "to_sub").c_str());
        ::symlink("plain.txt", (dir / "to_plain").c_str());
        ::symlink("run.sh", (dir / "to_run").c_str());
        ::symlink("missing", (dir / "dangling").c_str());
        ::mkfifo((dir / "pipe").c_str(), 0644);
    }

    jup_test::temp_dir dir;
    std::shared_ptr<posix::wyn_posix_filesystem> fs = jup_test::make_local_fs();
};

TEST_F(listing, flags_sizes_and_offsets_of_every_kind_of_entry)
{
    wyn_file_list list;
    recording_handler handler;
    fs->read_directory(dir.path(), list, call_sync, handler, nullptr);
    EXPECT_TRUE(handler.questions.empty());
    auto names = by_name(list);

    // A link carries its own flag plus those of its target: "to_run" is a link and executable,
    // "to_sub" a link and a directory. The dangling link has no target to add anything.
    const struct {
        const char* name;
        std::uint32_t flags;
    } cases[] = {
        {"..", file_flag_directory | file_flag_parent},
        {"plain.txt", 0},
        {"run.sh", file_flag_executable},
        {".profile", file_flag_hidden},
        {"sub", file_flag_directory},
        {"to_sub", file_flag_link | file_flag_directory},
        {"to_plain", file_flag_link},
        {"to_run", file_flag_link | file_flag_executable},
        {"dangling", file_flag_link},
        {"pipe", 0},
    };
    // The size is checked first; together with finding each name below, it proves that there are
    // no extra or repeated entries.
    ASSERT_EQ(list.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(names.count(c.name));
        EXPECT_EQ(names[c.name]->flags, c.flags);
        EXPECT_EQ(names[c.name]->get_file_type(), file_type_local);
    }
    const auto& plain = names["plain.txt"];
    EXPECT_EQ(plain->path, dir / "plain.txt");
    EXPECT_EQ(plain->size, 5u);
    // The offset equals the length of the folder's path, so here it falls on the slash before the
    // name.
    EXPECT_EQ(plain->name_offset, static_cast<std::int32_t>(dir.path().size()));
    // The mask 0170000 keeps the file type bits of the mode and drops the permissions.
    EXPECT_EQ(
        std::any_cast<std::uint32_t>(plain->get_property(property_native_attributes)) & 0170000,
        static_cast<std::uint32_t>(S_IFREG));
    EXPECT_FALSE(plain->get_property(property_compressed_size).has_value());
    EXPECT_EQ(plain->filesystem, fs);
    const auto& parent = names[".."];
    // The way up is the bare name "..", not a full path, and it carries no date or attributes.
    EXPECT_EQ(parent->path, "..");
    EXPECT_TRUE(is_not_a_date_time(parent->modification_time));
    EXPECT_EQ(parent->native_attributes, 0u);
}

TEST_F(listing, names_and_kinds_come_from_the_directory_alone)
{
    // Adds a tenth entry, as the fixture has no socket.
    make_socket(dir / "sock");
    std::vector<wyn_listed_name> names;
    recording_handler handler;
    fs->list_names(dir.path(), names, handler);
    EXPECT_TRUE(handler.questions.empty());

    // The order of a full listing, without the way up.
    wyn_file_list full;
    fs->read_directory(dir.path(), full, call_sync, handler, nullptr);
    std::vector<std::string> full_order;
    for (const auto& file : full)
        if (!(file->flags & file_flag_parent))
            full_order.push_back(file->path.substr(dir.path().size() + 1));
    std::vector<std::string> order;
    std::map<std::string, wyn_name_kind> kinds;
    for (const auto& listed : names) {
        order.push_back(listed.name);
        kinds[listed.name] = listed.kind;
        // No file entry is attached, as nothing beyond the name and the kind has been looked up.
        EXPECT_FALSE(listed.file) << listed.name;
    }
    EXPECT_EQ(order, full_order);
    // Links stay links here, whatever they lead to, unlike in a full listing, where the target
    // adds its flags. The pipe and the socket share one kind.
    const std::map<std::string, wyn_name_kind> expected = {
        {"plain.txt", name_kind_file}, {"run.sh", name_kind_file},   {".profile", name_kind_file},
        {"sub", name_kind_directory},  {"to_sub", name_kind_link},   {"to_plain", name_kind_link},
        {"to_run", name_kind_link},    {"dangling", name_kind_link}, {"pipe", name_kind_special},
        {"sock", name_kind_special},
    };
    EXPECT_EQ(kinds, expected);
}

TEST_F(listing, identities_contents_and_reads_side_by_side)
{
    // A link into a folder leads to the folder itself; a hard link is the same file.
    ASSERT_EQ(::link((dir / "plain.txt").c_str(), (dir / "hard.txt").c_str()), 0);
    EXPECT_EQ(fs->entry_identity(dir / "to_sub"), fs->entry_identity(dir / "sub"));
    // A path through ".." leads to the same identity, so it does not depend on how the path is
    // spelled.
    EXPECT_EQ(fs->entry_identity(dir / "sub/../sub"), fs->entry_identity(dir / "sub"));
    EXPECT_EQ(fs->entry_identity(dir / "hard.txt"), fs->entry_identity(dir / "plain.txt"));
    EXPECT_NE(fs->entry_identity(dir / "sub"), fs->entry_identity(dir.path()));
    // For an existing entry the identity is something other than its path; for a missing one, as
    // the next line shows, it is the path itself.
    EXPECT_NE(fs->entry_identity(dir / "sub"), dir / "sub");
    EXPECT_EQ(fs->entry_identity(dir / "missing"), dir / "missing");

    // Links are followed: "to_plain" has contents, "to_sub" and the dangling link have none. The
    // empty ".profile" counts as having contents, so the answer does not depend on size.
    const struct {
        const char* name;
        bool contents;
    } cases[] = {{"plain.txt", true}, {"to_plain", true},  {"sub", false},    {"to_sub", false},
                 {"pipe", false},     {"dangling", false}, {".profile", true}};
    for (const auto& c : cases) {
        // An entry is made for the dangling link too, without an error; the missing target shows
        // just in has_contents.
        const auto file = fs->create_file_by_path(dir / c.name, throw_error_handler);
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(fs->has_contents(*file), c.contents) << c.name;
    }
    // The number may differ between machines and disks, so the test checks its range, 1 to 4, and
    // no exact value.
    const unsigned side_by_side = fs->parallel_reads(dir.path());
    EXPECT_GE(side_by_side, 1u);
    EXPECT_LE(side_by_side, 4u);
}

TEST_F(listing, root_has_no_parent_entry)
{
    wyn_file_list list;
    fs->read_directory("/", list, call_sync, throw_error_handler, nullptr);
    ASSERT_FALSE(list.empty());
    for (const auto& file : list) EXPECT_FALSE(file->flags & file_flag_parent) << file->path;
    EXPECT_TRUE(by_name(list).count("tmp"));
    // The folder's path "/" has length 1, and as it already ends in a slash the offset falls on
    // the name itself.
    EXPECT_EQ(list.front()->name_offset, 1);
}

TEST_F(listing, shell_may_flag_and_drop_entries)
{
    // The shell sees each entry before it is added: false drops it, and a change to its flags
    // stays in the list because the entry is shared.
    struct dropping_shell : jup_test::fake_shell {
        bool pre_add_file(std::shared_ptr<wyn_file> file) override
        {
            if (file->path.ends_with("run.sh")) return false;
            // "to_sub" also ends in "sub" and is flagged as well; the test looks at "sub" alone.
            if (file->path.ends_with("sub")) file->flags |= file_flag_hidden;
            return true;
        }
    } shell;
    wyn_file_list list;
    fs->read_directory(dir.path(), list, call_sync, throw_error_handler, &shell);
    auto names = by_name(list);
    EXPECT_FALSE(names.count("run.sh"));
    EXPECT_TRUE(names.count(".."));
    EXPECT_EQ(names["sub"]->flags, file_flag_directory | file_flag_hidden);
}

TEST_F(listing, appends_without_clearing)
{
    // An entry put in beforehand, with no file system behind it, must survive the listing as the
    // first one.
    wyn_file_list list{std::make_shared<wyn_file>(nullptr, "/x", 0, c_not_a_date_time, 0, 0)};
    fs->read_directory(dir.path(), list, call_sync, throw_error_handler, nullptr);
    EXPECT_EQ(list.front()->path, "/x");
    // The entry from before, the nine of the fixture and "..": 1 + 9 + 1 = 11.
    EXPECT_EQ(list.size(), 11u);
}

TEST_F(listing, locked_flag_from_the_immutable_inode_flag)
{
    const std::string path = dir / "plain.txt";
    // Setting the flag needs privileges as well as a file system that has it, so the test is
    // skipped for most ordinary users.
    if (!set_immutable(path, true)) GTEST_SKIP() << "the file system keeps no immutable flag";
    auto file = fs->create_file_by_path(path, throw_error_handler);
    wyn_file_list list;
    fs->read_directory(dir.path(), list, call_sync, throw_error_handler, nullptr);
    // Cleared before the checks: an immutable file cannot be deleted, and a failed ASSERT would
    // return with the flag still set and the folder impossible to remove.
    set_immutable(path, false);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->flags, file_flag_locked);
    EXPECT_EQ(by_name(list)["plain.txt"]->flags, file_flag_locked);
}

TEST_F(listing, time_at_or_before_1970_shows_now)
{
    const std::string path = dir / "old";
    jup_test::write_file(path, "");
    // The first element is the access time, left alone by UTIME_OMIT; the second sets the
    // modification time to 0, the start of 1970.
    const timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // Rounded down to whole seconds, so that a time without fractions taken in the same second
    // does not count as earlier.
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto file = fs->create_file_by_path(path, throw_error_handler);
    ASSERT_TRUE(file);
    EXPECT_GE(file->modification_time, before);

    const std::string dated = dir / "dated";
    jup_test::write_file(dated, "");
    // One second count well after 1970, to show that an ordinary time comes through unchanged.
    const timespec times2[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dated.c_str(), times2, 0), 0);
    EXPECT_EQ(fs->create_file_by_path(dated, throw_error_handler)->modification_time,
              wyn_time(std::chrono::seconds(1000000000)));
}

TEST_F(listing, failures_are_offered_and_answered)
{
    const std::string missing = dir / "missing";
    {
        // One prepared answer, skip: the listing ends quietly and leaves the list empty, without
        // even the parent entry.
        recording_handler skip{action_skip};
        wyn_file_list list;
        fs->read_directory(missing, list, call_sync, skip, nullptr);
        EXPECT_TRUE(list.empty());
        ASSERT_EQ(skip.questions.size(), 1u);
        EXPECT_EQ(skip.questions[0].status, status_error_invalid_path);
        EXPECT_EQ(skip.questions[0].place, place_read_directory);
        EXPECT_EQ(skip.questions[0].allowed, unsigned(action_abort | action_retry | action_skip));
        EXPECT_NE(skip.questions[0].text.find("open_directory"), std::string::npos);
    }
    {
        // With no answers prepared the failure ends in an exception, which must be of the POSIX
        // class.
        recording_handler abort;
        wyn_file_list list;
        EXPECT_THROW(fs->read_directory(missing, list, call_sync, abort, nullptr),
                     posix::wyn_posix_file_exception);
    }
    {
        // Retry runs the call again: the folder made meanwhile is listed.
        struct making_handler : recording_handler {
            std::string path;
            wyn_error_action process_error(const wyn_file_exception& e, unsigned a) override
            {
                recording_handler::process_error(e, a);
                ::mkdir(path.c_str(), 0755);
                return action_retry;
            }
        } retry;
        retry.path = missing;
        wyn_file_list list;
        fs->read_directory(missing, list, call_sync, retry, nullptr);
        // One question proves that the second attempt succeeded; the single entry is "..", as the
        // new folder is empty.
        EXPECT_EQ(retry.questions.size(), 1u);
        EXPECT_EQ(list.size(), 1u);
    }
    {
        recording_handler skip{action_skip};
        // For a single entry, skipping gives null instead of an empty list; the question names the
        // full path.
        EXPECT_FALSE(fs->create_file_by_path(dir / "nothing", skip));
        ASSERT_EQ(skip.questions.size(), 1u);
        EXPECT_EQ(skip.questions[0].path, dir / "nothing");
        EXPECT_NE(skip.questions[0].text.find("open_directory/stat"), std::string::npos);
    }
}

TEST_F(listing, entries_that_cannot_be_examined_are_asked_about_one_by_one)
{
    // Readable but not searchable: names are listed, the entries can't be examined.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Others get read but not search permission (the last digit, 4): the names can be read, while
    // examining an entry is refused.
    ASSERT_EQ(::chmod((dir / "sub").c_str(), 0744), 0);
    jup_test::write_file(dir / "sub/a", "");
    jup_test::write_file(dir / "sub/b", "");
    // Root passes over these permissions, so the read runs as another user. The checks are
    // gathered into one number, which is tested after the call returns.
    const auto result = jup_test::run_as_nobody([&] {
        // One answer for each of the two files.
        recording_handler skip{action_skip, action_skip};
        wyn_file_list list;
        fs->read_directory(dir / "sub", list, call_sync, skip, nullptr);
        // The parent entry is there although both files were skipped, so it does not depend on
        // examining them.
        const bool parent_only = list.size() == 1 && list.front()->path == "..";
        const bool asked = skip.questions.size() == 2 &&
                           skip.questions[0].status == status_error_access_denied &&
                           skip.questions[0].allowed == (action_abort | action_retry | action_skip);
        return parent_only && asked ? 0 : 1;
    });
    if (!result) GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(*result, 0);
}

// Everything a listing says of its entries, in its order.
std::vector<std::string> described(const wyn_file_list& list)
{
    // One line of text per entry lets whole listings be compared with a single check, and a
    // failure shows which field differs.
    std::vector<std::string> out;
    for (const auto& file : list)
        out.push_back(file->path + " size " + std::to_string(file->size) + " time " +
                      std::to_string(file->modification_time.time_since_epoch().count()) +
                      " flags " + std::to_string(file->flags) + " mode " +
                      std::to_string(file->native_attributes) + " offset " +
                      std::to_string(file->name_offset) + " type " +
                      std::to_string(file->get_file_type()));
    return out;
}

// A big folder is examined on several threads; what comes out is what one thread reads,
// entry for entry and in the same order, whatever the kind of entry.
TEST_F(listing, a_big_folder_read_on_several_threads_equals_the_serial_read)
{
    // In memory where there is a tmpfs: 100,000 entries are made and removed much faster.
    struct folder_in_memory {
        std::string path;
        // Runs also when a failed ASSERT leaves the test early. The error_code form reports errors
        // without throwing, which a destructor must not do.
        ~folder_in_memory()
        {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    } in_memory;
    char pattern[] = "/dev/shm/jup-test-XXXXXX";
    // mkdtemp writes the real name over the X letters, so the pattern is copied just after it
    // succeeds; otherwise the path stays empty and the fixture's folder is used.
    if (::access("/dev/shm", W_OK) == 0 && ::mkdtemp(pattern)) in_memory.path = pattern;
    const std::string big = (in_memory.path.empty() ? dir.path() : in_memory.path) + "/big";
    ASSERT_EQ(::mkdir(big.c_str(), 0755), 0);
    constexpr int c_entries = 100000;
    for (int i = 0; i < c_entries; ++i) {
        const std::string path = big + "/e" + std::to_string(i);
        // The last digit picks the kind, so all kinds are mixed throughout the folder and no
        // thread gets a run of one kind.
        switch (i % 10) {
        // Numbers ending in 4 are folders, every second one with no permissions: 4 gets 0755, 14
        // gets 0.
        case 4: ASSERT_EQ(::mkdir(path.c_str(), i % 20 == 4 ? 0755 : 0), 0); break;
        // Links lead in turn to a file, "e0", and to a folder, "e4"; the targets are relative to
        // the big folder.
        case 5: ASSERT_EQ(::symlink(i % 20 == 5 ? "e0" : "e4", path.c_str()), 0); break;
        case 6: ASSERT_EQ(::symlink("missing", path.c_str()), 0); break;
        case 8: jup_test::write_file(big + "/.e" + std::to_string(i), "hidden"); break;
        case 9:
            // One in a thousand is a pipe: 9, 1009, 2009 and so on, 100 in all. The other numbers
            // ending in 9 go on to become plain files.
            if (i % 1000 == 9) {
                ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                break;
            }
            [[fallthrough]];
        default: {
            // Sizes and modes vary; every twentieth can't be read by anyone but root.
            const mode_t mode = i % 20 == 7 ? 0755 : (i % 20 == 9 ? 0 : 0644);
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, mode);
            ASSERT_NE(fd, -1);
            // Sets the size without writing data: entry 5000 gets 5000 % 4099 = 901 bytes. The
            // descriptor is already open, so this works even for a file of mode 0.
            ASSERT_EQ(::ftruncate(fd, i % 4099), 0);
            ::close(fd);
        }
        }
    }
    jup_test::fake_shell shell;
    wyn_file_list serial, parallel, as_read;
    // The last argument is where the threaded read starts: SIZE_MAX keeps this one serial, and 0
    // makes the next one parallel. The third listing goes through the public call and its own
    // choice.
    posix::detail::read_directory(fs, big, serial, throw_error_handler, &shell, SIZE_MAX);
    posix::detail::read_directory(fs, big, parallel, throw_error_handler, &shell, 0);
    fs->read_directory(big, as_read, call_sync, throw_error_handler, &shell);
    // The extra one is the parent entry. Checking the serial list by itself keeps three equally
    // short lists from passing.
    ASSERT_EQ(serial.size(), c_entries + 1u);
    EXPECT_EQ(described(parallel), described(serial));
    EXPECT_EQ(described(as_read), described(serial));
    // Collects the flags of all entries to prove that the listing really held each kind, as
    // otherwise the comparisons would say little.
    std::uint32_t kinds = 0;
    for (const auto& file : serial) kinds |= file->flags;
    EXPECT_EQ(kinds & (file_flag_directory | file_flag_link | file_flag_executable |
                       file_flag_hidden | file_flag_parent),
              file_flag_directory | file_flag_link | file_flag_executable | file_flag_hidden |
                  file_flag_parent);
}

// Entries that cannot be examined are asked about on the caller's thread, one by one and in
// the listing's order, as the serial read asks; what was skipped is left out alike.
TEST_F(listing, a_parallel_read_asks_about_what_it_cannot_examine_as_the_serial_read_does)
{
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "sub").c_str(), 0744), 0);
    // Made after the chmod, which takes search permission from others but not from the owner.
    for (int i = 0; i < 600; ++i) jup_test::write_file(dir / ("sub/f" + std::to_string(i)), "");
    const auto result = jup_test::run_as_nobody([&] {
        std::vector<std::vector<std::string>> asked;
        std::vector<std::vector<std::string>> listed;
        // The serial read comes first and is the pattern for the parallel one.
        for (std::size_t parallel_from : {SIZE_MAX, std::size_t{0}}) {
            recording_handler skip;
            skip.answers.assign(600, action_skip);
            // The first question is answered with retry and the same entry fails again, so 600
            // files give 601 questions. This shows that the parallel read also repeats an attempt.
            skip.answers.push_front(action_retry);
            wyn_file_list list;
            posix::detail::read_directory(fs, dir / "sub", list, skip, nullptr, parallel_from);
            std::vector<std::string> paths;
            // Path and status together, in the order asked, so that a changed order fails the
            // comparison too.
            for (const auto& question : skip.questions)
                paths.push_back(question.path + " " + std::to_string(question.status));
            asked.push_back(paths);
            listed.push_back(described(list));
        }
        // Each number names the check that failed: 1 the count of questions, 2 their order or
        // content, 3 the listings.
        if (asked[0].size() != 601) return 1;
        if (asked[0] != asked[1]) return 2;
        // Size 1 means that just ".." is left after all the files were skipped.
        return listed[0] == listed[1] && listed[0].size() == 1 ? 0 : 3;
    });
    if (!result) GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(*result, 0);
}

TEST_F(listing, file_stat_descriptions)
{
    make_socket(dir / "sock");
    // Knows just the ".txt" ending and gives an empty text for the rest; for "run.sh" that must
    // turn into the general "Document".
    struct fixed_kind : posix::wyn_file_kind_provider {
        std::string get_file_kind(const std::string& path) override
        {
            return path.ends_with(".txt") ? "Plain text document" : "";
        }
    };
    // Pipes, sockets, folders and links are described by their type, although the provider gives
    // an empty text for them. A link shows its target as stored, "sub", not a full path.
    const struct {
        const char* name;
        const char* description;
    } cases[] = {
        {"pipe", "FIFO or socket"}, {"sock", "FIFO or socket"},           {"to_sub", "Link to sub"},
        {"sub", "Folder"},          {"plain.txt", "Plain text document"}, {"run.sh", "Document"},
    };
    fs->set_file_kind_provider(std::make_shared<fixed_kind>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wyn_file_stat stat;
        ASSERT_TRUE(fs->get_file_stat(dir / c.name, stat, throw_error_handler));
        EXPECT_EQ(stat.description, c.description);
    }
    wyn_file_stat stat;
    EXPECT_TRUE(fs->get_file_stat("/dev/null", stat, throw_error_handler));
    EXPECT_EQ(stat.description, "Device");
    // The missing entry gives a plain false; an exception here would fail the test.
    EXPECT_FALSE(fs->get_file_stat(dir / "missing", stat, throw_error_handler));
}

TEST_F(listing, attribute_text_names_the_kind_of_entry)
{
    make_socket(dir / "sock");
    // The socket is checked by its first letter alone, as its permissions depend on the umask. The
    // link shows its own mode, not that of the folder it leads to.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"sub", "drwxr-xr-x"},  {"plain.txt", "-rw-r--r--"}, {"sock", "s"},
        {"pipe", "prw-r--r--"}, {"to_sub", "lrwxrwxrwx"},
    };
    ::chmod((dir / "plain.txt").c_str(), 0644);
    ::chmod((dir / "pipe").c_str(), 0644);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = fs->create_file_by_path(dir / c.name, throw_error_handler);
        ASSERT_TRUE(file);
        EXPECT_TRUE(fs->print_attributes(file->native_attributes).starts_with(c.text));
    }
    // The set-user-ID bit shows as "s" in place of the owner's "x".
    EXPECT_EQ(fs->print_attributes(S_IFREG | 04755), "-rwsr-xr-x");
    // The sticky bit shows as "t" in place of the last "x".
    EXPECT_EQ(fs->print_attributes(S_IFDIR | 01777), "drwxrwxrwt");
}

}  // namespace

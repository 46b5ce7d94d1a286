/*
 * Drives the settings store through its public calls and compares the results with the exact bytes
 * and names found on disk. The usual path is open_store, then setters that change values in
 * memory, then process_idle, which writes the file; a second store on the same file shows what a
 * later start would read. Nothing reaches the disk before process_idle, so it must run before a
 * test looks at the file. Every test has its own folder and starts with a cleared log. Later
 * groups cover links, failed writes, unusable input files and setters running on several threads.
 */
#include "core/settings/wyn_options.h"
#include "core/settings/wyn_options_location.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using list = std::list<std::string>;
// Passed as the maximum where a list must not be cut; the lists here are far shorter.
const unsigned long no_limit = 0xFFFFFFFF;
// Expected texts start with this, newline included. The elements then follow on one line with no
// indentation and no newline at the end, so a change of formatting in the writer breaks these
// tests.
const std::string xml_head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Hidden names are included, so a leftover temporary file shows up. The order is that of readdir,
// which is unsorted, so callers compare only folders that hold a single entry. A folder that
// cannot be opened gives an empty list, the same as an empty one.
std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Uses lstat, so a link whose target is gone still counts as existing.
bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class options_test : public ::testing::Test {
protected:
    void SetUp() override { jup_test::test_log().clear(); }

    // A store on `file` inside the temporary folder, read as the user file.
    std::unique_ptr<wyn::wyn_options> open_store(const std::string& file = "jup.xml")
    {
        auto store = std::make_unique<wyn::wyn_options>(dir / file);
        // Passing true marks a file the store may write and may move aside when it is malformed;
        // the defaults test passes false, where a malformed file stays in place.
        store->init(true);
        return store;
    }

    jup_test::temp_dir dir;
};

// ------------------------------------------------------------------------------------------
// Values and the file

TEST_F(options_test, every_type_round_trips_through_the_exact_file_text)
{
    auto store = open_store();
    // Asking for a missing key must not count as a change, or the process_idle below would create
    // the file.
    EXPECT_EQ(store->get_string("update.uic_location", "none"), "none");
    store->process_idle();
    EXPECT_FALSE(exists(dir / "jup.xml")) << "nothing changed, nothing is written";

    // Holds &, < and >, which must be escaped in the file and come back unescaped in the second
    // store.
    store->set_string("update.uic_location", "http://h/?a=1&b=<2>");
    store->set_value_int("update.last_checked_time", -42);
    store->set_value_bool("cmd_line.run_in_terminal", true);
    // The leading, doubled and trailing spaces must survive; a reader that trims text would fail
    // the comparison of the list below.
    store->set_values("cmd_line.history", {"ls", " two  spaces "}, no_limit);
    store->set_value_bool("preferences.show_hidden_files", false);
    store->process_idle();

    // Elements stand in the order in which their keys were first set: update, cmd_line,
    // preferences.
    EXPECT_EQ(jup_test::read_file(dir / "jup.xml"),
              xml_head +
                  "<update><uic_location>http://h/?a=1&amp;b=&lt;2&gt;</uic_location>"
                  "<last_checked_time>-42</last_checked_time></update>"
                  "<cmd_line><run_in_terminal>true</run_in_terminal>"
                  "<history><values>ls</values><values> two  spaces </values></history>"
                  "</cmd_line><preferences><show_hidden_files>false</show_hidden_files>"
                  "</preferences>");
    struct stat st {};
    ASSERT_EQ(stat((dir / "jup.xml").c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    auto again = open_store();
    EXPECT_EQ(again->get_string("update.uic_location", ""), "http://h/?a=1&b=<2>");
    EXPECT_EQ(again->get_value_int("update.last_checked_time", 0), -42);
    EXPECT_TRUE(again->get_value_bool("cmd_line.run_in_terminal", false));
    EXPECT_FALSE(again->get_value_bool("preferences.show_hidden_files", true));
    // The old entry must vanish, because get_values replaces the list it is given, whereas
    // get_entries appends.
    list history{"stale"};
    again->get_values("cmd_line.history", history);
    EXPECT_EQ(history, (list{"ls", " two  spaces "}));
}

TEST_F(options_test, getters_convert_or_give_the_default)
{
    struct conversion {
        const char* stored;
        int as_int;  // with default 7
        int as_bool;  // with default false and default true: 0, 1, or -1 for "the default"
    };
    // Blanks around a number are accepted, but other trailing text, hex and a doubled sign are
    // not. 2147483648 is one above the largest 32-bit int, so it gives the default 7 rather than a
    // wrapped value. As a bool only 1, 0, true and false count, in lower case; 2 is a good int and
    // still no bool.
    const conversion cases[] = {
        {"12", 12, -1},     {"12 ", 12, -1},  {" \t-5\n", -5, -1}, {"+3", 3, -1},
        {"12abc", 7, -1},   {"", 7, -1},      {"0x10", 7, -1},     {"2147483648", 7, -1},
        {"+-1", 7, -1},     {"1", 1, 1},      {"0", 0, 0},         {" 1 ", 1, 1},
        {"true", 7, 1},     {"false", 7, 0},  {"yes", 7, -1},      {"TRUE", 7, -1},
        {"2", 2, -1},
    };
    auto store = open_store();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("stored \"") + c.stored + "\"");
        store->set_string("k.v", c.stored);
        EXPECT_EQ(store->get_value_int("k.v", 7), c.as_int);
        // Asking with both defaults tells a stored value from a fallback: "yes" gives false here
        // and true on the next line, while "1" gives true both times.
        EXPECT_EQ(store->get_value_bool("k.v", false), c.as_bool == -1 ? false : c.as_bool == 1);
        EXPECT_EQ(store->get_value_bool("k.v", true), c.as_bool == -1 ? true : c.as_bool == 1);
        // The text itself is kept as stored, blanks included, even where the conversions refuse
        // it.
        EXPECT_EQ(store->get_string("k.v", "d"), c.stored);
    }
}

TEST_F(options_test, getters_never_create_nodes)
{
    auto store = open_store();
    EXPECT_EQ(store->get_string("a.b", "d"), "d");
    EXPECT_EQ(store->get_value_int("a.c", 4), 4);
    EXPECT_TRUE(store->get_value_bool("x.y.z", true));
    // The entry must be gone afterwards: a missing list empties the caller's list instead of
    // leaving it alone.
    list values{"kept?"};
    store->get_values("a.list", values);
    EXPECT_TRUE(values.empty());
    store->get_entries("a", values);
    EXPECT_TRUE(values.empty());
    store->process_idle();
    EXPECT_FALSE(exists(dir / "jup.xml"));

    // Forces a write, so that empty elements left behind by the reads above would show next to q.
    store->set_string("q", "1");
    store->process_idle();
    EXPECT_EQ(jup_test::read_file(dir / "jup.xml"), xml_head + "<q>1</q>");
}

TEST_F(options_test, keys_that_cannot_be_element_names_are_refused)
{
    auto store = open_store();
    // Covers the empty key, empty parts between, before and after dots, and characters that cannot
    // stand in an element name. A refused key is ignored without an exception, and reading it
    // gives the default.
    for (const char* key : {"", "a..b", ".a", "a.", "a b", "a<b", "a/b", "<xmlattr>.x"}) {
        SCOPED_TRACE(key);
        store->set_string(key, "v");
        store->set_values(key, {"v"}, no_limit);
        EXPECT_EQ(store->get_string(key, "d"), "d");
    }
    // A valid key makes the store write; the file must then hold this element alone, with no trace
    // of the refused keys.
    store->set_string("ok", "1");
    store->process_idle();
    EXPECT_EQ(jup_test::read_file(dir / "jup.xml"), xml_head + "<ok>1</ok>");
}

// ------------------------------------------------------------------------------------------
// Lists and keyed groups

TEST_F(options_test, set_values_replaces_the_list_up_to_max)
{
    struct replacement {
        unsigned long max;
        list input;
        list expected;
    };
    // With max 2 the first two of three entries stay, and max 0 leaves none. Empty strings are
    // entries like others: they count towards max and keep their place.
    const replacement cases[] = {
        {2, {"a", "b", "c"}, {"a", "b"}},
        {0, {"a", "b"}, {}},
        {30, {}, {}},
        {no_limit, {"a", "b", "c"}, {"a", "b", "c"}},
        {3, {"", "a", ""}, {"", "a", ""}},
    };
    auto store = open_store();
    for (const auto& c : cases) {
        SCOPED_TRACE("max " + std::to_string(c.max));
        // Four old entries are more than any case puts in, so a setter that only overwrote from
        // the front would leave some of them visible.
        store->set_values("cmd_line.history", {"old1", "old2", "old3", "old4"}, no_limit);
        store->set_values("cmd_line.history", c.input, c.max);
        list out;
        store->get_values("cmd_line.history", out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(options_test, set_values_empties_foreign_content_and_writes_an_empty_list)
{
    auto store = open_store();
    // Gives the node both text of its own and a child that is not a list entry; set_values must
    // remove both.
    store->set_string("find.filemasks", "text");
    store->set_string("find.filemasks.other", "x");
    store->set_values("find.filemasks", {"*.txt"}, 30);
    EXPECT_EQ(store->get_string("find.filemasks", "d"), "");
    list names;
    store->get_entries("find.filemasks", names);
    EXPECT_EQ(names, list{"values"});

    // An empty list still leaves its element in the file, so a list that was emptied differs from
    // one that was never set.
    store->set_values("find.filemasks", {}, 30);
    store->process_idle();
    EXPECT_EQ(jup_test::read_file(dir / "jup.xml"), xml_head + "<find><filemasks/></find>");
}

TEST_F(options_test, get_entries_appends_child_names_in_order)
{
    auto store = open_store();
    store->set_string("bookmarks.0002.path", "/b");
    store->set_string("bookmarks.0001.path", "/a");
    // Joins the 0002 group made two lines earlier instead of starting a second one with that name.
    store->set_string("bookmarks.0002.name", "second");
    store->process_idle();

    auto again = open_store();
    list out{"earlier"};
    again->get_entries("bookmarks", out);
    // 0002 comes first because it was created first; names are not sorted, and the order survives
    // the file.
    EXPECT_EQ(out, (list{"earlier", "0002", "0001"}));
    // An unknown key adds nothing and leaves the three collected names in place.
    again->get_entries("nothing.here", out);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(again->get_string("bookmarks.0002.name", ""), "second");
}

TEST_F(options_test, delete_values_empties_the_node_and_keeps_it)
{
    auto store = open_store();
    store->set_values("cmd_line.history", {"a", "b"}, no_limit);
    store->set_string("cmd_line.run_in_terminal", "true");
    store->process_idle();

    // Both entries go, but the element keeps its position ahead of run_in_terminal, as the file
    // text below shows.
    store->delete_values("cmd_line.history");
    list out;
    store->get_entries("cmd_line.history", out);
    EXPECT_TRUE(out.empty());
    store->process_idle();
    EXPECT_EQ(jup_test::read_file(dir / "jup.xml"),
              xml_head + "<cmd_line><history/><run_in_terminal>true</run_in_terminal></cmd_line>");
}

TEST_F(options_test, comments_in_the_file_stay_and_are_no_entries)
{
    const std::string text = xml_head + "<!-- mine --><cmd_line><history><!--x--><values>a"
                                        "</values></history></cmd_line>";
    jup_test::write_file(dir / "jup.xml", text);
    auto store = open_store();
    list out;
    // The comment ahead of the entry inside history must be skipped, not returned as an empty
    // string.
    store->get_values("cmd_line.history", out);
    EXPECT_EQ(out, list{"a"});
    store->set_string("z", "1");
    store->process_idle();
    // Both comments keep their places and the new element goes to the end, so the old text is an
    // exact prefix of the new one.
    EXPECT_EQ(jup_test::read_file(dir / "jup.xml"), text + "<z>1</z>");
}

// ------------------------------------------------------------------------------------------
// Writing

TEST_F(options_test, process_idle_writes_only_after_a_change)
{
    auto store = open_store();
    store->set_string("a", "1");
    store->process_idle();
    // Serves as a marker: a process_idle that wrote without a change would overwrite it.
    jup_test::write_file(dir / "jup.xml", "edited outside");
    store->process_idle();
    EXPECT_EQ(jup_test::read_file(dir / "jup.xml"), "edited outside");
    // Setting the value it already has still counts as a change. The whole file is then written
    // from memory, and the outside edit is lost.
    store->set_string("a", "1");
    store->process_idle();
    EXPECT_EQ(jup_test::read_file(dir / "jup.xml"), xml_head + "<a>1</a>");
}

TEST_F(options_test, a_write_replaces_the_file_through_a_temporary_one)
{
    jup_test::write_file(dir / "jup.xml", xml_head + "<a>old</a>");
    chmod((dir / "jup.xml").c_str(), 0644);
    struct stat before {};
    ASSERT_EQ(stat((dir / "jup.xml").c_str(), &before), 0);

    auto store = open_store();
    store->set_string("a", "new");
    store->process_idle();

    struct stat after {};
    ASSERT_EQ(stat((dir / "jup.xml").c_str(), &after), 0);
    // A new inode shows that another file took over the name; writing in place would have kept the
    // old number.
    EXPECT_NE(before.st_ino, after.st_ino);
    // The mode is set afresh, not copied from the 0644 of the old file.
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"jup.xml"});
}

TEST_F(options_test, a_write_that_fails_midway_leaves_the_old_file_whole)
{
    const std::string old_text = xml_head + "<a>old</a>";
    jup_test::write_file(dir / "jup.xml", old_text);
    // The size limit cannot be raised again by an ordinary process, so it is set in a child and
    // the test runner stays unaffected.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file size limit makes the write fail after a few bytes, as a full disk would.
        signal(SIGXFSZ, SIG_IGN);
        // 16 bytes is less than the XML head alone. With SIGXFSZ ignored, going over the limit
        // makes write return an error instead of ending the child.
        rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto store = open_store();
        store->set_string("a", std::string(4096, 'x'));
        store->process_idle();
        // Skips destructors and exit handlers, so the child neither cleans up the folder the
        // parent still inspects nor reports test results of its own.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A zero exit status also proves that the failed write did not escape process_idle as an
    // exception.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(jup_test::read_file(dir / "jup.xml"), old_text);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"jup.xml"});
}

TEST_F(options_test, a_failed_write_is_logged_and_waits_for_the_next_change)
{
    // The parent folder does not exist, so the write has to fail.
    auto store = open_store("missing/jup.xml");
    store->set_string("a", "1");
    store->process_idle();
    EXPECT_TRUE(jup_test::test_log().contains("std::exception: " + (dir / "missing/jup.xml")));

    ASSERT_EQ(mkdir((dir / "missing").c_str(), 0700), 0);
    // The folder is there now, yet nothing is written: the failed attempt used up the pending
    // change, which avoids a retry and a log line on each idle call.
    store->process_idle();
    EXPECT_FALSE(exists(dir / "missing/jup.xml"));
    store->set_string("a", "2");
    store->process_idle();
    EXPECT_EQ(jup_test::read_file(dir / "missing/jup.xml"), xml_head + "<a>2</a>");
}

TEST_F(options_test, a_linked_settings_file_stays_a_link)
{
    ASSERT_EQ(mkdir((dir / "dotfiles").c_str(), 0700), 0);
    jup_test::write_file(dir / "dotfiles/jup.xml", xml_head + "<a>old</a>");
    // The target is relative to the folder of the link, not to the working directory.
    ASSERT_EQ(symlink("dotfiles/jup.xml", (dir / "jup.xml").c_str()), 0);
    auto store = open_store();
    EXPECT_EQ(store->get_string("a", ""), "old");
    store->set_string("a", "new");
    store->process_idle();
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and never report a link.
    ASSERT_EQ(lstat((dir / "jup.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(jup_test::read_file(dir / "dotfiles/jup.xml"), xml_head + "<a>new</a>");
}

// ------------------------------------------------------------------------------------------
// Reading

TEST_F(options_test, a_malformed_user_file_is_kept_aside_and_settings_start_empty)
{
    // Cut off inside a closing tag, after the value 5 is complete. The default -1 is expected
    // below, so nothing read before the error may be kept.
    const std::string broken = xml_head + "<update><last_checked_time>5</last_checked";
    jup_test::write_file(dir / "jup.xml", broken);
    auto store = open_store();
    EXPECT_EQ(store->get_value_int("update.last_checked_time", -1), -1);

    std::vector<std::string> names = names_in(dir.path());
    ASSERT_EQ(names.size(), 1u);
    const std::string aside = dir / names[0];
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(names[0].rfind("jup.xml.bad-", 0), 0u) << names[0];
    EXPECT_EQ(jup_test::read_file(aside), broken);
    int lines = 0;
    for (const auto& line : jup_test::test_log().lines())
        lines += line.find(dir / "jup.xml") != std::string::npos &&
                 line.find(aside) != std::string::npos;
    EXPECT_EQ(lines, 1);

    // A new jup.xml is written next to the kept file, whose content must stay as it was.
    store->set_value_int("update.last_checked_time", 6);
    store->process_idle();
    EXPECT_EQ(jup_test::read_file(aside), broken);
    EXPECT_EQ(open_store()->get_value_int("update.last_checked_time", -1), 6);
}

// What would crash, hang or exhaust the start is refused before parsing, as a malformed file.
TEST_F(options_test, a_hostile_user_file_is_kept_aside_before_it_is_parsed)
{
    struct hostile {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* problem;
    };
    // Reading a pipe without a writer would block, and /dev/zero never ends. The last case is 17
    // << 20 = 17,825,792 bytes, just over the limit of 16 MiB; truncate extends the file without
    // writing that much data.
    const hostile cases[] = {
        {"nested 30,000 levels",
         [](const std::string& path) {
             std::string deep = xml_head;
             for (int i = 0; i < 30000; ++i) deep += "<a>";
             jup_test::write_file(path, deep);
         },
         "nested deeper than 256 levels"},
        {"a pipe", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); },
         "not a regular file"},
        {"a link to a device",
         [](const std::string& path) { ::symlink("/dev/zero", path.c_str()); },
         "not a regular file"},
        {"17 MiB",
         [](const std::string& path) {
             jup_test::write_file(path, xml_head + "<a>");
             ::truncate(path.c_str(), 17 << 20);
         },
         "larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one test, so a message from the case before must not satisfy the check
        // below.
        jup_test::test_log().clear();
        c.make(dir / "jup.xml");
        auto store = open_store();
        EXPECT_EQ(store->get_string("a", "empty"), "empty");
        const auto names = names_in(dir.path());
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind("jup.xml.bad-", 0), 0u);
        EXPECT_TRUE(jup_test::test_log().contains(std::string("(") + c.problem + ") is kept as"));
        // Frees the folder for the next case, which again expects exactly one name. For a link
        // this removes the link, not the device.
        std::filesystem::remove(dir / names[0]);
    }
}

TEST_F(options_test, a_malformed_defaults_file_is_only_logged)
{
    jup_test::write_file(dir / "jup_def.xml", "<a>");
    wyn::wyn_options defaults(dir / "jup_def.xml");
    // With false the unclosed file is logged and keeps its name, and the getters fall back to
    // their defaults.
    defaults.init(false);
    EXPECT_EQ(defaults.get_string("a", "d"), "d");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"jup_def.xml"});
    EXPECT_TRUE(jup_test::test_log().contains("std::exception: " + (dir / "jup_def.xml")));
}

TEST_F(options_test, a_file_that_cannot_be_read_is_never_replaced)
{
    // A folder in place of the file makes reading fail without being malformed content, so it is
    // neither moved aside nor written over.
    ASSERT_EQ(mkdir((dir / "jup.xml").c_str(), 0700), 0);
    auto store = open_store();
    EXPECT_TRUE(jup_test::test_log().contains("settings will not be saved"));
    store->set_string("a", "1");
    store->process_idle();
    struct stat st {};
    ASSERT_EQ(stat((dir / "jup.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Values still work in memory for the session even though saving is off.
    EXPECT_EQ(store->get_string("a", ""), "1");
}

// ------------------------------------------------------------------------------------------
// Concurrency

TEST_F(options_test, setters_on_two_threads_while_the_file_is_written)
{
    auto store = open_store();
    // Counts the setters still at work; atomic because both threads decrease it while the main
    // thread polls it.
    std::atomic<int> running{2};
    auto setter = [&](const std::string& prefix) {
        for (int i = 0; i < 2000; ++i) {
            store->set_value_int(prefix + ".count", i);
            // Both threads replace the same list, while the count above has a key of its own for
            // each thread.
            store->set_values("shared.list", {prefix, std::to_string(i)}, 30);
            store->delete_values("shared.other");
            list out;
            store->get_values("shared.list", out);
        }
        --running;
    };
    std::thread a(setter, "a");
    std::thread b(setter, "b");
    while (running > 0)
        store->process_idle();
    a.join();
    b.join();
    // The loop can end with changes made after its last write, so one more call is needed once
    // both threads have joined.
    store->process_idle();

    auto again = open_store();
    EXPECT_EQ(again->get_value_int("a.count", 0), 1999);
    EXPECT_EQ(again->get_value_int("b.count", 0), 1999);
    list out;
    again->get_values("shared.list", out);
    // Each set_values must replace the list as a whole; mixed calls could leave more than two
    // entries. Either thread may have come last, but its final list ends in 1999, so only the back
    // is checked.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.back(), "1999");
}

}  // namespace

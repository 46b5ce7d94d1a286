// The text rules of paths: splitting, joining, normalising, copy targets, masks and sizes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "wyn_file.h"
#include "wyn_path_api.h"

namespace pa = wyn::path_api;

namespace {

TEST(PathApi, NormalizeResolvesDotsBelowTheRoot)
{
    const struct {
        std::string in;
        std::string expected;
    } rows[] = {
        {"/", "/"},
        {"/Users/..", "/"},
        {"/Users/../", "/"},
        {"/Users/../Applications/mydoc.doc", "/Applications/mydoc.doc"},
        {"zip://Users/../Applications/mydoc.doc", "zip://Applications/mydoc.doc"},
        {"/a//b/./c/", "/a/b/c/"},
        {"a/b/../c", "/a/c"},
        {"/a/b/../../..x", "/..x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        std::string out = "untouched";
        EXPECT_TRUE(pa::normalize_path(row.in, out));
        EXPECT_EQ(out, row.expected);
    }
}

TEST(PathApi, NormalizeRefusesToLeaveTheRootAndKeepsTheOutput)
{
    for (const std::string in : {"/..", "/Users/../..", "zip://a/../../b", ""}) {
        SCOPED_TRACE(in);
        std::string out = "untouched";
        EXPECT_FALSE(pa::normalize_path(in, out));
        EXPECT_EQ(out, "untouched");
    }
}

TEST(PathApi, NormalizeInPlace)
{
    std::string path = "/a/./b/../c";
    ASSERT_TRUE(pa::normalize_path(path, path));
    EXPECT_EQ(path, "/a/c");
}

TEST(PathApi, AppendAndBuild)
{
    const struct {
        std::string dir, name, prefix, expected;
    } rows[] = {
        {"/Users/myname", "file.doc", "", "/Users/myname/file.doc"},
        {"/Users/myname/", "file.doc", "", "/Users/myname/file.doc"},
        {"/Users/myname", "", "", "/Users/myname"},
        {"/Users/myname/", "", "", "/Users/myname/"},
        {"", "", "", ""},
        {"", "file.doc", "", "file.doc"},
        {"/Users/myname/", "/Users/myname1/file.doc", "", "/Users/myname1/file.doc"},
        {"/a.zip", "inner/x", "zip", "zip://a.zip/inner/x"},
        {"", "", "zip", "zip:/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dir + " + " + row.name);
        EXPECT_EQ(pa::append_path(row.dir, row.name, row.prefix), row.expected);
    }
    EXPECT_EQ(pa::build_path("/a", "f", "txt"), "/a/f.txt");
    EXPECT_EQ(pa::build_path("/a/", "f", ".txt"), "/a/f.txt");
    EXPECT_EQ(pa::build_path("/a", "f", ""), "/a/f");
}

TEST(PathApi, SplitIntoParts)
{
    const struct {
        std::string path, dir, name, ext, filename;
    } rows[] = {
        {"/Users/myname/file.doc", "/Users/myname", "file", "doc", "file.doc"},
        {"/test.doc", "/", "test", "doc", "test.doc"},
        {"test.doc", "", "test", "doc", "test.doc"},
        {"test", "", "test", "", "test"},
        {"/Users/myname/file", "/Users/myname", "file", "", "file"},
        {"/Users/myname/file.", "/Users/myname", "file", "", "file."},
        {"/home/u/.bashrc", "/home/u", ".bashrc", "", ".bashrc"},
        {"/home/u/..", "/home/u", "..", "", ".."},
        {"/a/b.tar.gz", "/a", "b.tar", "gz", "b.tar.gz"},
        {"/a/dir/", "/a/dir", "", "", ""},
        // URLs: no host slash means no parts; no special cases for dot names.
        {"ftp://host", "ftp://host", "", "", ""},
        {"FTP://host/dir/file.txt", "FTP://host/dir", "file", "txt", "file.txt"},
        {"sftp://host/dir/.hidden", "sftp://host/dir", "", "hidden", ".hidden"},
        {"ftp://host/", "ftp://host", "", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        std::string dir = "x", name = "x", ext = "x", filename = "x";
        pa::split_path(row.path, &dir, &name, &ext, &filename);
        EXPECT_EQ(dir, row.dir);
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(ext, row.ext);
        EXPECT_EQ(filename, row.filename);
    }
}

TEST(PathApi, SplitIntoAnOutputThatIsTheInput)
{
    std::string path = "/a/b/c.txt";
    std::string ext;
    pa::split_path(path, &path, nullptr, &ext, nullptr);
    EXPECT_EQ(path, "/a/b");
    EXPECT_EQ(ext, "txt");
}

TEST(PathApi, SplitAtPosition)
{
    const struct {
        std::string path;
        unsigned long pos;
        std::optional<std::pair<std::string, std::string>> expected;
    } rows[] = {
        {"/c/test/file2.txt", 7, {{"/c/test", "file2.txt"}}},
        {"/c/test/sub/f", 7, {{"/c/test", "sub/f"}}},
        {"/file", 0, {{"/", "file"}}},
        {"/ab", 2, {{"/a", "b"}}},
        {"/ab", 3, std::nullopt},
        {"", 0, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path + " at " + std::to_string(row.pos));
        std::string dir = "untouched", rest = "untouched";
        const bool ok = pa::split_path(row.path, row.pos, dir, rest);
        ASSERT_EQ(ok, row.expected.has_value());
        if (ok) {
            EXPECT_EQ(dir, row.expected->first);
            EXPECT_EQ(rest, row.expected->second);
        } else {
            EXPECT_EQ(dir, "untouched");
            EXPECT_EQ(rest, "untouched");
        }
    }
}

TEST(PathApi, RecognisesUrlsAndAbsolutePaths)
{
    for (const std::string url : {"ftp://h", "SFTP://h/x", "ftps://h", "ssh://h", "telnet://h",
                                  "http://h", "Https://h", "webdav://h", "fb://h"})
        EXPECT_TRUE(pa::is_url_path(url)) << url;
    for (const std::string other : {"ftp:/h", "file:///x", "/ftp://h", "", "zip://a"})
        EXPECT_FALSE(pa::is_url_path(other)) << other;

    for (const std::string absolute : {"/", "/x", "~", "~bob", "zip:/a", "rel/zip:/a"})
        EXPECT_TRUE(pa::is_absolute_path(absolute)) << absolute;
    for (const std::string relative : {"", "x", "a/b", "./x", "../x"})
        EXPECT_FALSE(pa::is_absolute_path(relative)) << relative;
}

class ConstructAbsolutePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* home = std::getenv("HOME"))
            saved_home_ = home;
        setenv("HOME", "/home/tester", 1);
    }
    void TearDown() override
    {
        if (saved_home_)
            setenv("HOME", saved_home_->c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    std::optional<std::string> saved_home_;
};

TEST_F(ConstructAbsolutePath, ExpandsOnlyTheHomeMacro)
{
    const struct {
        std::string base, path, expected;
    } rows[] = {
        {"/base", "~", "/home/tester"},
        {"/base", "~/Music", "/home/tester/Music"},
        // Another user's home is not ours: the name stays as typed.
        {"/base", "~bob", "~bob"},
        {"/base", "~bob/x", "~bob/x"},
        {"~", "docs", "/home/tester/docs"},
        {"/base", "rel/x", "/base/rel/x"},
        {"/base/", "../x", "/base/../x"},
        {"/base", "/abs", "/abs"},
        {"/base", "zip://a.zip/x", "zip://a.zip/x"},
        {"/base", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.base + " + " + row.path);
        EXPECT_EQ(pa::construct_absolute_path(row.base, row.path), row.expected);
    }
}

pa::wyn_create_target_path_context make_context(std::int32_t files_count,
                                                std::int32_t target_flags = -1,
                                                unsigned long name_offset = 7)
{
    pa::wyn_create_target_path_context ctx;
    ctx.name_offset = name_offset;
    ctx.files_count = files_count;
    ctx.target_flags = target_flags;
    return ctx;
}

// The source "/c/test/file2.txt" is listed in "/c/test" (name offset 7).
TEST(CreateTargetPath, TargetsAsTheUserTypesThem)
{
    const struct {
        std::int32_t files_count;
        std::int32_t target_flags;
        std::string target;
        std::string expected;  // empty: refused
    } rows[] = {
        {1, -1, "/d/test/file2.txt", "/d/test/file2.txt"},
        {1, -1, "/d/test/", "/d/test/file2.txt"},
        {1, -1, "/d/test/*.*", "/d/test/file2.txt"},
        {2, -1, "/d/test", "/d/test/file2.txt"},
        {1, -1, "/d/test.txt", "/d/test.txt"},
        {1, -1, "..", "/c/file2.txt"},
        {2, -1, "../../../..", ""},
        {2, -1, "*.tx2", "/c/test/file2.tx2"},
        {2, -1, "*.??2", "/c/test/file2.tx2"},
        {2, -1, "file3.??2", "/c/test/file3.tx2"},
        {1, -1, "/d/test", "/d/test"},
        {1, wyn::file_flag_directory, "/d/test", "/d/test/file2.txt"},
        {1, 0, "/d/test", "/d/test"},
        {1, -1, "sub/renamed", "/c/test/sub/renamed"},
        {1, -1, "/d/x/../y/", "/d/y/file2.txt"},
        // Only a whole ".." component means the parent: "backup.." is a name.
        {1, -1, "/d/backup..", "/d/backup.."},
        {0, -1, "/d/test", ""},
        {2, -1, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target + " count " + std::to_string(row.files_count));
        auto ctx = make_context(row.files_count, row.target_flags);
        std::string out = "untouched";
        EXPECT_EQ(pa::create_target_path("/c/test/file2.txt", row.target, ctx, out),
                  !row.expected.empty());
        EXPECT_EQ(out, row.expected);
    }
}

TEST(CreateTargetPath, RefusesRelativePartsThatLeaveTheTarget)
{
    const std::string base = "/c/test/";
    const std::string relative_parts[] = {
        "../x",          "a/../../x", "/etc/passwd", "a//b", "a/./b", "./x", "..", ".",
        "dir/",          "a/..",      std::string("x\0/../../y", 10),
    };
    for (const auto& relative : relative_parts) {
        SCOPED_TRACE(relative);
        for (const std::string target : {"/d/dst/", "/d/dst", "*.*", "/d/dst/name"}) {
            SCOPED_TRACE(target);
            auto ctx = make_context(2);
            std::string out = "untouched";
            EXPECT_FALSE(pa::create_target_path(base + relative, target, ctx, out));
            EXPECT_EQ(out, "");
        }
    }
}

TEST(CreateTargetPath, RefusesAMaskThatTurnsTheNameIntoParent)
{
    // "x." through ".?" would give "..", climbing out of /d/dst.
    auto ctx = make_context(2);
    std::string out = "untouched";
    EXPECT_FALSE(pa::create_target_path("/c/test/x.", "/d/dst/.?", ctx, out));
    EXPECT_EQ(out, "");
}

TEST(CreateTargetPath, KeepsChildrenBelowTheirFolder)
{
    auto ctx = make_context(2);
    std::string out;
    ASSERT_TRUE(pa::create_target_path("/c/test/sub/deeper/f.txt", "/d/dst", ctx, out));
    EXPECT_EQ(out, "/d/dst/sub/deeper/f.txt");
}

TEST(CreateTargetPath, AFolderCopiedUnderANewNameKeepsItsChildrenBelowIt)
{
    auto ctx = make_context(1);
    std::string out;
    ASSERT_TRUE(pa::create_target_path("/c/test/dir", "/d/new", ctx, out));
    EXPECT_EQ(out, "/d/new");
    EXPECT_TRUE(ctx.top_name_changed);
    EXPECT_EQ(ctx.files_count, 777);

    ASSERT_TRUE(pa::create_target_path("/c/test/dir/a.txt", "/d/new", ctx, out));
    EXPECT_EQ(out, "/d/new/a.txt");
    ASSERT_TRUE(pa::create_target_path("/c/test/dir/sub/b", "/d/new", ctx, out));
    EXPECT_EQ(out, "/d/new/sub/b");
    // The children of a renamed folder are checked as well, including the component that
    // the new name replaces.
    for (const std::string source : {"/c/test/dir/../../x", "/c/test/../x", "/c/test//x"}) {
        out = "untouched";
        EXPECT_FALSE(pa::create_target_path(source, "/d/new", ctx, out)) << source;
        EXPECT_EQ(out, "") << source;
    }
}

TEST(CreateTargetPath, OutputMayBeTheSource)
{
    auto ctx = make_context(2);
    std::string path = "/c/test/file2.txt";
    ASSERT_TRUE(pa::create_target_path(path, "/d/dst/", ctx, path));
    EXPECT_EQ(path, "/d/dst/file2.txt");
}

TEST(PathApi, Wildcards)
{
    const struct {
        std::string text;
        bool wildcards;
    } detect_rows[] = {
        {"c:/test", false},     {"c:/test/*", true},        {"c:/test/*.*", true},
        {"c:/test/?sss", true}, {"c:/test/aaa.???", true},  {"", false},
    };
    for (const auto& row : detect_rows)
        EXPECT_EQ(pa::has_wildcards(row.text), row.wildcards) << row.text;

    const struct {
        std::string name, mask, expected;
    } apply_rows[] = {
        {"file.txt", "*.*", "file.txt"},
        {"file.txt", "*", "file.txt"},
        {"file.txt", "*.tx2", "file.tx2"},
        {"file.txt", "*.longext*", "file.longext"},
        {"file2.txt", "file3.??2", "file3.tx2"},
        {"file2.txt", "*.??2", "file2.tx2"},
        {"abc", "?????", "abc  "},
        {"noext", "*.bak", "noext.bak"},
        {"a.b.c", "*.x", "a.x"},
        {"file.txt", "new_*", "new_.txt"},
        {"", "*", ""},
    };
    for (const auto& row : apply_rows) {
        SCOPED_TRACE(row.name + " with " + row.mask);
        EXPECT_EQ(pa::apply_wildcards(row.name, row.mask), row.expected);
    }
}

TEST(PathApi, MatchMaskIsCaseSensitive)
{
    const struct {
        std::string name, mask;
        bool matches;
    } rows[] = {
        {"aa", "*", true},      {"", "*", true},          {"test", "*", true},
        {"test", "te*", true},  {"test", "", false},      {"test", "????", true},
        {"test", "???t", true}, {"test", "???a", false},  {"test", "test", true},
        {"test", "tes", false}, {"test", "test1", false}, {"Test", "test", false},
        {"", "", true},         {"", "?", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pa::match_mask(row.name, row.mask), row.matches)
            << row.name << " / " << row.mask;
}

TEST(PathApi, MatchMask2ForGroupSelection)
{
    const struct {
        std::string name, mask;
        bool matches;
    } rows[] = {
        {"file.txt", "*.*", true},
        {"file", "*.*", true},
        {"FILE.TXT", "*.txt", true},
        {"a.b.txt", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"x.txt", "*.t*", true},
        // A "*" before anything but a dot is a plain glob star, with backtracking.
        {"abc", "*bc", true},
        {"photo_old", "*old", true},
        {"OLD.txt", "*old*", true},
        {"a.tar.gz", "*.tar.gz", true},
        {"a.tar.gz.part", "*.tar.gz", false},
        {"abcbc", "*bc*bc", true},
        {"aXbY", "a*b?", true},
        {"ab", "*ab*", true},
        {"abc", "a?c", true},
        {"abc", "ABC", true},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"ab", "ab*", true},
        {"", "*", true},
        {"", "", true},
        {"", "*.*", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pa::match_mask2(row.name, row.mask), row.matches)
            << row.name << " / " << row.mask;
}

TEST(PathApi, PathWithinComparesWholeComponents)
{
    const struct {
        std::string path, place;
        bool within;
    } rows[] = {
        {"/mnt/data", "/mnt/data", true},
        {"/mnt/data/x", "/mnt/data", true},
        {"/mnt/databackup", "/mnt/data", false},
        {"/mnt/data", "/", true},
        {"/media/usb/", "/media/usb/", true},
        {"ftp://h:21/dir", "ftp://h:21", true},
        {"ftp://h:2121", "ftp://h:21", false},
        {"/x", "", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pa::is_path_within(row.path, row.place), row.within)
            << row.path << " in " << row.place;
}

TEST(PathApi, StripUrlPasswordKeepsTheRest)
{
    const struct {
        std::string url, stripped;
    } rows[] = {
        {"ftp://u:pw@127.0.0.1/dir", "ftp://u@127.0.0.1/dir"},
        {"sftp://u:p@ss@host:22", "sftp://u@host:22"},
        {"ftp://u@host/a:b@c", "ftp://u@host/a:b@c"},
        {"ftp://host:21/x", "ftp://host:21/x"},
        {"/home/u:pw@x", "/home/u:pw@x"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pa::strip_url_password(row.url), row.stripped) << row.url;
}

TEST(PathApi, ParseVolumeSize)
{
    const struct {
        std::string text;
        std::uint64_t expected;
    } rows[] = {
        {"100", 100},
        {"1000", 1000},
        {"1 k", 1000},
        {"1K", 1000},
        {"1.5M", 1500000},
        {"1 000", 1000},
        {"2Kb", 2048},
        {"1,5K", 1500},
        {".5K", 500},
        {"1.5Gb", 1610612736},
        {"3T", 3000000000000},
        {"1Tb", 1ull << 40},
        {"7x", 7},
        {"2K trailing", 2000},
        {"abc", 0},
        {"", 0},
        {"1-2", 0},
        {"1.5.2", 0},
        {"18446744073709551615", 18446744073709551615ull},
        // Too large for 64 bits: not a size rather than a wrapped one.
        {"18446744073709551616", 0},
        {"20000000Tb", 0},
        // So many fraction digits that the divisor would wrap to zero.
        {"1." + std::string(70, '0') + "1K", 1000},
        {"0." + std::string(70, '9') + "Tb", (1ull << 40) - 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pa::parse_volume_size(row.text), row.expected) << row.text;
}

TEST(PathApi, FormatVolumeSize)
{
    const struct {
        std::uint64_t size;
        std::string expected;
    } rows[] = {
        {0, "0 G"},         {1500000, "1500 K"}, {1048576, "1 Mb"}, {2000000000, "2 G"},
        {3000000, "3 M"},   {1000, "1 K"},       {1024, "1 Kb"},    {1ull << 30, "1 Gb"},
        {3ull << 20, "3 Mb"}, {1023, "1023"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(pa::format_volume_size(row.size), row.expected) << row.size;
        EXPECT_EQ(pa::parse_volume_size(row.expected), row.size) << row.expected;
    }
}

TEST(PathApi, PackerPrefixes)
{
    const struct {
        wyn::wyn_packer_type type;
        std::string prefix, ext;
    } rows[] = {
        {wyn::packer_none, "", ""},   {wyn::packer_zip, "zip", ".zip"},
        {wyn::packer_7z, "7z", ".7z"}, {wyn::packer_gz, "gz", ".gz"},
        {wyn::packer_tar, "tar", ".tar"}, {static_cast<wyn::wyn_packer_type>(5), "", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(pa::get_packer_prefix(row.type), row.prefix) << row.type;
        EXPECT_EQ(pa::get_packer_ext(row.type), row.ext) << row.type;
    }

    const struct {
        std::string path;
        wyn::wyn_packer_type type;
    } parse_rows[] = {
        {"zip://a.zip/x", wyn::packer_zip}, {"ZIP://a", wyn::packer_zip},
        {"7z://a", wyn::packer_7z},          {"Gz:/a", wyn::packer_gz},
        {"tar:", wyn::packer_tar},           {"rar://a", wyn::packer_none},
        {"zi", wyn::packer_none},            {"/zip:/a", wyn::packer_none},
    };
    for (const auto& row : parse_rows)
        EXPECT_EQ(pa::parse_packer_prefix(row.path), row.type) << row.path;
}

TEST(PathApi, NewFilesAreYoungerThanThreeDays)
{
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const struct {
        wyn::wyn_time time;
        bool is_new;
    } rows[] = {
        {now - hours(71), true},
        {now - hours(73), false},
        {now + hours(5), true},
        {wyn::c_not_a_date_time, false},
        {wyn::c_not_a_date_time + seconds(1), false},
    };
    for (const auto& row : rows) {
        auto file = std::make_shared<wyn::wyn_file>(nullptr, "/x", 0, row.time, 0, 0);
        EXPECT_EQ(pa::is_new_file(file), row.is_new)
            << row.time.time_since_epoch().count();
    }
    EXPECT_FALSE(pa::is_new_file(nullptr));
}

}  // namespace

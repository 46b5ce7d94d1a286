// The model of an archive's items as folders and entries, as the archive file system lists
// them.
#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_fixture.h"

namespace {

using jup_test::archive_env;
using jup_test::run_shell;

// One row of a listing copied into plain values: the last part of the path, the flags, the native
// attributes and the item index. The tests compare these without holding on to the file objects.
struct listed {
    std::string name;
    std::uint32_t flags;
    std::uint32_t mode;
    std::uint32_t index;
};

// Every test gets a fresh object and so its own directory. SetUp only writes the tree under src;
// each test packs the archive it needs from there, with the layout its case calls for.
class archive_model : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        env.add(fs);
        // printf adds no newline, so a.txt is exactly 5 bytes and b.txt 4, which the size checks
        // rely on. A fatal failure here keeps the test body from running.
        ASSERT_EQ(run_shell(env.dir.path(), "mkdir -p src/docs/sub && printf alpha > "
                                            "src/docs/a.txt && printf beta > src/docs/sub/b.txt"),
                  0);
    }

    // The list is walked right after read_directory, so the call has to be synchronous. Rows keep
    // the order in which the file system delivered them, and tests that compare names check that
    // order too.
    std::vector<listed> list(const std::string& path)
    {
        wyn::wyn_file_list files;
        fs->read_directory(path, files, wyn::call_sync, wyn::throw_error_handler, nullptr);
        std::vector<listed> out;
        // The name is what follows the last "/", so ".../t.zip/docs" gives "docs". Without any
        // "/", rfind gives npos, adding 1 wraps to 0 and the whole path is kept.
        for (const auto& file : files)
            out.push_back({file->path.substr(file->path.rfind('/') + 1), file->flags,
                           file->native_attributes, wyn::zip::get_file_cookie(file)});
        return out;
    }
    std::vector<std::string> names(const std::string& path)
    {
        std::vector<std::string> out;
        for (const auto& item : list(path)) out.push_back(item.name);
        return out;
    }
    // Turns a file in the test directory into the root path of its archive, or "" when
    // is_root_path refuses it. With deep set, files are accepted that a plain call turns down,
    // such as a zip named t.dat.
    std::string root(const std::string& relative, bool deep = false)
    {
        std::string result;
        if (!fs->is_root_path(env.path(relative), deep, result)) return "";
        return result;
    }

    archive_env env;
    std::shared_ptr<wyn::zip::wyn_7zip_filesystem> fs;
};

TEST_F(archive_model, folders_without_items_are_made_up)
{
    // The -D switch keeps zip from storing folder entries, so "docs" and "sub" exist only as parts
    // of the two file names and the model has to derive them.
    ASSERT_EQ(run_shell(env.path("src"), "zip -qD ../t.zip docs/a.txt docs/sub/b.txt"), 0);
    const std::string r = root("t.zip");
    ASSERT_EQ(r, "zip:/" + env.path("t.zip"));
    const auto top = list(r);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].name, "..");
    // The two flag values differ by one bit: 3 is 1 plus 2, so ".." carries a bit that an ordinary
    // folder does not.
    EXPECT_EQ(top[0].flags, 3u);
    EXPECT_EQ(top[1].name, "docs");
    EXPECT_EQ(top[1].flags, 1u);
    // With no item behind the folder there is no stored mode to show. The comparison is exact: a
    // default that included file type bits would fail here.
    EXPECT_EQ(top[1].mode, 0644u);
    EXPECT_EQ(top[1].index, wyn::zip::c_no_item_index);
    EXPECT_EQ(names(r + "/docs"), (std::vector<std::string>{"..", "a.txt", "sub"}));
    // A trailing "/" names no folder of the model.
    EXPECT_EQ(names(r + "/docs/"), (std::vector<std::string>{".."}));
}

TEST_F(archive_model, a_folder_item_after_its_children_stands_alone)
{
    // The second zip run, without -r, appends just the "docs/" entry. The children come first and
    // already imply the folder, so the later item has to take that place and not add a second
    // "docs".
    ASSERT_EQ(run_shell(env.path("src"), "chmod 0750 docs && zip -qD ../t.zip docs/a.txt "
                                         "docs/sub/b.txt && zip -q ../t.zip docs"),
              0);
    const std::string r = root("t.zip");
    const auto top = list(r);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1].name, "docs");
    EXPECT_NE(top[1].index, wyn::zip::c_no_item_index);
    // The mask drops file type bits. 0750 comes from the chmod and differs from the 0644 of a
    // derived folder, so the stored mode must have won.
    EXPECT_EQ(top[1].mode & 0777, 0750u);
}

TEST_F(archive_model, item_names_cannot_leave_the_archive)
{
    // "/etc/passwd", "../up.txt" and "a/./../b.txt" as stored names.
    ASSERT_EQ(run_shell(env.path("src"),
                        "printf p > passwd && printf u > up.txt && printf b > b.txt && "
                        "bsdtar -cPf ../h.tar -s ',^passwd$,/etc/passwd,' -s ',^up.txt$,../up.txt,' "
                        "-s ',^b.txt$,a/./../b.txt,' passwd up.txt b.txt"),
              0);
    const std::string r = root("h.tar");
    ASSERT_FALSE(r.empty());
    // Empty, "." and ".." parts are dropped, not resolved: "a/./../b.txt" becomes "a/b.txt", while
    // resolving it would put b.txt at the top. The order is the one in which the items were
    // stored.
    EXPECT_EQ(names(r), (std::vector<std::string>{"..", "etc", "up.txt", "a"}));
    EXPECT_EQ(names(r + "/etc"), (std::vector<std::string>{"..", "passwd"}));
    EXPECT_EQ(names(r + "/a"), (std::vector<std::string>{"..", "b.txt"}));
    EXPECT_TRUE(jup_test::test_log().contains("is listed as \"etc/passwd\""));
}

TEST_F(archive_model, which_files_open_as_archives)
{
    ASSERT_EQ(run_shell(env.path("src"), "zip -qr ../t.zip docs && cp ../t.zip ../t.dat && "
                                         "printf data > plain.txt && bzip2 -k plain.txt && "
                                         "mv plain.txt.bz2 .. && tar cf - docs | gzip -n > "
                                         "../n.tgz"),
              0);
    // An empty prefix means that the file must not open as an archive.
    struct row {
        const char* file;
        bool deep;
        const char* prefix;
    };
    // t.dat has the same bytes as t.zip, so only its name makes the plain call refuse it. A folder
    // is refused even with deep set, and n.tgz opens as its outer gzip layer, not as the tar
    // within.
    const row rows[] = {
        {"t.zip", false, "zip"},   {"t.dat", false, ""},     {"t.dat", true, "zip"},
        {"plain.txt.bz2", false, ""}, {"plain.txt.bz2", true, "bzip2"}, {"src", true, ""},
        {"n.tgz", false, "gzip"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.file) + (r.deep ? " deep" : ""));
        const std::string result = root(r.file, r.deep);
        EXPECT_EQ(result, *r.prefix ? std::string(r.prefix) + ":/" + env.path(r.file) : "");
    }
    // Once open, the cache serves the disabled format to every caller.
    wyn::wyn_volume_stat stat;
    // This depends on the loop above, where the deep row opened the bzip2 file. Moved before the
    // loop, it would no longer test the cache.
    EXPECT_TRUE(fs->get_volume_stat("bzip2:/" + env.path("plain.txt.bz2"), stat,
                                    wyn::throw_error_handler));
    // A gzip item without a stored name is named after the archive with the added extension.
    EXPECT_EQ(names("gzip:/" + env.path("n.tgz")), (std::vector<std::string>{"..", "n.tar"}));
}

TEST_F(archive_model, volume_text_follows_the_item_sizes)
{
    jup_test::write_file(env.path("src/zeros"), std::string(200000, '\0'));
    ASSERT_EQ(run_shell(env.path("src"), "zip -qr ../t.zip docs zeros"), 0);
    const std::string listing = jup_test::shell_output(env.dir.path(), "7z l -slt t.zip");
    std::uint64_t size = 0, packed = 0;
    // The leading newline ties the match to the start of a line. Without it, the "Size = " inside
    // the archive's own "Physical Size = " line would be added to the sum.
    const std::regex line("\n(Size|Packed Size) = ([0-9]+)");
    for (std::sregex_iterator it(listing.begin(), listing.end(), line), end; it != end; ++it)
        ((*it)[1] == "Size" ? size : packed) += std::stoull((*it)[2]);
    ASSERT_GT(size, 0u);
    wyn::wyn_volume_stat stat;
    ASSERT_TRUE(fs->get_volume_stat(root("t.zip"), stat, wyn::throw_error_handler));
    // The product comes before the division because packed / size alone would give 0. The items
    // add up to 200000 + 5 + 4 = 200009 bytes, so 4001 packed bytes would give 400100 / 200009,
    // shown as 2%.
    EXPECT_EQ(stat.filesystem_name,
              "ZIP archive, compression " + std::to_string(packed * 100 / size) + "%");
    EXPECT_EQ(stat.total_bytes, size);
    // An archive has no free space of its own to tell.
    EXPECT_EQ(stat.free_bytes, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(stat.label, "t");
}

TEST_F(archive_model, a_ratio_only_for_items_packed_on_their_own)
{
    jup_test::write_file(env.path("src/zeros"), std::string(200000, '\0'));
    // With -ms=on 7z packs files together into solid blocks, with -ms=off each on its own.
    ASSERT_EQ(run_shell(env.path("src"), "zip -qr ../t.zip docs zeros && "
                                         "7z a -bd -ms=on ../solid.7z docs zeros >/dev/null && "
                                         "7z a -bd -ms=off ../apart.7z zeros >/dev/null"),
              0);
    struct row {
        const char* archive;
        const char* item;
        bool ratio;
    };
    const row rows[] = {
        {"t.zip", "zeros", true},
        {"apart.7z", "zeros", true},
        // Packed with others in one block: the block's size is no size of the item's.
        {"solid.7z", "zeros", false},
        {"solid.7z", "docs/a.txt", false},
    };
    auto& formatters = env.registry->formatter_man;
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.archive) + " " + r.item);
        const std::string path = root(r.archive) + "/" + r.item;
        auto file = fs->create_file_by_path(path, wyn::throw_error_handler);
        ASSERT_NE(file, nullptr);
        const std::string text =
            formatters.get_formatter(wyn::attribute_compression)->get_text(file);
        wyn::wyn_file_stat stat;
        ASSERT_TRUE(fs->get_file_stat(path, stat, wyn::throw_error_handler));
        if (r.ratio) {
            EXPECT_TRUE(text.ends_with("%")) << text;
            // stoul stops at the first character that is no digit, so "3%" is read as 3.
            EXPECT_LE(std::stoul(text), 100u);
            EXPECT_EQ(stat.description, "Compression " + text);
        } else {
            EXPECT_EQ(text, "");
            // Without a ratio the whole description is empty; the word "Compression" must not stay
            // behind alone.
            EXPECT_EQ(stat.description, "");
        }
    }
}

TEST_F(archive_model, a_folder_made_inside_a_7z_is_shown_as_a_folder)
{
    ASSERT_EQ(run_shell(env.path("src"), "7z a -bd ../t.7z docs >/dev/null"), 0);
    fs->make_directory(root("t.7z") + "/docs/made", wyn::throw_error_handler);
    auto made = fs->create_file_by_path(root("t.7z") + "/docs/made", wyn::throw_error_handler);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->flags & wyn::file_flag_directory);
    EXPECT_EQ(fs->print_attributes(made->native_attributes).substr(0, 1), "d");
    // The 7z tool reads the archive from disk, so this shows that the folder was written with both
    // its directory attribute and a Unix mode of 0755, not just added to the model in memory.
    EXPECT_EQ(jup_test::shell_output(env.dir.path(),
                                     "7z l -slt t.7z docs/made | grep '^Attributes = '"),
              "Attributes = D drwxr-xr-x\n");
}

TEST_F(archive_model, looking_up_an_absent_entry)
{
    ASSERT_EQ(run_shell(env.path("src"), "zip -qr ../t.zip docs"), 0);
    std::shared_ptr<wyn::wyn_file> file;
    env.registry->filesystem_man.get_by_path(env.path("t.zip"), file, wyn::throw_error_handler);
    auto archive = fs->open_archive(file, false, nullptr, wyn::throw_error_handler);
    ASSERT_NE(archive, nullptr);
    const std::string absent = archive->get_root_path() + "/docs/none";
    // The error handler decides how a missing entry is reported: the silent one leaves a null
    // result, the throwing one raises an exception with the not-found status.
    EXPECT_EQ(archive->get_file_by_path(absent, wyn::silent_error_handler), nullptr);
    try {
        archive->get_file_by_path(absent, wyn::throw_error_handler);
        // Reached only if the lookup returned without throwing. FAIL returns from the test and
        // raises nothing, so the catch below cannot swallow it.
        FAIL();
    } catch (const wyn::wyn_file_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_error_not_found);
    }
    auto entry = archive->get_file_by_path(archive->get_root_path() + "/docs/a.txt",
                                           wyn::throw_error_handler);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, 5u);
    // a.txt holds plain text, so this type does not say that the entry is itself an archive.
    EXPECT_EQ(entry->get_file_type(), wyn::file_type_archive);
}

}  // namespace

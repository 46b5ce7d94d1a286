// Column formatters: captions, geometry, cell texts and the manager's lookup.
#include <gtest/gtest.h>

#include <chrono>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/paths/wyn_formatters.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

// An entry that may carry a compressed size, as archive entries do.
class packed_file : public wyn::wyn_file {
public:
    using wyn_file::wyn_file;
    // Answers for the compressed size only while one is set; in every other case the question goes
    // to the base class.
    std::any get_property(wyn::wyn_property property) override
    {
        if (property == wyn::property_compressed_size && compressed)
            return *compressed;
        return wyn_file::get_property(property);
    }
    std::optional<std::uint64_t> compressed;
};

// An entry whose file system keeps no native attributes.
class bare_file : public wyn::wyn_file {
public:
    using wyn_file::wyn_file;
    // An empty std::any means that the property has no value, whichever one is asked for.
    std::any get_property(wyn::wyn_property) override { return {}; }
};

// Tests build an entry with file() and read a cell with text(), which looks the formatter up
// through the registry's manager as the columns test does.
class formatter_test : public ::testing::Test {
protected:
    std::shared_ptr<wyn::wyn_file> file(const std::string& path, std::uint64_t size = 0,
                                        std::uint32_t flags = 0,
                                        wyn::wyn_time time = wyn::c_not_a_date_time)
    {
        // The mode is a regular file with rw-r--r--, even when the flags say directory. What the
        // size column shows for folders therefore depends on the flags and not on this mode.
        return std::make_shared<packed_file>(fs, path, size, time, flags, 0100644);
    }
    std::string text(wyn::wyn_attribute attribute, const std::shared_ptr<wyn::wyn_file>& f)
    {
        return registry.formatter_man.get_formatter(attribute)->get_text(f);
    }

    jup_test::test_registry registry;
    std::shared_ptr<wyn::wyn_filesystem> fs = std::make_shared<wyn::posix::wyn_posix_filesystem>();
};

TEST_F(formatter_test, columns_have_their_caption_width_and_alignment)
{
    struct column {
        wyn::wyn_attribute id;
        const char* caption;
        int width;
        int align;
    };
    // The columns with numbers, size and compression, have alignment 1 and the others 0.
    const column columns[] = {
        {wyn::attribute_name, "Name", 180, 0},
        {wyn::attribute_ext, "Ext", 90, 0},
        {wyn::attribute_filename, "File Name", 120, 0},
        {wyn::attribute_size, "Size", 90, 1},
        {wyn::attribute_attributes, "Attributes", 80, 0},
        {wyn::attribute_date, "Date Modified", 130, 0},
        {wyn::attribute_compression, "Compression", 90, 1},
    };
    for (const auto& c : columns) {
        SCOPED_TRACE(c.caption);
        wyn::wyn_formatter* f = registry.formatter_man.get_formatter(c.id);
        // ASSERT is needed here because the next lines use the pointer.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->get_id(), c.id);
        EXPECT_EQ(f->get_caption(), c.caption);
        EXPECT_EQ(f->get_default_width(), c.width);
        EXPECT_EQ(f->get_align(), c.align);
    }
}

TEST_F(formatter_test, unknown_attribute_is_an_internal_error)
{
    // Neither value belongs to a column, and the manager must throw rather than return a null
    // pointer, since text() uses the result unchecked.
    for (unsigned id : {0u, 8u}) {
        try {
            registry.formatter_man.get_formatter(static_cast<wyn::wyn_attribute>(id));
            // Reached only when nothing was thrown; without it a silent return would let the test
            // pass.
            ADD_FAILURE() << "no exception for " << id;
        } catch (const wyn::wyn_exception& e) {
            EXPECT_EQ(e.get_status(), wyn::status_error_internal);
            EXPECT_EQ(std::string(e.what()),
                      "can't get formatter by index: " + std::to_string(id));
        }
    }
}

TEST_F(formatter_test, cell_texts)
{
    const auto dir = wyn::file_flag_directory;
    // The parent entry is a directory as well, so the size column has to test for the parent first
    // to show <UP> and not <DIR>.
    const auto parent = wyn::file_flag_directory | wyn::file_flag_parent;
    // A package is a directory that is shown like a file: its size appears in place of <DIR>.
    const auto package = wyn::file_flag_directory | wyn::file_flag_package;
    struct cell {
        std::string path;
        std::uint64_t size;
        std::uint32_t flags;
        wyn::wyn_attribute column;
        std::string expected;
    };
    // An empty file counts as 100% although its share can't be computed by division, whereas 200
    // bytes with no known compressed size leave the cell empty. The parent entry has no extension
    // although its name consists of dots.
    const cell cells[] = {
        {"/d/report.tar.gz", 0, 0, wyn::attribute_name, "report.tar"},
        {"/d/report.tar.gz", 0, 0, wyn::attribute_ext, "gz"},
        {"/d/report.tar.gz", 0, 0, wyn::attribute_filename, "report.tar.gz"},
        {"/d/.bashrc", 0, 0, wyn::attribute_name, ".bashrc"},
        {"/d/.bashrc", 0, 0, wyn::attribute_ext, ""},
        {"/d/README", 0, 0, wyn::attribute_ext, ""},
        {"..", 0, parent, wyn::attribute_filename, ".."},
        {"..", 0, parent, wyn::attribute_ext, ""},
        {"/d/f", 0, 0, wyn::attribute_size, "0"},
        {"/d/f", 999, 0, wyn::attribute_size, "999"},
        {"/d/f", 1000, 0, wyn::attribute_size, "1 000"},
        {"/d/f", 1234, 0, wyn::attribute_size, "1 234"},
        {"/d/f", 1000000, 0, wyn::attribute_size, "1 000 000"},
        {"/d/f", 18446744073709551615ull, 0, wyn::attribute_size,
         "18 446 744 073 709 551 615"},
        {"/d/sub", 4096, dir, wyn::attribute_size, "<DIR>"},
        {"..", 0, parent, wyn::attribute_size, "<UP>"},
        {"/d/App.app", 5000, package, wyn::attribute_size, "5 000"},
        {"/d/f", 1, 0, wyn::attribute_attributes, "-rw-r--r--"},
        {"..", 0, parent, wyn::attribute_attributes, ""},
        {"/d/f", 0, 0, wyn::attribute_date, ""},
        {"/d/empty", 0, 0, wyn::attribute_compression, "100%"},
        {"/d/unknown", 200, 0, wyn::attribute_compression, ""},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.path + " column " + std::to_string(c.column));
        EXPECT_EQ(text(c.column, file(c.path, c.size, c.flags)), c.expected);
    }
}

// A file names itself from its name offset on: a listed entry by its name alone, a file found
// below a search's start with the folders on the way, from the start folder's own name on.
TEST_F(formatter_test, name_columns_show_the_folders_below_the_listing)
{
    struct cell {
        std::string path;
        std::int32_t name_offset;
        std::string folder, name, filename, ext;
    };
    // The folder is what lies between the offset and the file's own name. In /t/src/readme.txt
    // offset 3 points at the s of src, so src/ is shown. In /d/report.tar.gz offset 2 points at
    // the last slash, so nothing is left. The offset -1 gives no folder either.
    const cell cells[] = {
        // Listings: the offset is the listed folder's length.
        {"/d/report.tar.gz", 2, "", "report.tar", "report.tar.gz", "gz"},
        {"/etc", 1, "", "etc", "etc", ""},
        {"/d/f.txt", -1, "", "f", "f.txt", "txt"},
        {"sftp://u@h/home/u/notes.txt", 17, "", "notes", "notes.txt", "txt"},
        // A search in /t/src: the offset is where the start folder's name begins.
        {"/t/src/readme.txt", 3, "src/", "src/readme", "src/readme.txt", "txt"},
        {"/t/src/a.d/deep/readme_old.md", 3, "src/a.d/deep/", "src/a.d/deep/readme_old",
         "src/a.d/deep/readme_old.md", "md"},
        {"/t/src/deep/.hidden", 3, "src/deep/", "src/deep/.hidden", "src/deep/.hidden", ""},
        {"sftp://u@h/srv/data/x/y.bin", 15, "data/x/", "data/x/y", "data/x/y.bin", "bin"},
        // An offset past the path names nothing more than the file.
        {"/d/f.txt", 40, "", "f", "f.txt", "txt"},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.path + " from " + std::to_string(c.name_offset));
        auto f = file(c.path);
        // file() takes no offset, so it is set afterwards, before any formatter reads the entry.
        f->name_offset = c.name_offset;
        EXPECT_EQ(wyn::listed_folder_of(*f), c.folder);
        EXPECT_EQ(text(wyn::attribute_name, f), c.name);
        EXPECT_EQ(text(wyn::attribute_filename, f), c.filename);
        EXPECT_EQ(text(wyn::attribute_ext, f), c.ext);
        // The file keeps its own path: commands act on it, not on the text shown.
        EXPECT_EQ(f->path, c.path);
    }
}

TEST_F(formatter_test, attributes_unknown_without_native_value_or_file_system)
{
    // The first entry has no file system to ask, the second has one but returns no native value;
    // both must end in question marks and not in a crash or an empty cell.
    auto no_fs = std::make_shared<packed_file>(nullptr, "/d/f", 1, wyn::c_not_a_date_time, 0, 0);
    EXPECT_EQ(text(wyn::attribute_attributes, no_fs), "???");
    auto bare = std::make_shared<bare_file>(fs, "/d/f", 1, wyn::c_not_a_date_time, 0, 0);
    EXPECT_EQ(text(wyn::attribute_attributes, bare), "???");
}

TEST_F(formatter_test, date_is_local_time_of_the_modification)
{
    const wyn::wyn_time when{std::chrono::seconds(1700000000)};
    const std::time_t t = 1700000000;
    // The expected text is computed from the same instant with the C library, so the test holds in
    // whatever time zone the machine is set to.
    std::tm local{};
    localtime_r(&t, &local);
    char expected[64];
    std::strftime(expected, sizeof expected, "%x %H:%M", &local);
    EXPECT_EQ(text(wyn::attribute_date, file("/d/f", 0, 0, when)), expected);
}

// The share is compressed by full size, 50 of 200 bytes, hence 25%.
TEST_F(formatter_test, compression_share_of_known_sizes)
{
    auto f = std::make_shared<packed_file>(fs, "/d/a.zip", 200, wyn::c_not_a_date_time, 0, 0);
    f->compressed = 50;
    EXPECT_EQ(text(wyn::attribute_compression, f), "25%");
    EXPECT_EQ(wyn::get_file_compressed_size(f), 50u);
    // Without a value the helper returns 0xFFFFFFFF as its mark for unknown, and the column must
    // show nothing instead of calculating a share from that mark.
    f->compressed.reset();
    EXPECT_EQ(wyn::get_file_compressed_size(f), 0xFFFFFFFFu);
    EXPECT_EQ(text(wyn::attribute_compression, f), "");
}

}  // namespace

// The format registry over modules of the supported layout whose format lists are made up.
#include <gtest/gtest.h>

#include <cstdlib>

#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_fixture.h"

namespace {

using wyn::zip::wyn_7zip_filesystem;

class archive_registry : public ::testing::Test {
protected:
    std::shared_ptr<wyn_7zip_filesystem> load(const char* module)
    {
        const std::string path = std::string(JUP_TEST_PLUGIN_DIR) + "/" + module;
        ::setenv("JUP_7Z_MODULE", path.c_str(), 1);
        jup_test::test_log().clear();
        std::shared_ptr<wyn_7zip_filesystem> fs;
        try {
            fs = std::make_shared<wyn_7zip_filesystem>(env.local);
        } catch (...) {
            ::unsetenv("JUP_7Z_MODULE");
            throw;
        }
        ::unsetenv("JUP_7Z_MODULE");
        return fs;
    }

    jup_test::archive_env env;
};

TEST_F(archive_registry, extensions_map_to_the_format_registered_last)
{
    auto fs = load("fake_7z_formats.so");
    ASSERT_EQ(fs->formats().size(), 2u);
    const auto upper = fs->formats()[0];
    const auto bzip2 = fs->formats()[1];
    EXPECT_EQ(upper->name, "upper");
    // "Z" of the first and "z" of the second: the later one wins for either case.
    EXPECT_EQ(fs->find_format_by_extension("Z"), bzip2);
    EXPECT_EQ(fs->find_format_by_extension("z"), bzip2);
    EXPECT_EQ(fs->find_format_by_extension("UP"), upper);
    // Doubled and outer blanks give no empty key, but stay in the stored list.
    EXPECT_EQ(fs->find_format_by_extension(""), nullptr);
    EXPECT_EQ(upper->extensions, (std::vector<std::string>{"Z", "up", ""}));
    EXPECT_EQ(bzip2->extensions, (std::vector<std::string>{"", "z"}));
    EXPECT_FALSE(bzip2->enabled);
    EXPECT_TRUE(jup_test::test_log().contains("archive registered: \"bzip2\" ->  z, disabled"));
    EXPECT_EQ(fs->find_format_by_name("BZIP2"), bzip2);
    EXPECT_TRUE(fs->is_path_accepted("Upper:/x"));
}

TEST_F(archive_registry, a_module_without_a_format_count_registers_nothing)
{
    auto fs = load("fake_7z_no_formats_count.so");
    EXPECT_TRUE(fs->formats().empty());
}

TEST_F(archive_registry, only_the_first_format_without_handler_property2)
{
    try {
        load("fake_7z_format_zero.so");
        FAIL() << "format 1 was read";
    } catch (const wyn::wyn_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_error_no_proc);
        EXPECT_NE(std::string(e.what()).find("get_handler_property_procs"), std::string::npos);
    }
}

}  // namespace

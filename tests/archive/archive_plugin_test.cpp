// The archive plug-in as the program loads it: jup7z.so beside the program over the real
// 7-Zip module, refusing modules of another interface layout.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/archive_fixture.h"
#include "wyn_plugin.h"

namespace {

using jup_test::archive_env;
using jup_test::run_shell;
using jup_test::shell_output;

// With the variable unset the plug-in path becomes "/jup7z.so", and the dlopen assertion reports
// the failure.
std::string bin_dir()
{
    const char* dir = std::getenv("JUP_BIN_DIR");
    return dir ? dir : "";
}

// Sets an environment variable while it lives.
class scoped_env {
public:
    // The name is kept as a pointer and must outlive the object; callers pass literals. The old
    // value is copied before setenv, which may invalidate what getenv returned.
    scoped_env(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // An empty old_ is taken to mean that the variable was not set before.
    ~scoped_env()
    {
        if (old_.empty())
            ::unsetenv(name_);
        else
            ::setenv(name_, old_.c_str(), 1);
    }

private:
    const char* name_;
    std::string old_;
};

TEST(archive_plugin, refuses_a_module_of_another_layout)
{
    archive_env env;
    // The plug-in is loaded by hand, not through the file system manager, so that the entry's
    // return code can be checked. RTLD_NOW makes an unresolved function fail here and not at a
    // later call.
    void* plugin = ::dlopen((bin_dir() + "/jup7z.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<wyn::wyn_create_plugin_proc>(::dlsym(plugin, "create_plugin"));
    ASSERT_NE(entry, nullptr);
    // The plug-in exports its entry and nothing the 7-Zip module could mistake for its own.
    for (const char* name : {"SysAllocString", "SysFreeString", "VariantClear", "SysStringLen"})
        EXPECT_EQ(::dlsym(plugin, name), nullptr) << name;

    // Both modules have to be refused in the same way: code 1003, no file system handed out, and a
    // log line that tells the user which file was turned down.
    for (const char* module : {"fake_7z_layout_one.so", "fake_7z_no_module_prop.so"}) {
        SCOPED_TRACE(module);
        const std::string path = std::string(JUP_TEST_PLUGIN_DIR) + "/" + module;
        // Set before the entry is called, and restored at the end of each round.
        scoped_env use("JUP_7Z_MODULE", path);
        // Without this, messages from the first module could satisfy the checks for the second.
        jup_test::test_log().clear();
        wyn::wyn_filesystem_plugin_arg arg{env.local, &env.registry->registry,
                                           wyn::wyn_log::instance_ptr()};
        // Declared inside the loop so that it is gone before dlclose unmaps the plug-in's code.
        std::shared_ptr<wyn::wyn_filesystem> out;
        EXPECT_EQ(entry(&arg, out), 1003);
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(jup_test::test_log().contains(path));
        EXPECT_TRUE(jup_test::test_log().contains("unsupported interface layout"));
    }
    ::dlclose(plugin);
}

// The names in `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    // The iterator skips "." and ".." and gives no fixed order, hence the sort. It throws if the
    // directory does not exist.
    for (const auto& item : std::filesystem::directory_iterator(dir))
        names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// At quit the program lets go of its file systems with no idle pass before: the plug-in's
// private folder goes all the same, whichever archive the panel was reading.
TEST(archive_plugin, its_private_folder_goes_when_the_program_lets_go)
{
    struct place {
        const char* what;
        std::vector<std::string> archives;  // from the outermost in
        const char* entry;
        const char* bytes;
    };
    // Each row goes one archive deeper, and its entry is read from the innermost one.
    const place places[] = {
        {"an archive", {"a.zip"}, "top.txt", "top"},
        {"an archive inside it", {"a.zip", "inner.7z"}, "x.txt", "x-data"},
        {"two levels down", {"a.zip", "inner.7z", "deep.zip"}, "d.txt", "deep"},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.what);
        archive_env env;
        // Built from the inside out, since each archive must exist before the next one packs it:
        // deep.zip, then inner.7z, then a.zip.
        ASSERT_EQ(run_shell(env.dir.path(),
                            "mkdir -p tmp deep inner top && printf deep > deep/d.txt && "
                            "(cd deep && zip -q ../inner/deep.zip d.txt) && "
                            "printf x-data > inner/x.txt && "
                            "(cd inner && 7z a -bd ../top/inner.7z x.txt deep.zip) && "
                            "printf top > top/top.txt && "
                            "(cd top && zip -q ../a.zip top.txt inner.7z)"),
                  0);
        const std::string tmp = env.path("tmp");
        // Points temporary files at an empty folder of this round before the plug-in is loaded, so
        // whatever appears there comes from this round alone.
        scoped_env use("TMPDIR", tmp);
        env.registry->filesystem_man.set_plugin_dir(bin_dir());
        env.registry->filesystem_man.init();
        for (const auto& fs : env.registry->filesystem_man.filesystems())
            if (fs->is_path_accepted("zip://x")) env.archives = fs;
        ASSERT_NE(env.archives, nullptr);

        // Each step feeds the root just found into the next lookup. The path goes from the
        // directory to "zip:/.../a.zip", then to "7z:/zip:/.../a.zip/inner.7z". The argument is a
        // temporary string, so writing the result into folder does not disturb it.
        std::string folder = env.dir.path();
        for (const auto& name : p.archives)
            ASSERT_TRUE(env.registry->filesystem_man.is_plugin_root(folder + "/" + name, false,
                                                                    folder));
        // The ".." entry alone makes one, so more than one means that real items were listed.
        EXPECT_GT(env.list(folder).size(), 1u);
        auto stream = env.archives->create_stream(folder + "/" + p.entry, wyn::mode_read,
                                                  wyn::disposition_open_existing,
                                                  wyn::throw_error_handler);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(jup_test::read_stream(stream), p.bytes);
        const auto stores = names_in(tmp);
        // One private folder serves all levels, however deep the nesting. The assertion also
        // guards front(), which is undefined on an empty vector.
        ASSERT_EQ(stores.size(), 1u);
        EXPECT_TRUE(stores.front().starts_with("temp_jup-")) << stores.front();

        // The panels go, then the file systems.
        stream.reset();
        // The open stream and this extra reference have to go before the registry; either could
        // otherwise keep the file system, and with it the private folder, alive past the check.
        env.archives.reset();
        env.registry.reset();
        // Checked while env still exists. The tmp folder itself remains and only its contents must
        // be gone.
        EXPECT_EQ(names_in(tmp), std::vector<std::string>{});
    }
}

// Loads the plug-in through the file system manager, as the program does, and packs a.zip with a
// folder, a large file and a nested 7z.
class archive_plugin_loaded : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(run_shell(env.dir.path(), "mkdir -p src/docs/sub inner && "
                                            "printf alpha > src/docs/a.txt && "
                                            "printf beta > src/docs/sub/b.txt && "
                                            "printf x-data > inner/x.txt"),
                  0);
        // 3 << 20 is 3145728 bytes. Random data hardly compresses, so the packed entry stays about
        // as large and reading it takes more than a small buffer.
        jup_test::write_file(env.path("src/big.bin"), jup_test::random_bytes(3 << 20, 7));
        ASSERT_EQ(run_shell(env.path("inner"), "7z a -bd ../src/inner.7z x.txt"), 0);
        ASSERT_EQ(run_shell(env.path("src"), "zip -qr ../a.zip docs big.bin inner.7z"), 0);
        env.registry->filesystem_man.set_plugin_dir(bin_dir());
        // Cleared just before init, so the registration messages checked later come from this
        // load.
        jup_test::test_log().clear();
        env.registry->filesystem_man.init();
        for (const auto& fs : env.registry->filesystem_man.filesystems())
            if (fs->is_path_accepted("zip://x")) env.archives = fs;
        ASSERT_NE(env.archives, nullptr);
    }

    archive_env env;
};

TEST_F(archive_plugin_loaded, registers_the_module_formats)
{
    const auto& log = jup_test::test_log();
    EXPECT_TRUE(log.contains("7zip plugin started"));
    // The trailing space shows that more extensions follow "docx" in the log line.
    EXPECT_TRUE(log.contains("archive registered: \"zip\" -> zip z01 zipx jar xpi odt ods docx "));
    EXPECT_TRUE(log.contains("archive registered: \"bzip2\" -> bz2 bzip2 tbz2 tbz, disabled"));
    // A codec that cannot be loaded is logged and does not stop the formats from being registered.
    EXPECT_TRUE(log.contains("failed to load codec: \"Codecs/Rar29.so\""));
    EXPECT_TRUE(env.archives->is_path_accepted("zip://a.zip"));
    // The prefix is matched without regard to case. The prefix alone decides: the fixture makes no
    // bz2 file, yet its path is accepted, while an unknown prefix or none is refused.
    EXPECT_TRUE(env.archives->is_path_accepted("ZIP://a.zip"));
    EXPECT_TRUE(env.archives->is_path_accepted("bzip2://a.bz2"));
    EXPECT_FALSE(env.archives->is_path_accepted("foo://a.zip"));
    EXPECT_FALSE(env.archives->is_path_accepted("/a.zip"));
}

TEST_F(archive_plugin_loaded, maps_the_module_only_once_an_archive_is_opened)
{
    // The formats are read at start; the module's code waits for the first archive.
    EXPECT_TRUE(env.archives->is_path_accepted("zip://a.zip"));
    // Has to come before the listing below, which is the first access that needs the module's
    // code.
    EXPECT_FALSE(jup_test::maps_file("7z.so"));
    // Four names: "..", docs, big.bin and inner.7z.
    EXPECT_EQ(env.list("zip:/" + env.path("a.zip")).size(), 4u);
    EXPECT_TRUE(jup_test::maps_file("7z.so"));
    EXPECT_TRUE(jup_test::test_log().contains("module loaded: "));
}

TEST_F(archive_plugin_loaded, enters_archives_and_reads_entries)
{
    const std::string zip = env.path("a.zip");
    std::string root;
    ASSERT_TRUE(env.registry->filesystem_man.is_plugin_root(zip, false, root));
    EXPECT_EQ(root, "zip:/" + zip);
    // zip -r stores entries in the order the directory yields them, which varies between disks, so
    // names are sorted before comparing.
    auto sorted = [&](const std::string& path) {
        auto names = env.list(path);
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(sorted(root), (std::vector<std::string>{"..", "big.bin", "docs", "inner.7z"}));
    EXPECT_EQ(sorted(root + "/docs"), (std::vector<std::string>{"..", "a.txt", "sub"}));

    // A 3 MiB entry read through a stream is what unzip gives.
    auto stream = env.archives->create_stream(root + "/big.bin", wyn::mode_read,
                                              wyn::disposition_open_existing,
                                              wyn::throw_error_handler);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(jup_test::read_stream(stream), shell_output(env.dir.path(), "unzip -p a.zip big.bin"));

    // An archive inside the archive.
    std::string nested;
    ASSERT_TRUE(env.registry->filesystem_man.is_plugin_root(root + "/inner.7z", false, nested));
    // The inner format goes in front of the complete outer path, so prefixes read from the
    // innermost archive outwards.
    EXPECT_EQ(nested, "7z:/zip:/" + zip + "/inner.7z");
    EXPECT_EQ(env.list(nested), (std::vector<std::string>{"..", "x.txt"}));
    auto inner = env.archives->create_stream(nested + "/x.txt", wyn::mode_read,
                                             wyn::disposition_open_existing,
                                             wyn::throw_error_handler);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(jup_test::read_stream(inner), "x-data");

    wyn::wyn_volume_stat stat;
    // Asked for a folder below the root, the answer still describes the whole archive: the label
    // is "a", from a.zip, not "docs".
    ASSERT_TRUE(env.archives->get_volume_stat(root + "/docs", stat, wyn::throw_error_handler));
    EXPECT_EQ(stat.label, "a");
    EXPECT_TRUE(stat.filesystem_name.starts_with("ZIP archive, compression ")) << stat.filesystem_name;
}

}  // namespace

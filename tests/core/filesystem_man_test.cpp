// Path routing and file-system plug-in loading of the file-system manager.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/services/wyn_filesystem_man.h"
#include "support/fake_services.h"
#include "support/recording_handler.h"
#include "support/test_support.h"
#include "tests/plugins/stub_filesystem.h"
#include "wyn_path_api.h"

namespace {

using jup_test::stub_filesystem;

// Records every question and answers skip.
struct recording_handler : jup_test::recording_handler {
    recording_handler() { otherwise = wyn::action_skip; }
};

std::shared_ptr<stub_filesystem> make_local()
{
    return std::make_shared<stub_filesystem>("local", std::vector<std::string>{"/"}, false);
}

// The name each file system gives itself, in routing order.
std::vector<std::string> names(const wyn::wyn_filesystem_man& manager)
{
    std::vector<std::string> out;
    for (const auto& fs : manager.filesystems())
        out.push_back(fs->print_attributes(0));
    return out;
}

std::string name_of(const std::shared_ptr<wyn::wyn_filesystem>& fs)
{
    return fs ? fs->print_attributes(0) : "none";
}

// What the loader says about a library that cannot be opened.
std::string loader_error(const std::string& library)
{
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_EQ(handle, nullptr) << library;
    const char* error = dlerror();
    return error ? error : "";
}

std::size_t lines_with(const std::string& text)
{
    const auto lines = jup_test::test_log().lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// ------------------------------------------------------------------------------------------
// Routing

TEST(filesystem_man_routing, local_paths_go_to_the_local_file_system)
{
    auto local = make_local();
    wyn::wyn_filesystem_man manager(local);
    recording_handler handler;

    EXPECT_EQ(manager.get_by_path("/tmp", handler), local);

    std::shared_ptr<wyn::wyn_file> file;
    EXPECT_EQ(manager.get_by_path("/tmp/a.txt", file, handler), local);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, "/tmp/a.txt");
    EXPECT_TRUE(handler.questions.empty());
}

TEST(filesystem_man_routing, unroutable_paths_ask_the_handler_and_give_nothing)
{
    wyn::wyn_filesystem_man manager(make_local());
    const auto sentinel = std::make_shared<wyn::wyn_file>(nullptr, "untouched", 0,
                                                          wyn::c_not_a_date_time, 0, 0);
    for (const std::string path : {"zip:/x.zip:/a", "ftp://host/a", "relative/name", ""}) {
        SCOPED_TRACE(path);
        recording_handler handler;
        EXPECT_EQ(manager.get_by_path(path, handler), nullptr);
        auto file = sentinel;
        EXPECT_EQ(manager.get_by_path(path, file, handler), nullptr);
        EXPECT_EQ(file, sentinel);

        ASSERT_EQ(handler.questions.size(), 2u);
        for (const auto& q : handler.questions) {
            EXPECT_EQ(q.status, wyn::status_error_invalid_path);
            EXPECT_EQ(q.place, wyn::place_find_filesystem);
            EXPECT_EQ(q.path, path);
            EXPECT_EQ(q.allowed, wyn::action_abort | wyn::action_skip);
            EXPECT_TRUE(q.text.starts_with("error happens during look_for_filesystem")) << q.text;
        }
    }
}

TEST(filesystem_man_routing, throw_handler_raises_the_file_exception)
{
    wyn::wyn_filesystem_man manager(make_local());
    try {
        manager.get_by_path("zip:/x.zip:/a", wyn::throw_error_handler);
        FAIL() << "no exception";
    } catch (const wyn::wyn_file_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_error_invalid_path);
        EXPECT_EQ(e.get_path(), "zip:/x.zip:/a");
        EXPECT_TRUE(std::string(e.what()).starts_with("error happens during look_for_filesystem"))
            << e.what();
    }
}

TEST(filesystem_man_routing, without_plugins_nothing_opens_archives)
{
    wyn::wyn_filesystem_man manager(make_local());
    std::string root = "unchanged";
    EXPECT_FALSE(manager.is_plugin_root("/a/b.arc", true, root));
    EXPECT_EQ(root, "unchanged");
}

// ------------------------------------------------------------------------------------------
// Loading

// A folder of its own for each test, with the test plug-ins copied in under the names the
// manager loads. Copies, not links: the loader would take links to one file for one library.
class filesystem_man_loading : public ::testing::Test {
protected:
    void SetUp() override
    {
        jup_test::test_log().clear();
        manager.set_plugin_dir(dir.path());
    }

    void install(const std::string& plugin, const std::string& name)
    {
        std::filesystem::copy_file(std::string(JUP_TEST_PLUGIN_DIR) + "/" + plugin + ".so",
                                   dir / (name + ".so"));
    }

    jup_test::temp_dir dir;
    jup_test::test_registry registry;
    wyn::wyn_filesystem_man manager{make_local()};
};

struct loading_case {
    std::map<std::string, std::string> installed;  // name -> test plug-in
    std::vector<std::string> expected;
};

TEST_F(filesystem_man_loading, list_keeps_the_fixed_order_of_whatever_loads)
{
    const std::vector<loading_case> cases = {
        {{}, {"local"}},
        {{{"jup7z", "test_fs_plugin"}, {"jup_net", "test_no_entry_plugin"},
          {"jup_ios", "test_failing_plugin"}},
         {"local", "jup7z"}},
        {{{"jup7z", "test_failing_plugin"}, {"jup_net", "test_fs_plugin"},
          {"jup_ios", "test_fs_plugin"}},
         {"local", "jup_net", "jup_ios"}},
        {{{"jup_social", "test_fs_plugin"}, {"jup_ios", "test_fs_plugin"},
          {"jup_net", "test_fs_plugin"}, {"jup7z", "test_fs_plugin"}},
         {"local", "jup7z", "jup_net", "jup_ios", "jup_social"}},
        // A faulty entry that lets its exception escape must not stop the start-up.
        {{{"jup7z", "test_throwing_plugin"}, {"jup_ios", "test_fs_plugin"}},
         {"local", "jup_ios"}},
    };
    for (const auto& c : cases) {
        jup_test::temp_dir folder;
        wyn::wyn_filesystem_man case_manager(make_local());
        case_manager.set_plugin_dir(folder.path());
        std::string trace;
        for (const auto& [name, plugin] : c.installed) {
            std::filesystem::copy_file(std::string(JUP_TEST_PLUGIN_DIR) + "/" + plugin + ".so",
                                       folder / (name + ".so"));
            trace += name + "=" + plugin + " ";
        }
        SCOPED_TRACE(trace);
        case_manager.init();
        EXPECT_EQ(names(case_manager), c.expected);
    }
}

TEST_F(filesystem_man_loading, plugins_get_the_host_registry_and_log)
{
    install("test_fs_plugin", "jup_net");
    install("test_failing_plugin", "jup_ios");
    manager.init();

    EXPECT_TRUE(jup_test::test_log().contains("plugin jup_net started: host serves / 1, "
                                              "services 1"));
    // A line the plug-in logs lands in the host's log; the plug-in sees the host's registry
    // and main thread.
    EXPECT_TRUE(jup_test::test_log().contains(
        "plugin shares the host's log 1, registry 1; main thread 1, worker 0"));
    EXPECT_TRUE(jup_test::test_log().contains("std::exception: test plugin fails"));
}

TEST_F(filesystem_man_loading, libraries_that_cannot_be_opened_are_logged_with_the_loader_text)
{
    install("test_no_entry_plugin", "jup_net");
    jup_test::write_file(dir / "jup_ios.so", "not a library");
    manager.init();

    EXPECT_EQ(names(manager), std::vector<std::string>{"local"});
    for (const std::string name : {"jup7z", "jup_ios", "jup_social"}) {
        const std::string library = dir / (name + ".so");
        const std::string expected = "error loading: " + library + ", err = " +
                                     loader_error(library);
        EXPECT_TRUE(jup_test::test_log().contains(expected)) << expected;
    }
    // A library without the entry is simply not a plug-in.
    EXPECT_EQ(lines_with("jup_net.so"), 0u);
}

TEST_F(filesystem_man_loading, routing_asks_local_first_then_plugins_in_loading_order)
{
    install("test_fs_plugin", "jup_ios");
    install("test_fs_plugin", "jup_net");
    manager.init();
    recording_handler handler;

    EXPECT_EQ(name_of(manager.get_by_path("/tmp", handler)), "local");
    EXPECT_EQ(name_of(manager.get_by_path("any://x", handler)), "jup_net");
    EXPECT_EQ(name_of(manager.get_by_path("jup_ios://device/a", handler)), "jup_ios");
    EXPECT_EQ(manager.get_by_path("jup7z://a", handler), nullptr);
    EXPECT_EQ(handler.questions.size(), 1u);

    std::string root;
    EXPECT_TRUE(manager.is_plugin_root("/a/b.arc", false, root));
    EXPECT_EQ(root, "jup_net://a/b.arc");
    EXPECT_FALSE(manager.is_plugin_root("/a/b.txt", false, root));
}

TEST_F(filesystem_man_loading, idle_reaches_every_file_system_local_first)
{
    install("test_fs_plugin", "jup7z");
    install("test_fs_plugin", "jup_ios");
    manager.init();
    jup_test::test_log().clear();

    manager.process_idle();

    std::vector<std::string> idle;
    for (const auto& line : jup_test::test_log().lines())
        if (auto at = line.find("idle "); at != std::string::npos)
            idle.push_back(line.substr(at + 5, line.size() - at - 6));
    EXPECT_EQ(idle, (std::vector<std::string>{"local", "jup7z", "jup_ios"}));
}

TEST_F(filesystem_man_loading, unknown_or_relative_folders_load_nothing)
{
    // The relative folder holds a loadable plug-in; loading it would depend on the current
    // directory, as a bare name would depend on the loader's search path.
    std::filesystem::create_directory(dir / "plugins");
    std::filesystem::copy_file(std::string(JUP_TEST_PLUGIN_DIR) + "/test_fs_plugin.so",
                               dir / "plugins/jup7z.so");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());

    for (const std::string folder : {"", "plugins", "./plugins"}) {
        SCOPED_TRACE(folder);
        jup_test::test_log().clear();
        wyn::wyn_filesystem_man case_manager(make_local());
        case_manager.set_plugin_dir(folder);
        case_manager.init();
        EXPECT_EQ(names(case_manager), std::vector<std::string>{"local"});
        EXPECT_EQ(lines_with("file system plugins are not loaded"), 1u);
        EXPECT_EQ(lines_with("error loading"), 0u);
        EXPECT_EQ(lines_with("plugin jup7z started"), 0u);
    }
    std::filesystem::current_path(previous);
}

TEST_F(filesystem_man_loading, default_folder_is_the_executables)
{
    // The test program's folder holds none of the plug-ins.
    const std::string exec_dir = wyn::path_api::get_exec_dir();
    ASSERT_FALSE(exec_dir.empty());
    wyn::wyn_filesystem_man default_manager(make_local());
    default_manager.init();

    EXPECT_EQ(names(default_manager), std::vector<std::string>{"local"});
    EXPECT_TRUE(jup_test::test_log().contains("error loading: " + exec_dir + "/jup7z.so, err = "));
}

}  // namespace

// The network file system as the host meets it: loaded through the real plug-in loader from
// the program's folder, sharing the host's log, registry and main thread, and answering
// "not connected" for every server path while no session serves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "packers/jup_net/wyn_net_filesystem.h"
#include "support/fake_services.h"
#include "support/recording_handler.h"
#include "support/test_support.h"
#include "tests/net/net_test_support.h"

namespace {

using jup_test::recording_handler;
using jup_test::test_log;

std::size_t log_lines_with(const std::string& text)
{
    std::size_t count = 0;
    for (const auto& line : test_log().messages())
        count += line.find(text) != std::string::npos;
    return count;
}

// A saved entry without a user or password (a hand-edited file) loads, and so does the
// plug-in with its places.
TEST(NetPlugin, LoadsSavedConnectionsWithUnreadableValues)
{
    test_log().clear();
    jup_test::test_registry reg;
    reg.options.set_string("net_connections.0001.host", "h.example");
    reg.options.set_value_int("net_connections.0001.port", 2121);
    reg.filesystem_man.set_plugin_dir(std::getenv("JUP_BIN_DIR"));
    reg.filesystem_man.init();
    recording_handler handler;
    ASSERT_TRUE(reg.filesystem_man.get_by_path("ftp://h/x", handler));
    wyn::wyn_shortcut_list places;
    for (const auto& provider : reg.shortcut_man.get_list())
        if (provider->get_type() == wyn::provider_network && provider->get_rank() == 400)
            provider->add_shortcuts(places);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places.front()->get_path(), "ftp://h.example:2121");
    EXPECT_EQ(places.front()->get_caption(), "unknown");
    EXPECT_EQ(places.front()->get_flags(), 30u);
    EXPECT_EQ(log_lines_with("load net config: ready, 1 connections loaded"), 1u);
    EXPECT_EQ(log_lines_with("load net config: an unreadable user or password is taken as empty"),
              1u);
}

TEST(NetPlugin, LoadsThroughTheHostLoaderAndSharesItsState)
{
    test_log().clear();
    jup_test::test_registry reg;
    reg.filesystem_man.set_plugin_dir(std::getenv("JUP_BIN_DIR"));
    reg.filesystem_man.init();
    // What only connections need waits for the first one: this program has made none.
    for (const char* library : {"libssl.so", "libcrypto.so", "libssh2.so", "libimobiledevice"})
        EXPECT_FALSE(jup_test::maps_file(library)) << library;

    // The other plug-ins built beside the program load too; the network one serves ftp://.
    const auto& filesystems = reg.filesystem_man.filesystems();
    recording_handler handler;
    const auto fs = reg.filesystem_man.get_by_path("ftp://h/x", handler);
    ASSERT_TRUE(fs);
    EXPECT_NE(std::find(filesystems.begin(), filesystems.end(), fs), filesystems.end());

    // The plug-in's lines reach the host's log, in the entry's order; the iOS plug-in, loaded
    // after it, writes the same texts in its own order.
    const std::vector<std::string> expected = {
        "net plugin started", "add net filesystem", "add net shortcut provider",
        "service is registered: inet.http", "service is registered: inet.shortcut",
        "net plugin started", "add net shortcut provider", "add net filesystem"};
    std::vector<std::string> seen;
    for (const auto& line : test_log().messages())
        if (std::find(expected.begin(), expected.end(), line) != expected.end())
            seen.push_back(line);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(jup_test::wait_until([] { return log_lines_with("reactor thread started") == 1; }));

    // The named services and the provider are the host's.
    EXPECT_TRUE(reg.registry.external_services.find_services("inet.http"));
    EXPECT_TRUE(reg.registry.external_services.find_services("inet.shortcut"));
    int network_providers = 0;
    for (const auto& provider : reg.shortcut_man.get_list())
        network_providers += provider->get_type() == wyn::provider_network;
    EXPECT_EQ(network_providers, 1);

    // The host's main thread is the plug-in's main thread, and no other thread is.
    test_log().clear();
    fs->on_idle();
    EXPECT_EQ(log_lines_with("on_idle outside the main thread"), 0u);
    std::thread([&] { fs->on_idle(); }).join();
    EXPECT_EQ(log_lines_with("on_idle outside the main thread"), 1u);

    fs->read_directory("ftp://bob:s3cret@h/pub", *std::make_unique<wyn::wyn_file_list>(),
                       wyn::call_sync, handler, nullptr);
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].status, wyn::status_not_connected);
    EXPECT_EQ(handler.questions[0].text.find("s3cret"), std::string::npos);
    EXPECT_EQ(log_lines_with("s3cret"), 0u);
}

TEST(NetFilesystem, EveryOperationAnswersNotConnectedWithoutASession)
{
    jup_test::net_fixture net;
    auto& fs = *net.filesystem;
    const std::string path = "ftp://h/pub/x";
    recording_handler handler;
    wyn::wyn_file_list list;

    fs.read_directory(path, list, wyn::call_sync, handler, nullptr);
    fs.make_directory(path, handler);
    EXPECT_EQ(fs.get_current_dir(path, handler), path);
    fs.set_current_dir(path, handler);
    fs.delete_file(path, handler);
    fs.rename_file(path, "ftp://h/pub/y", handler);
    fs.unmount_volume(path, handler);
    EXPECT_FALSE(fs.create_stream(path, wyn::mode_read, wyn::disposition_open_existing,
                                  handler));
    EXPECT_FALSE(fs.create_task(wyn::verb_delete, path, {}, nullptr, handler));
    EXPECT_TRUE(list.empty());

    const std::vector<std::pair<int, std::string>> places = {
        {3, "read_directory"}, {2, "make_directory"},  {16, "get_current_dir"},
        {17, "set_current_dir"}, {12, "delete_file"},  {15, "rename_file"},
        {24, "unmount_volume"},  {5, "create_stream"}, {24, "create_task"}};
    ASSERT_EQ(handler.questions.size(), places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        const auto& question = handler.questions[i];
        EXPECT_EQ(question.status, wyn::status_not_connected) << places[i].second;
        EXPECT_EQ(question.place, places[i].first) << places[i].second;
        EXPECT_EQ(question.path, path) << places[i].second;
        EXPECT_EQ(question.allowed, wyn::action_abort) << places[i].second;
        EXPECT_NE(question.text.find(places[i].second), std::string::npos);
    }

    // Quiet answers.
    EXPECT_FALSE(fs.can_unmount_volume(path, handler));
    wyn::wyn_volume_stat stat;
    EXPECT_FALSE(fs.get_volume_stat(path, stat, handler));
    std::string target;
    EXPECT_FALSE(fs.parse_link(path, target, handler));
    EXPECT_EQ(handler.questions.size(), places.size());
    EXPECT_EQ(fs.get_volume_mount_point("ftp://u:p@H:21/a/b", handler), "ftp://u@H");
    // The low bits callers rely on, then what no protocol of it does, then what FTP adds.
    EXPECT_EQ(fs.get_flags() & 0xff, 31u);
    const std::uint32_t shared = wyn::filesystem_flag_no_links |
                                 wyn::filesystem_flag_no_live_listing |
                                 wyn::filesystem_flag_no_offered_failures |
                                 wyn::filesystem_flag_no_rename_overwrite;
    const std::uint32_t ftp_only = wyn::filesystem_flag_no_attributes |
                                   wyn::filesystem_flag_no_stream_write |
                                   wyn::filesystem_flag_no_stream_read;
    EXPECT_EQ(fs.get_flags(), 31u | shared);
    EXPECT_EQ(fs.get_path_flags("sftp://h/a"), 31u | shared);
    EXPECT_EQ(fs.get_path_flags("FTP://h/a"), 31u | shared | ftp_only);
    EXPECT_EQ(fs.get_path_flags("ftps://h/a"), 31u | shared | ftp_only);
    EXPECT_EQ(fs.print_attributes(040755), "drwxr-xr-x");
    EXPECT_EQ(fs.convert_attributes(0x41), 0x41u);
}

TEST(NetFilesystem, AcceptedPathsAndUpperCaseProtocols)
{
    jup_test::net_fixture net;
    auto& fs = *net.filesystem;
    for (const std::string path : {"ftp://h", "FTP://h/x", "sftp://h", "ssh://h", "ftps://h",
                                   "WebDav://h"})
        EXPECT_TRUE(fs.is_path_accepted(path)) << path;
    for (const std::string path : {"/tmp", "http://h", "zip://x", "ftp:/h"})
        EXPECT_FALSE(fs.is_path_accepted(path)) << path;

    recording_handler handler;
    wyn::wyn_file_list list;
    try {
        fs.read_directory("FTP://h/x", list, wyn::call_sync, handler, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const wyn::wyn_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_error_internal);
    }
    EXPECT_TRUE(handler.questions.empty());

    // Reload notices of any path, ours or not, change nothing and throw nothing.
    auto notice = std::make_shared<wyn::notify::wyn_notify_info>();
    notice->kind = wyn::notify::notify_reload;
    notice->paths = {"ftp://h/pub", "FTP://h/x", "/tmp"};
    fs.on_notify(notice);
}

// The last owner of the file system may let go inside a completion on the reactor thread
// itself (a session's callback at a test's end): the reactor then ends once that completion
// returns, without joining itself.
TEST(NetFilesystem, ReleasedOnItsOwnReactorThreadItEndsCleanly)
{
    jup_test::line_server server("late");
    test_log().clear();
    jup_test::test_registry registry;
    auto filesystem = std::make_shared<wyn::net::wyn_net_filesystem>(nullptr);
    std::atomic<int> connects{0};
    std::atomic<bool> released{false};
    {
        auto connection = std::make_shared<wyn::net::wyn_net_connection>(filesystem->transport());
        connection->set_disconnect_callback([holder = filesystem, &released]() mutable {
            holder.reset();
            released = true;
        });
        connection->connect("127.0.0.1", static_cast<std::uint16_t>(server.port), false,
                            [&] { ++connects; });
        ASSERT_TRUE(jup_test::wait_until([&] { return connects == 1; }));
    }
    filesystem.reset();
    ASSERT_TRUE(jup_test::wait_until([&] { return released.load(); }));
    EXPECT_TRUE(jup_test::wait_until([] { return log_lines_with("reactor thread finished") == 1; }));
}

TEST(NetFilesystem, DestroyedWithALiveConnectionStopsItsReactorFirst)
{
    jup_test::line_server server("lines");
    test_log().clear();
    auto net = std::make_unique<jup_test::net_fixture>();
    auto connection = net->make_connection();
    std::atomic<int> connects{0};
    connection->connect("127.0.0.1", static_cast<std::uint16_t>(server.port), false,
                        [&] { ++connects; });
    ASSERT_TRUE(jup_test::wait_until([&] { return connects == 1; }));
    auto receiver = std::make_shared<jup_test::recording_receiver>();
    connection->attach_receiver(receiver);
    ASSERT_TRUE(jup_test::wait_until([&] { return !receiver->chunks().empty(); }));
    // The read in flight holds the connection; the file system goes with it.
    connection.reset();
    net.reset();
    EXPECT_EQ(log_lines_with("reactor thread finished"), 1u);
    const auto chunks = receiver->chunks().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(receiver->chunks().size(), chunks);
}

}  // namespace

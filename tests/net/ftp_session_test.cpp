// FTP sessions through the network file system against pyftpdlib: login and the first
// listing, failures and what they leave, listings in other formats, the changes, passive and
// active data connections, and a cancelled listing after which the next command still reads
// its own reply.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "net/net_test_support.h"
#include "packers/jup_net/wyn_ftp_session.h"
#include "support/recording_handler.h"

namespace fs = std::filesystem;
namespace net = wyn::net;
using namespace jup_test;

namespace {

class FtpSession : public ::testing::Test {
protected:
    FtpSession()
    {
        changes_ = fixture.registry.registry.subscribe_files_changed([this](auto info) {
            std::lock_guard lock(notices_mutex_);
            for (const auto& path : info->paths)
                notices_.push_back(std::to_string(info->kind) + " " + path);
        });
    }
    ~FtpSession() override
    {
        for (const auto& url : urls_)
            if (auto session = fixture.filesystem->get_session_by_path(url))
                session->disconnect();
        fixture.filesystem->on_idle();
        fixture.registry.registry.unsubscribe_files_changed(changes_);
    }

    // A synchronous connect through the file system, as the host's connect command does.
    std::shared_ptr<net::wyn_net_session> connect(const ftp_server& server,
                                                  const std::string& login = "user:pass@",
                                                  const std::string& host = "127.0.0.1")
    {
        const std::string url = "ftp://" + login + host + ":" + std::to_string(server.port);
        urls_.push_back(url);
        return fixture.filesystem->connect_session(url, wyn::call_sync, progress, handler);
    }
    std::string key(const ftp_server& server, const std::string& path = {},
                    const std::string& host = "127.0.0.1") const
    {
        return "ftp://user@" + host + ":" + std::to_string(server.port) + path;
    }
    // Runs the idle pass and the traverse queue until `done`.
    bool settle(const std::function<bool()>& done)
    {
        return pump_until(fixture.registry, [&] {
            fixture.filesystem->on_idle();
            return done();
        });
    }
    bool noticed(const std::string& notice)
    {
        return settle([&] {
            std::lock_guard lock(notices_mutex_);
            return std::find(notices_.begin(), notices_.end(), notice) != notices_.end();
        });
    }
    // Lets what is queued finish and its notices arrive, then forgets them.
    void forget_notices()
    {
        settle([&] {
            std::list<std::string> online;
            fixture.filesystem->get_online_sessions(online);
            for (const auto& url : online)
                if (!fixture.filesystem->get_session_by_path(url)->get_command_queue().empty())
                    return false;
            return true;
        });
        fixture.registry.traverse_queue.process_idle();
        std::lock_guard lock(notices_mutex_);
        notices_.clear();
    }
    std::vector<std::string> names(const std::string& url, wyn::wyn_call_type type = wyn::call_sync)
    {
        wyn::wyn_file_list list;
        fixture.filesystem->read_directory(url, list, type, handler, nullptr);
        std::vector<std::string> out;
        for (const auto& file : list)
            out.push_back(file->path.substr(file->path.rfind('/') + 1));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> reported()
    {
        std::lock_guard lock(fixture.registry.dialogs.mutex);
        return fixture.registry.dialogs.reported;
    }

    // Time-outs that only a real fault reaches: a test of a time-out sets its own and makes the
    // server fall silent, so that the time-out expires whatever the machine's load.
    net_fixture fixture{30000};
    recording_handler handler;
    std::shared_ptr<recording_progress> progress = std::make_shared<recording_progress>();

private:
    std::vector<std::string> urls_;
    boost::signals2::connection changes_;
    std::mutex notices_mutex_;
    std::vector<std::string> notices_;
};

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(FtpSession, LoginListsTheStartFolderAndTheFolderOpens)
{
    ftp_server server;
    write_file(fs::path(server.root()) / "a.txt", "hello");
    fs::create_directory(fs::path(server.root()) / "sub");
    write_file(fs::path(server.root()) / "sub" / "b.txt", "x");

    auto session = connect(server);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->get_session_state(), net::session_connected);
    EXPECT_TRUE(std::static_pointer_cast<net::ftp::wyn_ftp_session>(session)->is_utf8_supported());
    ASSERT_TRUE(noticed("3 " + key(server, "/")));
    EXPECT_EQ(fixture.filesystem->get_current_dir(key(server), handler), key(server));
    EXPECT_EQ(names(key(server, "/")), (std::vector<std::string>{"a.txt", "sub"}));
    EXPECT_EQ(names(key(server, "/sub")), (std::vector<std::string>{"..", "b.txt"}));
    EXPECT_EQ(fixture.filesystem->get_current_dir(key(server), handler), key(server, "/sub"));

    auto entry = fixture.filesystem->create_file_by_path(key(server, "/a.txt"), handler);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->size, 5u);
    EXPECT_EQ(entry->flags & wyn::file_flag_directory, 0u);
    // An address typed with its password ("cd ftp://user:pass@host/sub") finds the same entry.
    const std::string typed = "ftp://user:pass@127.0.0.1:" + std::to_string(server.port);
    auto sub = fixture.filesystem->create_file_by_path(typed + "/sub", handler);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->path, key(server, "/sub"));
    EXPECT_NE(sub->flags & wyn::file_flag_directory, 0u);
    wyn::wyn_volume_stat stat;
    EXPECT_TRUE(fixture.filesystem->get_volume_stat(key(server), stat, handler));
    EXPECT_EQ(stat.filesystem_name, "FTP");
    EXPECT_EQ(stat.label, key(server));
    EXPECT_EQ(stat.free_bytes, ~std::uint64_t{0});
    EXPECT_TRUE(handler.questions.empty());
    // Listings travel on quiet data connections: no listing text in the log.
    EXPECT_FALSE(test_log().contains("b.txt"));
}

TEST_F(FtpSession, AWrongPasswordIsShownAndEndsTheSession)
{
    ftp_server server;
    test_log().clear();
    EXPECT_FALSE(connect(server, "user:wrong@"));
    // Shown at once as access denied; the waiting caller is not asked.
    EXPECT_TRUE(handler.questions.empty());
    ASSERT_TRUE(settle([&] { return !reported().empty(); }));
    EXPECT_NE(reported()[0].find("status_error_access_denied"), std::string::npos);
    std::list<std::string> online;
    fixture.filesystem->get_online_sessions(online);
    EXPECT_TRUE(online.empty());
    EXPECT_EQ(server.log().find("<- SYST"), std::string::npos);
}

TEST_F(FtpSession, AFailedListingIsShownAndTheSessionStays)
{
    ftp_server server;
    auto session = connect(server);
    ASSERT_TRUE(session);
    EXPECT_EQ(names(key(server, "/missing")), (std::vector<std::string>{".."}));
    ASSERT_TRUE(settle([&] { return !reported().empty(); }));
    EXPECT_EQ(session->get_session_state(), net::session_connected);
    // The next listing is answered normally.
    EXPECT_EQ(names(key(server, "/")), (std::vector<std::string>{}));
    // A path absent from its folder's listing sends nothing and is reported as not found.
    handler.answers = {wyn::action_skip};
    const auto before = server.log().size();
    fixture.filesystem->delete_file(key(server, "/nothing"), handler);
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].status, wyn::status_error_not_found);
    EXPECT_EQ(server.log().find("DELE", before), std::string::npos);
}

// A listing comes from the session's cache until a reload notice names its folder; the
// next listing then goes to the server.
TEST_F(FtpSession, AReloadNoticeSendsTheNextListingToTheServer)
{
    ftp_server server;
    write_file(fs::path(server.root()) / "a.txt", "a");
    auto session = connect(server);
    ASSERT_TRUE(session);
    ASSERT_TRUE(noticed("3 " + key(server, "/")));
    write_file(fs::path(server.root()) / "b.txt", "b");
    EXPECT_EQ(names(key(server, "/")), (std::vector<std::string>{"a.txt"}));
    auto notice = std::make_shared<wyn::notify::wyn_notify_info>();
    notice->kind = wyn::notify::notify_reload;
    notice->paths = {key(server, "/")};
    fixture.filesystem->on_notify(notice);
    EXPECT_EQ(names(key(server, "/")), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(FtpSession, ChangesReachTheServerAndTheFoldersAreListedAgain)
{
    ftp_server server;
    const fs::path root = server.root();
    fs::create_directories(root / "pub" / "old");
    fs::create_directory(root / "other");
    write_file(root / "pub" / "f.txt", "data");
    auto session = connect(server);
    ASSERT_TRUE(session);
    auto& files = *fixture.filesystem;
    EXPECT_EQ(names(key(server, "/pub")), (std::vector<std::string>{"..", "f.txt", "old"}));
    EXPECT_EQ(names(key(server, "/other")), (std::vector<std::string>{".."}));

    forget_notices();
    files.make_directory(key(server, "/pub/new"), handler);
    ASSERT_TRUE(noticed("3 " + key(server, "/pub")));
    EXPECT_TRUE(fs::is_directory(root / "pub" / "new"));
    EXPECT_NE(server.log().find("CWD /pub"), std::string::npos);
    EXPECT_NE(server.log().find("MKD new"), std::string::npos);

    forget_notices();
    files.rename_file(key(server, "/pub/f.txt"), key(server, "/other/g.txt"), handler);
    ASSERT_TRUE(noticed("3 " + key(server, "/other")));
    EXPECT_TRUE(fs::exists(root / "other" / "g.txt"));
    EXPECT_EQ(names(key(server, "/other")), (std::vector<std::string>{"..", "g.txt"}));
    // The source folder is read again, not taken from its stale listing.
    EXPECT_EQ(names(key(server, "/pub")), (std::vector<std::string>{"..", "new", "old"}));

    forget_notices();
    files.delete_file(key(server, "/pub/old"), handler);
    ASSERT_TRUE(noticed("3 " + key(server, "/pub")));
    EXPECT_FALSE(fs::exists(root / "pub" / "old"));
    forget_notices();
    files.delete_file(key(server, "/other/g.txt"), handler);
    ASSERT_TRUE(noticed("3 " + key(server, "/other")));
    EXPECT_FALSE(fs::exists(root / "other" / "g.txt"));
    EXPECT_TRUE(handler.questions.empty());
    EXPECT_TRUE(reported().empty());
}

TEST_F(FtpSession, ListingsInOtherFormsAndHostileNames)
{
    temp_dir dir;
    const std::string listing =
        "drwxr-xr-x   2 www-data john.doe     4096 Mar  1  2020 web\r\n"
        "-rw-r--r--+  1 user     group          12 Jan  2 10:20 acl.txt\r\n"
        "drwxrwxrwt   2 ftp      ftp          4096 Jan  2 10:20 upload\r\n"
        "lrwxrwxrwx   1 user     group           3 Jan  2 10:20 up -> ..\r\n"
        "-rw-r--r--   1 user     group           1 Jan  2 10:20 ../escape\r\n"
        "-rw-r--r--   1 user     group           1 Jan  2 10:20 a/b\r\n"
        "12-24-19  12:05AM       <DIR>          dosdir\r\n"
        "12-24-19  12:05PM                  345 dos.txt\r\n";
    write_file(dir / "listing.txt", listing);
    ftp_server server({"--listing", dir / "listing.txt"});
    auto session = connect(server);
    ASSERT_TRUE(session);
    wyn::wyn_file_list list;
    fixture.filesystem->read_directory(key(server, "/"), list, wyn::call_sync, handler, nullptr);
    std::map<std::string, std::shared_ptr<wyn::wyn_file>> by_name;
    for (const auto& file : list)
        by_name[file->path.substr(file->path.rfind('/') + 1)] = file;
    std::vector<std::string> got;
    for (const auto& [name, file] : by_name)
        got.push_back(name);
    EXPECT_EQ(got, (std::vector<std::string>{"acl.txt", "dos.txt", "dosdir", "up", "upload",
                                             "web"}));
    EXPECT_EQ(by_name["up"]->flags, unsigned(wyn::file_flag_directory | wyn::file_flag_link));
    EXPECT_EQ(by_name["dos.txt"]->size, 345u);
    EXPECT_TRUE(test_log().contains("ftp: listing entry with an unusable name is skipped"));
}

// One listing line far longer than a reply (a name of 100 KB) once ended the whole program;
// it is skipped and logged, and the entries around it are listed.
TEST_F(FtpSession, AHundredKilobyteNameIsSkippedAndTheOthersListed)
{
    temp_dir dir;
    const std::string head = "-rw-r--r--   1 user     group           1 Jan  2 10:20 ";
    const std::string long_line = head + std::string(100 * 1024, 'n');
    write_file(dir / "listing.txt", head + "a\r\n" + long_line + "\r\n" + head + "b\r\n");
    ftp_server server({"--listing", dir / "listing.txt"});
    test_log().clear();
    auto session = connect(server);
    ASSERT_TRUE(session);
    EXPECT_EQ(names(key(server, "/")), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(test_log().contains("ftp: a listing line of " + std::to_string(long_line.size()) +
                                    " bytes is longer than the reply limit and is skipped"));
}

// Links whose targets the listing does not show are tried with CWD, at most 64 of them; the
// rest stay folders, and the log says how many.
TEST_F(FtpSession, LinksBeyondTheProbeLimitStayFolders)
{
    temp_dir dir;
    std::string listing;
    for (int i = 0; i < 70; ++i)
        listing += "lrwxrwxrwx 1 u g 9 Jan  2 10:20 l" + std::to_string(100 + i) + " -> /x/y\r\n";
    write_file(dir / "listing.txt", listing);
    ftp_server server({"--listing", dir / "listing.txt"});
    test_log().clear();
    auto session = connect(server);
    ASSERT_TRUE(session);
    wyn::wyn_file_list list;
    fixture.filesystem->read_directory(key(server, "/"), list, wyn::call_sync, handler, nullptr);
    std::size_t files = 0, folders = 0;
    for (const auto& file : list) {
        if (file->flags & wyn::file_flag_parent)
            continue;
        EXPECT_TRUE(file->flags & wyn::file_flag_link);
        ++((file->flags & wyn::file_flag_directory) ? folders : files);
    }
    EXPECT_EQ(files, 64u);
    EXPECT_EQ(folders, 6u);
    EXPECT_TRUE(test_log().contains(
        "ftp: 6 links of the listing are not tried and are listed as folders"));
}

// PASV refused, or a passive data connection that can't be made, before LIST is sent:
// the listing goes on in active mode.
TEST_F(FtpSession, PassiveRefusedFallsBackToActive)
{
    for (const char* how : {"--refuse", "--dead-pasv"}) {
        SCOPED_TRACE(how);
        std::vector<std::string> extra = {how};
        if (std::string(how) == "--refuse")
            extra.push_back("PASV");
        ftp_server server(extra);
        write_file(fs::path(server.root()) / "x.txt", "x");
        test_log().clear();
        auto session = connect(server);
        ASSERT_TRUE(session);
        EXPECT_EQ(names(key(server, "/")), (std::vector<std::string>{"x.txt"}));
        EXPECT_TRUE(test_log().contains("PASV is failed to connect, use PORT"));
        EXPECT_TRUE(std::regex_search(server.log(), std::regex("PORT 127,0,0,1,\\d+,\\d+")))
            << server.log();
        session->disconnect();
    }
}

TEST_F(FtpSession, ThePassiveDataConnectionGoesToTheControlPeer)
{
    ftp_server server({"--masquerade", "127.0.0.2"});
    write_file(fs::path(server.root()) / "x.txt", "x");
    test_log().clear();
    auto session = connect(server);
    ASSERT_TRUE(session);
    EXPECT_EQ(names(key(server, "/")), (std::vector<std::string>{"x.txt"}));
    EXPECT_TRUE(test_log().contains("PASV names 127.0.0.2, the data connection goes to the "
                                    "control peer 127.0.0.1"));
}

TEST_F(FtpSession, TheActiveListenerTakesOnlyTheServer)
{
    // The server on 127.0.0.2 connects back from there; a local socket comes from 127.0.0.1.
    // The server connects back only while the gate file exists: at once for the start
    // folder's listing, then only once the intruder waits in the listener's queue.
    temp_dir gate_dir;
    const std::string gate = gate_dir / "gate";
    write_file(gate, "");
    ftp_server server({"--refuse", "PASV", "--port-gate", gate}, "127.0.0.2");
    write_file(fs::path(server.root()) / "x.txt", "x");
    auto session = connect(server, "user:pass@", "127.0.0.2");
    ASSERT_TRUE(session);
    ASSERT_TRUE(settle([&] { return session->get_command_queue().empty(); }));
    fs::remove(gate);
    auto watched = std::make_shared<recording_progress>();
    std::thread intruder([&] {
        const auto intrude = [&] {
            std::smatch match;
            int port = 0;
            wait_until([&] {
                for (const auto& [text, type] : watched->snapshot())
                    if (std::regex_search(text, match, std::regex("PORT \\d+,\\d+,\\d+,\\d+,(\\d+),(\\d+)")))
                        port = std::stoi(match[1]) * 256 + std::stoi(match[2]);
                return port != 0;
            }, std::chrono::seconds(30));
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
            const int connected =
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // First in the listener's queue, the intruder is taken before the server.
            write_file(gate, "");
            ASSERT_EQ(connected, 0);
            char byte;
            EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);  // closed by the client
            ::close(fd);
        };
        intrude();
        if (!fs::exists(gate))
            write_file(gate, "");
    });
    test_log().clear();
    auto listing = std::make_shared<net::ftp::wyn_ftp_command_get_dir>(
        session->get_connection(), wyn::call_sync, watched);
    listing->set_folder("/");
    std::atomic<int> status{1};
    listing->set_callback([&] { status = 0; },
                          [&](const net::wyn_net_result& r) { status = r.status; });
    session->run_command(listing, "test");
    intruder.join();
    EXPECT_EQ(status.load(), 0);
    EXPECT_NE(listing->listing().find("x.txt"), std::string::npos);
    EXPECT_TRUE(test_log().contains("refused: not the server"));
}

TEST_F(FtpSession, ACancelledListingLeavesTheNextCommandItsOwnReply)
{
    temp_dir dir;
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += "-rw-r--r--   1 user group 1 Jan  2 10:20 file" + std::to_string(i) + "\r\n";
    write_file(dir / "listing.txt", big);
    // Only the folder "big" lists slowly: the start folder's listing ends at once.
    ftp_server server({"--listing", dir / "listing.txt", "--listing-dir", "big", "--throttle",
                       "2000"});
    fs::create_directory(fs::path(server.root()) / "big");
    fixture.registry.options.set_value_int(net::c_read_timeout_key, 10000);
    auto session = connect(server);
    ASSERT_TRUE(session);
    ASSERT_TRUE(settle([&] { return session->get_command_queue().empty(); }));

    auto cancelled = std::make_shared<recording_progress>();
    auto listing = std::make_shared<net::ftp::wyn_ftp_command_get_dir>(
        session->get_connection(), wyn::call_async, cancelled);
    listing->set_folder("/big");
    listing->set_callback([] {}, [](const net::wyn_net_result&) {});
    session->run_command(listing, "test");
    // The server has announced the transfer (125 or 150).
    ASSERT_TRUE(settle([&] {
        for (const auto& [text, type] : cancelled->snapshot())
            if (type == wyn::progress_entry_reply && text[0] == '1')
                return true;
        return false;
    }));
    cancelled->cancelled = true;
    ASSERT_TRUE(settle([&] { return listing->is_finished(); }));
    EXPECT_TRUE(wait_until([&] { return server.log().find("ABOR") != std::string::npos; }));

    // PWD after the cancel reads its own 257, not the listing's or ABOR's reply.
    auto pwd = std::make_shared<net::ftp::wyn_ftp_command_pwd>(session->get_connection(),
                                                               wyn::call_sync, progress);
    std::atomic<int> status{1};
    pwd->set_callback([&] { status = 0; }, [&](const net::wyn_net_result& r) { status = r.status; });
    session->run_command(pwd, "test");
    EXPECT_EQ(status.load(), 0);
    // The listing entered its folder before it was cancelled.
    EXPECT_EQ(pwd->directory, "/big");
    EXPECT_EQ(session->get_session_state(), net::session_connected);
}

// A listing whose data stops for longer than the read time-out fails at the time-out and
// leaves the connection, whether the server is in the middle of the transfer or asleep: the
// next command on the session neither waits for the replies the server still owes nor takes
// one of them for its own; the session ends, and the file system's next operation logs in
// anew.
TEST_F(FtpSession, ATimedOutListingEndsTheSessionWithoutWaitingForOwedReplies)
{
    temp_dir dir;
    std::string big;
    for (int i = 0; i < 100; ++i)
        big += "-rw-r--r--   1 user group 1 Jan  2 10:20 file" + std::to_string(i) + "\r\n";
    write_file(dir / "listing.txt", big);
    struct row {
        std::vector<std::string> server;
    };
    const std::vector<row> rows = {
        // The transfer is under way when the time-out comes: the server sends the first 100
        // bytes and no more.
        {{"--listing", dir / "listing.txt", "--pace", "100", "--pause", "3600"}},
        // The server sleeps through the time-out: nothing comes back.
        {{"--delay", "LIST=3600"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.server[0]);
        // Only the server's silence reaches it.
        fixture.registry.options.set_value_int(net::c_read_timeout_key, 5000);
        ftp_server server(r.server);
        const std::size_t shown_before = reported().size();
        auto session = connect(server);
        ASSERT_TRUE(session);
        // The start folder's listing times out and is shown, and the session ends, cancelling
        // what it held; then PWD is sent.
        ASSERT_TRUE(settle([&] { return reported().size() > shown_before; }));
        ASSERT_TRUE(settle([&] {
            return session->get_session_state() == net::session_error &&
                   session->get_command_queue().empty();
        }));
        auto pwd = std::make_shared<net::ftp::wyn_ftp_command_pwd>(session->get_connection(),
                                                                   wyn::call_sync, progress);
        std::atomic<int> status{1};
        pwd->set_callback([&] { status = 0; },
                          [&](const net::wyn_net_result& result) { status = result.status; });
        session->run_command(pwd, "test");
        EXPECT_EQ(status.load(), net::net_not_connected);
        EXPECT_TRUE(settle([&] { return session->get_session_state() == net::session_error; }));
        session->disconnect();
    }
}

// FTP data connections are IPv4 only. On an IPv6 control connection PASV is still tried and
// its data connection goes to the control peer's address; only the PORT fall-back fails, with
// error_unsupported through the command's error callback.
TEST_F(FtpSession, OverIpv6PassiveGoesToTheControlPeerAndActiveIsRefused)
{
    struct row {
        std::vector<std::string> extra;
        bool lists;
    };
    // pyftpdlib's PASV reply names its own address, which is no IPv4 one on ::1: it is told
    // to name 127.0.0.1; the data connection goes to ::1 all the same.
    for (const row& r : {row{{"--masquerade", "127.0.0.1"}, true}, row{{"--refuse", "PASV"}, false}}) {
        SCOPED_TRACE(r.lists);
        ftp_server server(r.extra, "::1");
        write_file(fs::path(server.root()) / "x.txt", "x");
        net::wyn_net_server_info info;
        info.protocol = net::protocol_ftp;
        info.host = "::1";
        info.port = static_cast<std::uint16_t>(server.port);
        info.enable_password = true;
        info.user = "user";
        info.password = "pass";
        auto session = fixture.filesystem->connect_session(info, wyn::call_sync, progress, handler);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->get_connection()->get_remote_endpoint().address().to_string(), "::1");
        // The start folder's listing has ended (and, without PASV, failed) before this one.
        ASSERT_TRUE(settle([&] { return session->get_command_queue().empty(); }));
        test_log().clear();
        auto listing = std::make_shared<net::ftp::wyn_ftp_command_get_dir>(
            session->get_connection(), wyn::call_sync, progress);
        listing->set_folder("/");
        std::atomic<int> status{1};
        listing->set_callback([&] { status = 0; },
                              [&](const net::wyn_net_result& result) { status = result.status; });
        session->run_command(listing, "test");
        if (r.lists) {
            EXPECT_EQ(status.load(), 0);
            EXPECT_NE(listing->listing().find("x.txt"), std::string::npos);
            EXPECT_TRUE(test_log().contains("PASV names 127.0.0.1, the data connection goes to "
                                            "the control peer ::1"));
        } else {
            EXPECT_EQ(status.load(), net::net_error_unsupported);
            EXPECT_TRUE(test_log().contains("PORT needs an IPv4 address"));
            EXPECT_EQ(server.log().find("<- PORT"), std::string::npos);
        }
        session->disconnect();
        fixture.filesystem->on_idle();
    }
}

// The read time-out counts silence: a listing that keeps flowing for longer than the
// time-out arrives whole, one whose data connection falls silent for longer fails.
TEST_F(FtpSession, TheReadTimeOutCountsSilenceNotTheLengthOfAListing)
{
    temp_dir dir;
    std::string listing;
    for (int i = 0; i < 400; ++i)
        listing += "-rw-r--r--   1 user group 1 Jan  2 10:20 file" + std::to_string(1000 + i) +
                   "\r\n";
    write_file(dir / "listing.txt", listing);
    struct row {
        const char* pause;  // between pieces of 1000 bytes; the read time-out is 3 s
        bool arrives;
    };
    fixture.registry.options.set_value_int(net::c_read_timeout_key, 3000);
    // About 5 s of data in pieces a quarter of a second apart, or the first piece and silence.
    for (const row& r : {row{"0.25", true}, row{"3600", false}}) {
        SCOPED_TRACE(r.pause);
        ftp_server server({"--listing", dir / "listing.txt", "--pace", "1000", "--pause", r.pause});
        const auto shown_before = reported().size();
        // The login lists the start folder.
        auto session = connect(server);
        ASSERT_TRUE(session);
        ASSERT_TRUE(settle([&] { return session->get_command_queue().empty(); }));
        settle([] { return true; });
        if (r.arrives) {
            EXPECT_EQ(reported().size(), shown_before);
            EXPECT_EQ(names(key(server, "/")).size(), 400u);
            EXPECT_EQ(session->get_session_state(), net::session_connected);
        } else {
            ASSERT_EQ(reported().size(), shown_before + 1);
            EXPECT_NE(reported().back().find("status_error_cant_download"), std::string::npos)
                << reported().back();
        }
        session->disconnect();
    }
}

TEST_F(FtpSession, ASilentServerFailsTheLoginOnce)
{
    line_server silent("silent");
    fixture.registry.options.set_value_int(net::c_read_timeout_key, 1000);
    const std::string url = "ftp://127.0.0.1:" + std::to_string(silent.port);
    auto session = fixture.filesystem->connect_session(url, wyn::call_sync, progress, handler);
    EXPECT_FALSE(session);
    ASSERT_TRUE(settle([&] { return !reported().empty(); }));
    pump_until(fixture.registry, [] { return true; });
    EXPECT_EQ(reported().size(), 1u);
}

// A server that ends the connection before or right after its greeting fails the login
// at once: the synchronous connect returns, whatever the time-outs.
TEST_F(FtpSession, AServerThatHangsUpFailsTheLoginOnce)
{
    fixture.registry.options.set_value_int(net::c_read_timeout_key, 600000);
    for (const char* mode : {"drop", "close"}) {
        SCOPED_TRACE(mode);
        line_server server(mode);
        const std::size_t shown_before = reported().size();
        const std::string url = "ftp://127.0.0.1:" + std::to_string(server.port);
        auto session = fixture.filesystem->connect_session(url, wyn::call_sync, progress, handler);
        EXPECT_FALSE(session);
        ASSERT_TRUE(settle([&] { return reported().size() > shown_before; }));
        pump_until(fixture.registry, [] { return true; });
        EXPECT_EQ(reported().size(), shown_before + 1);
    }
}

// A server that goes away under a connected session ends the session: a listing waiting
// for its answer fails at once with one failure shown, an idle session goes quietly, and the
// file system lets go of it, so the next connect makes a new one.
TEST_F(FtpSession, AServerThatGoesAwayEndsTheSession)
{
    fixture.registry.options.set_value_int(net::c_read_timeout_key, 600000);
    for (const bool listing_waits : {true, false}) {
        SCOPED_TRACE(listing_waits ? "a listing waits" : "idle");
        std::vector<std::string> extra;
        if (listing_waits)
            extra = {"--delay", "LIST=60"};
        ftp_server server(extra);
        auto session = connect(server);
        ASSERT_TRUE(session);
        if (!listing_waits)
            ASSERT_TRUE(settle([&] { return session->get_command_queue().empty(); }));
        const std::size_t shown_before = reported().size();
        server.stop();
        ASSERT_TRUE(settle([&] { return !fixture.filesystem->get_session_by_path(key(server)); }));
        EXPECT_EQ(session->get_session_state(), net::session_error);
        settle([&] { return session->get_command_queue().empty(); });
        EXPECT_EQ(reported().size(), shown_before + (listing_waits ? 1 : 0));
    }
}

}  // namespace

namespace {

// A listing longer than the cap fails instead of filling the memory.
TEST(FtpDataConnection, MoreThanTheCapFails)
{
    net_fixture fixture;
    line_server flood("flood", 100000);
    std::ostringstream sink;
    auto data = net::ftp::wyn_ftp_data_connection<std::ostringstream>::create(
        fixture.filesystem->transport(), &sink, 4096);
    connection_events events;
    events.watch(*data);
    data->connect("127.0.0.1", static_cast<std::uint16_t>(flood.port), false,
                  events.on_connected());
    ASSERT_TRUE(wait_until([&] { return !events.error_list().empty(); }));
    EXPECT_EQ(events.error_list(), (std::vector<int>{net::net_bad_ftp_response}));
    EXPECT_LE(sink.str().size(), 4096u);
    EXPECT_TRUE(wait_until([&] { return !data->is_connected(); }));
}

}  // namespace

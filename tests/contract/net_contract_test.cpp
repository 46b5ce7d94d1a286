// The contract suite over the network file system: FTP on pyftpdlib, FTPS (TLS from the first
// byte) on vsftpd and SFTP on sshd, each server started on 127.0.0.1 for the row. The file
// system's changes end on its sessions' queues, which the subject's `settle` runs as the
// host's idle pass does; what it shows itself is counted from the test registry's dialogs.
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "net/net_test_support.h"
#include "net/sftp_test_support.h"
#include "packers/jup_net/wyn_net_session.h"
#include "support/filesystem_contract.h"
#include "support/recording_handler.h"

namespace jup_test {
namespace {

namespace net = wyn::net;

// The registry, the network file system with one connected session, and the server: what a
// subject keeps alive. The session leaves the file system's list at the end, so the entries
// it cached no longer hold the file system and its reactor thread.
struct net_world {
    explicit net_world(std::shared_ptr<void> server_holder) : server(std::move(server_holder))
    {
        reloads = fixture.registry.registry.subscribe_files_changed(
            [fs = fixture.filesystem.get()](wyn::wyn_notify_ptr info) { fs->on_notify(info); });
    }
    ~net_world()
    {
        fixture.registry.registry.unsubscribe_files_changed(reloads);
        if (session) session->disconnect();
        session.reset();
        fixture.filesystem->on_idle();
    }

    void connect(const std::string& url)
    {
        recording_handler handler;
        session = fixture.filesystem->connect_session(
            url, wyn::call_sync, std::make_shared<recording_progress>(), handler);
        if (!session) throw std::runtime_error("no session for " + url);
        settle();
    }
    // Runs the idle pass until every queued command has ended, then what they posted.
    void settle()
    {
        pump_until(fixture.registry, [&] {
            fixture.filesystem->on_idle();
            return session->get_command_queue().empty();
        });
        fixture.registry.traverse_queue.process_idle();
    }
    std::size_t shown()
    {
        std::lock_guard lock(fixture.registry.dialogs.mutex);
        return fixture.registry.dialogs.reported.size();
    }

    std::shared_ptr<void> server;
    net_fixture fixture{5000};
    std::shared_ptr<net::wyn_net_session> session;
    boost::signals2::connection reloads;
};

// `base` + `dir`: the served folder `disk` + `dir` exists (made by the test, owned by `owner`
// when given), and the subject works in `dir`/work.
contract_subject make_subject(const std::shared_ptr<net_world>& world, const std::string& base,
                              const std::string& disk, const std::string& dir,
                              const passwd* owner = nullptr)
{
    for (const auto* sub : {"", "/work"}) {
        const std::string folder = disk + dir + sub;
        std::filesystem::create_directories(folder);
        if (owner && ::chown(folder.c_str(), owner->pw_uid, owner->pw_gid) != 0)
            throw std::runtime_error("can't give " + folder + " away");
    }
    contract_subject subject;
    subject.fs = world->fixture.filesystem;
    subject.outside = base + dir;
    subject.root = base + dir + "/work";
    subject.settle = [w = world.get()] { w->settle(); };
    subject.shown = [w = world.get()] { return w->shown(); };
    subject.keep = world;
    return subject;
}

// Files planted straight into the served folder, as a file system without stream writes
// needs for its rows.
void plant_through_disk(contract_subject& subject, const std::string& base, const std::string& disk)
{
    subject.plant = [base, disk](const std::string& path, const std::string& data) {
        ASSERT_EQ(path.rfind(base, 0), 0u) << path;
        std::ofstream(disk + path.substr(base.size()), std::ios::binary) << data;
    };
}

contract_subject make_ftp()
{
    auto server = std::make_shared<ftp_server>();
    auto world = std::make_shared<net_world>(server);
    const std::string port = std::to_string(server->port);
    world->connect("ftp://user:pass@127.0.0.1:" + port);
    const std::string base = "ftp://user@127.0.0.1:" + port;
    auto subject = make_subject(world, base, server->root(), "/box");
    plant_through_disk(subject, base, server->root());
    return subject;
}

// vsftpd's anonymous user writes only below "pub", which it owns.
contract_subject make_ftps()
{
    struct tls_server {
        temp_dir dir;
        test_ca ca{dir.path()};
        trusted_ca trust{ca.cert_path()};
        test_ca::issued cert = ca.issue("server", "IP:127.0.0.1");
        vsftpd_server server{vsftpd_settings{{"ssl_enable", "YES"},
                                             {"implicit_ssl", "YES"},
                                             {"allow_anon_ssl", "YES"},
                                             {"force_anon_logins_ssl", "YES"},
                                             {"force_anon_data_ssl", "NO"},
                                             {"require_ssl_reuse", "NO"},
                                             {"rsa_cert_file", cert.cert},
                                             {"rsa_private_key_file", cert.key},
                                             {"force_dot_files", "YES"}}};
    };
    auto tls = std::make_shared<tls_server>();
    auto world = std::make_shared<net_world>(tls);
    const std::string base = "ftps://127.0.0.1:" + std::to_string(tls->server.port);
    world->connect(base);
    auto subject = make_subject(world, base, tls->server.root(), "/pub/box", getpwnam("ftp"));
    plant_through_disk(subject, base, tls->server.root());
    return subject;
}

contract_subject make_sftp()
{
    auto server = std::make_shared<sshd_server>();
    auto world = std::make_shared<net_world>(server);
    const std::string base = "sftp://root@127.0.0.1:" + std::to_string(server->port);
    world->connect(base);
    return make_subject(world, base + server->root, server->root, "/box");
}

INSTANTIATE_TEST_SUITE_P(network, filesystem_contract,
                         ::testing::Values(contract_factory{"ftp", &make_ftp},
                                           contract_factory{"ftps", &make_ftps},
                                           contract_factory{"sftp", &make_sftp}),
                         contract_name);

}  // namespace
}  // namespace jup_test

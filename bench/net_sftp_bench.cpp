// Copies through the host's copy command, headless over the tests' registry, between a local
// folder and Debian's sshd on loopback (logged in with the test key), beside curl's sftp://
// (libssh2 as well) doing the same in the same run: (a) one 1 GiB file down and up, (b) 1,000
// files of 16 KiB in 10 folders down and up (curl in one run from a -K file). Prints the
// times and the ratios, and checks that the trees are equal. Argument: some of "a", "b".
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/net_bench_support.h"
#include "core/commands/wyn_copy_move_command.h"
#include "tests/net/sftp_test_support.h"
#include "tests/support/command_runner.h"
#include "tests/support/recording_handler.h"
#include "tests/support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
namespace net = wyn::net;
using jup_bench::seconds_since;

// Holds the server, the logged-in session and the helpers that time, compare and report. The base
// class supplies the registry, the local filesystem and the command runner. A failing step ends
// the program, so a printed ratio comes from copies that finished.
class bench : public jup_test::command_runner {
public:
    bench()
    {
        // The timeouts are in the registry's options before the filesystem is made and the session
        // connects.
        reg.options.set_value_int(net::c_connect_timeout_key, 30000);
        reg.options.set_value_int(net::c_read_timeout_key, 60000);
        netfs = std::make_shared<net::wyn_net_filesystem>(nullptr);
        reg.filesystem_man.add_filesystem(netfs);
        jup_test::recording_handler handler;
        // The session is opened here, outside the timed part of `copy`. Each curl time, in
        // contrast, includes the start of the process and its login.
        netfs->connect_session(url("/"), wyn::call_sync, std::make_shared<net::wyn_net_progress>(),
                               handler);
        // Success is judged by whether a session for the address now exists; if not, the server's
        // log is printed to show why.
        if (!netfs->get_session_by_path(url("/"))) {
            std::fprintf(stderr, "no session: %s\n", server.log().c_str());
            std::exit(1);
        }
    }

    std::string url(const std::string& path) const
    {
        return "sftp://root@127.0.0.1:" + std::to_string(server.port) + path;
    }
    // Copies the entry `name` of the folder `from` into the folder `to` and returns the seconds.
    // `source` must be the filesystem that `from` belongs to: `netfs` for a download, `local` for
    // an upload.
    double copy(const std::string& from, const std::string& name, const std::string& to,
                std::shared_ptr<wyn::wyn_filesystem> source)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!run(std::make_shared<wyn::command::wyn_copy_move_command>(
                context(from, {name}, to, source), wyn::wyn_action::copy_files, false))) {
            std::fprintf(stderr, "copy did not finish\n");
            std::exit(1);
        }
        return seconds_since(start);
    }
    double curl(const std::vector<std::string>& extra)
    {
        // The options common to all runs: quiet except for errors, and login as root with the test
        // key and an empty password. The caller's `extra` adds the transfer itself.
        std::vector<std::string> argv = {"curl", "-s", "-S", "--key", server.home + "/.ssh/id_rsa",
                                         "--pubkey", server.home + "/.ssh/id_rsa.pub", "-u",
                                         "root:"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto start = std::chrono::steady_clock::now();
        if (jup_test::run_command(argv) != 0) {
            std::fprintf(stderr, "curl failed\n");
            std::exit(1);
        }
        return seconds_since(start);
    }
    void same(const std::string& a, const std::string& b)
    {
        const auto left = jup_test::snapshot_tree(a);
        const auto right = jup_test::snapshot_tree(b);
        // Equal snapshots return silently. Otherwise the entries of `a` that `b` lacks or holds
        // differently are listed before the program ends.
        if (left == right)
            return;
        std::fprintf(stderr, "trees differ: %s %s\n", a.c_str(), b.c_str());
        for (const auto& [path, entry] : left) {
            const auto other = right.find(path);
            if (other == right.end() || other->second != entry)
                std::fprintf(stderr, "  %s: %s | %s\n", path.c_str(), entry.c_str(),
                             other == right.end() ? "missing" : other->second.c_str());
        }
        std::exit(1);
    }
    void report(const char* what, double ours, double theirs)
    {
        // This is a ratio of times, so lower is better: 12 s against curl's 10 s prints 1.20.
        std::printf("%-34s jup %7.2f s   curl %7.2f s   time ratio jup/curl %.2f\n", what, ours,
                    theirs, ours / theirs);
    }

    jup_test::sshd_server server;
    std::shared_ptr<net::wyn_net_filesystem> netfs;
};

}  // namespace

int main(int argc, char** argv)
{
    // PARTS: some of "a" and "b" (default both).
    const std::string parts = argc > 1 ? argv[1] : "ab";
    jup_test::test_log();
    bench b;
    // The server's root is a folder on this same machine. Files are therefore prepared and
    // compared directly on disk by this path, and `url` turns the same path into the address for
    // the copies.
    const std::string remote = b.server.root;
    const std::string local = b.dir.path();

    double ours = 0;
    double theirs = 0;
    // Every remote folder exists before the session lists their parent: the session keeps
    // the listings it made.
    for (const char* folder : {"/a", "/a_up", "/a_curl_up", "/b/tree", "/b_up"})
        fs::create_directories(remote + folder);
    // (a) one 1 GiB file.
    if (parts.find('a') != std::string::npos) {
    // The folder exists already from the loop above, and `create_directories` leaves an existing
    // folder as it is.
    fs::create_directories(remote + "/a");
    fs::create_directories(local + "/a_down");
    fs::create_directories(local + "/a_curl");
    // Random bytes can't be shrunk by compression, and misplaced blocks would show up in the
    // comparison.
    jup_test::run_checked("head -c 1073741824 /dev/urandom > " + remote + "/a/big");
    ours = b.copy(b.url(remote + "/a"), "big", local + "/a_down", b.netfs);
    theirs = b.curl({"-o", local + "/a_curl/big", b.url(remote + "/a/big")});
    b.same(remote + "/a/big", local + "/a_down/big");
    b.report("(a) 1 GiB down", ours, theirs);
    fs::create_directories(remote + "/a_up");
    fs::create_directories(remote + "/a_curl_up");
    // The upload starts from the downloaded file, which has just been found equal to the original.
    ours = b.copy(local + "/a_down", "big", b.url(remote + "/a_up"), b.local);
    theirs = b.curl({"-T", local + "/a_down/big", b.url(remote + "/a_curl_up/big")});
    b.same(local + "/a_down/big", remote + "/a_up/big");
    b.report("(a) 1 GiB up", ours, theirs);
    // Removes three remote copies of 1 GiB each before the second part.
    fs::remove_all(remote + "/a");
    fs::remove_all(remote + "/a_up");
    fs::remove_all(remote + "/a_curl_up");
    }
    if (parts.find('b') == std::string::npos)
        return 0;

    // (b) 1,000 files of 16 KiB in 10 folders.
    const std::string tree = remote + "/b/tree";
    // The config file gets one `url` and `output` pair for each file, so a single curl process
    // does all 1,000 transfers and can reuse its connection. Folder 3, file 42 becomes `/d3/f42`.
    std::ofstream down_config(local + "/down.cfg");
    for (int folder = 0; folder < 10; ++folder) {
        fs::create_directories(tree + "/d" + std::to_string(folder));
        for (int file = 0; file < 100; ++file) {
            const std::string name = "/d" + std::to_string(folder) + "/f" + std::to_string(file);
            jup_test::run_checked("head -c 16384 /dev/urandom > " + tree + name);
            down_config << "url = \"" << b.url(tree + name) << "\"\noutput = \"" << local
                        << "/b_curl/tree" << name << "\"\n";
        }
    }
    // Closing flushes the buffered tail; otherwise curl could read a list that lacks its last
    // entries.
    down_config.close();
    fs::create_directories(local + "/b_down");
    ours = b.copy(b.url(remote + "/b"), "tree", local + "/b_down", b.netfs);
    // `--create-dirs` is needed because nothing has made the local folders `b_curl/tree/d0` to
    // `d9`.
    theirs = b.curl({"--create-dirs", "-K", local + "/down.cfg"});
    b.same(tree, local + "/b_down/tree");
    // `same` checked only the host's copy, so curl's tree is compared separately.
    jup_test::run_checked("diff -r " + tree + " " + local + "/b_curl/tree");
    b.report("(b) 1,000 x 16 KiB down", ours, theirs);

    std::ofstream up_config(local + "/up.cfg");
    for (int folder = 0; folder < 10; ++folder)
        for (int file = 0; file < 100; ++file) {
            const std::string name = "/d" + std::to_string(folder) + "/f" + std::to_string(file);
            up_config << "upload-file = \"" << local << "/b_down/tree" << name << "\"\nurl = \""
                      << b.url(remote + "/b_curl_up/tree" + name) << "\"\n";
        }
    up_config.close();
    fs::create_directories(remote + "/b_up");
    ours = b.copy(local + "/b_down", "tree", b.url(remote + "/b_up"), b.local);
    // `--ftp-create-dirs` also works for SFTP and makes the folders below `b_curl_up`, which don't
    // exist on the server yet.
    theirs = b.curl({"--ftp-create-dirs", "-K", local + "/up.cfg"});
    b.same(local + "/b_down/tree", remote + "/b_up/tree");
    jup_test::run_checked("diff -r " + local + "/b_down/tree " + remote + "/b_curl_up/tree");
    b.report("(b) 1,000 x 16 KiB up", ours, theirs);
    return 0;
}

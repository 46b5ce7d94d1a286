// Copies through the host's copy command, headless over the tests' registry, between a local
// folder and vsftpd on loopback, plain (ftp://) and over implicit TLS (ftps://, protected data
// connections), beside curl doing the same in the same run: (a) one 1 GiB file down and up,
// (b) 1,000 files of 16 KiB in 10 folders down and up (curl in one run from a -K file, so it
// keeps its connection). Over FTPS, (b) is measured beside Python's ftplib on one connection
// (bench/ftp_tree_reference.py): curl waits long after each of vsftpd's TLS files and its
// upload of a tree loses files. Prints the times and the ratios, and checks that the trees
// are equal. Arguments: some of "a", "b" (default both), then "plain", "tls" or both (default).
// Needs root (vsftpd) like the tests that start it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/net_bench_support.h"
#include "core/commands/wyn_copy_move_command.h"
#include "tests/net/net_test_support.h"
#include "tests/support/command_runner.h"
#include "tests/support/recording_handler.h"
#include "tests/support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
namespace net = wyn::net;
using jup_bench::seconds_since;

// Any non-zero status ends the run. This also makes `diff -r` usable as a check, since it returns
// 1 when the trees differ.
void run_checked(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// One server, one network filesystem and one connected session for a single mode, plain or TLS.
// The parts call copy() for the host's side and curl() or ftplib() for the reference, then same()
// and report(), which stay outside the timed sections.
class bench : public jup_test::command_runner {
public:
    // The private members are initialized in declaration order: the folder first, then the
    // authority that writes into it, then the trust in its certificate. The server starts in the
    // body, once its settings are complete.
    explicit bench(bool tls) : tls_(tls), ca_(ca_dir_.path()), trust_(ca_.cert_path())
    {
        jup_test::vsftpd_settings settings;
        if (tls) {
            // The certificate names the address that url() builds, so a client that checks the
            // host accepts it.
            const auto cert = ca_.issue("server", "IP:127.0.0.1");
            // This assignment replaces the whole map, so settings common to both modes have to be
            // added after it.
            settings = {{"ssl_enable", "YES"}, {"implicit_ssl", "YES"},
                        {"allow_anon_ssl", "YES"}, {"force_anon_logins_ssl", "YES"},
                        {"force_anon_data_ssl", "YES"}, {"require_ssl_reuse", "YES"},
                        {"rsa_cert_file", cert.cert}, {"rsa_private_key_file", cert.key}};
        }
        // The transfer log of a thousand files is not what is measured.
        settings["xferlog_enable"] = "NO";
        settings["log_ftp_protocol"] = "NO";
        server = std::make_unique<jup_test::vsftpd_server>(settings);
        reg.options.set_value_int(net::c_connect_timeout_key, 30000);
        reg.options.set_value_int(net::c_read_timeout_key, 60000);
        netfs = std::make_shared<net::wyn_net_filesystem>(nullptr);
        reg.filesystem_man.add_filesystem(netfs);
        jup_test::recording_handler handler;
        netfs->connect_session(url("/"), wyn::call_sync, std::make_shared<net::wyn_net_progress>(),
                               handler);
        // The session is looked up by address, the same way copy() and the destructor find it
        // later.
        if (!netfs->get_session_by_path(url("/"))) {
            std::fprintf(stderr, "no session\n");
            std::exit(1);
        }
    }
    // Runs before any member is destroyed, so the session is closed while the server still exists.
    ~bench()
    {
        if (auto session = netfs->get_session_by_path(url("/")))
            session->disconnect();
        netfs->on_idle();
    }

    std::string url(const std::string& path) const
    {
        return std::string(tls_ ? "ftps" : "ftp") + "://127.0.0.1:" +
               std::to_string(server->port) + (path == "/" ? "" : path);
    }
    // The folder on disk that clients see as /pub. The parts create and compare server files here
    // directly, without going through FTP.
    std::string remote() const { return server->root() + "/pub"; }
    double copy(const std::string& from, const std::string& name, const std::string& to,
                std::shared_ptr<wyn::wyn_filesystem> source)
    {
        // Folders the run made on the server are listed afresh.
        if (auto session = netfs->get_session_by_path(url("/")))
            session->erase_folder_content("/pub");
        // The clock starts after the cached folder has been erased, so the fresh listing is part
        // of the measured copy but the erasing is not.
        const auto start = std::chrono::steady_clock::now();
        if (!run(std::make_shared<wyn::command::wyn_copy_move_command>(
                context(from, {name}, to, source), wyn::wyn_action::copy_files, false))) {
            std::fprintf(stderr, "copy did not finish\n");
            std::exit(1);
        }
        // A question, for instance about an existing target, would mean that something other than
        // a plain copy was measured, so it counts as a failure.
        if (!asked().empty()) {
            std::fprintf(stderr, "the copy asked %zu questions\n", asked().size());
            std::exit(1);
        }
        return seconds_since(start);
    }
    // `extra` supplies both the options and the addresses. The CA file is passed in plain mode
    // too, where it has no effect.
    double curl(const std::vector<std::string>& extra)
    {
        std::vector<std::string> argv = {"curl", "-s", "-S", "--cacert", ca_.cert_path()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto start = std::chrono::steady_clock::now();
        if (jup_test::run_command(argv) != 0) {
            std::fprintf(stderr, "curl failed\n");
            std::exit(1);
        }
        return seconds_since(start);
    }
    // Python's ftplib doing the steps of `list` (see bench/ftp_tree_reference.py).
    double ftplib(const std::string& list)
    {
        // JUP_BENCH_DIR has to be a string literal set by the build, because it is joined to the
        // script's name at compile time.
        const std::vector<std::string> argv = {jup_test::system_python(),
                                               JUP_BENCH_DIR "/ftp_tree_reference.py",
                                               "127.0.0.1", std::to_string(server->port),
                                               ca_.cert_path(), list};
        const auto start = std::chrono::steady_clock::now();
        if (jup_test::run_command(argv) != 0) {
            std::fprintf(stderr, "ftplib failed\n");
            std::exit(1);
        }
        return seconds_since(start);
    }
    bool tls() const { return tls_; }
    void same(const std::string& a, const std::string& b)
    {
        if (jup_test::snapshot_tree(a) == jup_test::snapshot_tree(b))
            return;
        std::fprintf(stderr, "trees differ: %s %s\n", a.c_str(), b.c_str());
        std::exit(1);
    }
    // A ratio below 1 means the host's copy was faster: 2.00 s against 4.00 s prints 0.50. The
    // flush shows each line at once even when the output goes to a pipe.
    void report(const char* what, double ours, double theirs, const char* reference = "curl")
    {
        std::printf("%-5s %-28s jup %7.2f s   %-6s %7.2f s   time ratio jup/%s %.2f\n",
                    tls_ ? "ftps" : "ftp", what, ours, reference, theirs, reference,
                    ours / theirs);
        std::fflush(stdout);
    }

    std::unique_ptr<jup_test::vsftpd_server> server;
    std::shared_ptr<net::wyn_net_filesystem> netfs;

private:
    bool tls_;
    jup_test::temp_dir ca_dir_;
    jup_test::test_ca ca_;
    jup_test::trusted_ca trust_;
};

// Files the server writes belong to its anonymous user; files it serves must be readable by
// everyone.
void give_to_server(const std::string& path)
{
    // The capital X gives execute permission to folders, which need it to be entered, without
    // making plain data files executable. Changing the owner is a step that needs root.
    run_checked("chown -R ftp " + path + " && chmod -R a+rX " + path);
}

void part_a(bench& b)
{
    const std::string local = b.dir.path();
    fs::create_directories(b.remote() + "/a");
    fs::create_directories(local + "/a_down");
    fs::create_directories(local + "/a_curl");
    // 1073741824 is 1024 * 1024 * 1024 bytes. Ownership is set after this file exists, because the
    // recursive change covers only what is already there.
    run_checked("head -c 1073741824 /dev/urandom > " + b.remote() + "/a/big");
    give_to_server(b.remote() + "/a");
    double ours = b.copy(b.url("/pub/a"), "big", local + "/a_down", b.netfs);
    double theirs = b.curl({"-o", local + "/a_curl/big", b.url("/pub/a/big")});
    b.same(b.remote() + "/a/big", local + "/a_down/big");
    b.report("(a) 1 GiB down", ours, theirs);
    // The upload reads a_down/big, which was just found equal to the original, so curl's copy can
    // go and free 1 GiB.
    fs::remove_all(local + "/a_curl");
    // Each side uploads into its own empty folder, so neither meets the other's file. The server's
    // user must own both to create files in them.
    fs::create_directories(b.remote() + "/a_up");
    fs::create_directories(b.remote() + "/a_curl_up");
    give_to_server(b.remote() + "/a_up");
    give_to_server(b.remote() + "/a_curl_up");
    // The last argument is the filesystem of the source: `local` for an upload, `netfs` for a
    // download.
    ours = b.copy(local + "/a_down", "big", b.url("/pub/a_up"), b.local);
    theirs = b.curl({"-T", local + "/a_down/big", b.url("/pub/a_curl_up/big")});
    b.same(local + "/a_down/big", b.remote() + "/a_up/big");
    b.report("(a) 1 GiB up", ours, theirs);
    // Four copies of the 1 GiB file are left at this point; removing them gives the space back
    // before the next part.
    fs::remove_all(b.remote() + "/a");
    fs::remove_all(b.remote() + "/a_up");
    fs::remove_all(b.remote() + "/a_curl_up");
    fs::remove_all(local + "/a_down");
}

void part_b(bench& b)
{
    const std::string local = b.dir.path();
    const std::string tree = b.remote() + "/b/tree";
    // Picks the label for the report; the same test on tls() below picks the tool that runs.
    const char* reference = b.tls() ? "ftplib" : "curl";
    std::ofstream down_config(local + "/down.cfg");
    std::ofstream down_steps(local + "/down.steps");
    for (int folder = 0; folder < 10; ++folder) {
        fs::create_directories(tree + "/d" + std::to_string(folder));
        for (int file = 0; file < 100; ++file) {
            const std::string name = "/d" + std::to_string(folder) + "/f" + std::to_string(file);
            run_checked("head -c 16384 /dev/urandom > " + tree + name);
            // Each file adds a pair of lines that curl matches by order, the address and then its
            // output path. The steps file lists the same transfers for ftplib, so both references
            // fetch identical sets.
            down_config << "url = \"" << b.url("/pub/b/tree" + name) << "\"\noutput = \""
                        << local << "/b_curl/tree" << name << "\"\n";
            down_steps << "get /pub/b/tree" << name << " " << local << "/b_curl/tree" << name
                       << "\n";
        }
    }
    // Closing writes out buffered text; a tool started earlier could read a cut-off list.
    down_config.close();
    down_steps.close();
    give_to_server(b.remote() + "/b");
    fs::create_directories(local + "/b_down");
    double ours = b.copy(b.url("/pub/b"), "tree", local + "/b_down", b.netfs);
    // --create-dirs lets curl make b_curl/tree and its ten folders, which nothing here creates
    // beforehand for it.
    double theirs = b.tls() ? b.ftplib(local + "/down.steps")
                            : b.curl({"--create-dirs", "-K", local + "/down.cfg"});
    b.same(tree, local + "/b_down/tree");
    run_checked("diff -r " + tree + " " + local + "/b_curl/tree");
    b.report("(b) 1,000 x 16 KiB down", ours, theirs, reference);

    std::ofstream up_config(local + "/up.cfg");
    std::ofstream up_steps(local + "/up.steps");
    // Folders come before the files put into them: the tree first, then each dN ahead of its
    // hundred files. curl gets no such steps and uses --ftp-create-dirs instead.
    up_steps << "mkd /pub/b_curl_up/tree\n";
    for (int folder = 0; folder < 10; ++folder) {
        up_steps << "mkd /pub/b_curl_up/tree/d" << folder << "\n";
        for (int file = 0; file < 100; ++file) {
            const std::string name = "/d" + std::to_string(folder) + "/f" + std::to_string(file);
            up_config << "upload-file = \"" << local << "/b_down/tree" << name << "\"\nurl = \""
                      << b.url("/pub/b_curl_up/tree" + name) << "\"\n";
            up_steps << "put " << local << "/b_down/tree" << name << " /pub/b_curl_up/tree"
                     << name << "\n";
        }
    }
    up_config.close();
    up_steps.close();
    fs::create_directories(b.remote() + "/b_up");
    give_to_server(b.remote() + "/b_up");
    fs::create_directories(b.remote() + "/b_curl_up");
    give_to_server(b.remote() + "/b_curl_up");
    // Uploads the tree downloaded above, already compared with the server's original, so a
    // difference found afterwards comes from the upload.
    ours = b.copy(local + "/b_down", "tree", b.url("/pub/b_up"), b.local);
    theirs = b.tls() ? b.ftplib(local + "/up.steps")
                     : b.curl({"--ftp-create-dirs", "-K", local + "/up.cfg"});
    b.same(local + "/b_down/tree", b.remote() + "/b_up/tree");
    // Checks the reference's upload as well, so a tool that lost files cannot supply a time for
    // the ratio.
    run_checked("diff -r " + local + "/b_down/tree " + b.remote() + "/b_curl_up/tree");
    b.report("(b) 1,000 x 16 KiB up", ours, theirs, reference);
}

}  // namespace

int main(int argc, char** argv)
{
    // Both arguments are searched for substrings: "b" runs only the second part, and "tls" as the
    // second argument skips the plain mode.
    const std::string parts = argc > 1 ? argv[1] : "ab";
    const std::string modes = argc > 2 ? argv[2] : "plain,tls";
    jup_test::test_log();
    for (const bool tls : {false, true}) {
        if (modes.find(tls ? "tls" : "plain") == std::string::npos)
            continue;
        // Built anew for each mode, so the plain session and server are gone before the TLS ones
        // start.
        bench b(tls);
        if (parts.find('a') != std::string::npos)
            part_a(b);
        if (parts.find('b') != std::string::npos)
            part_b(b);
    }
    return 0;
}

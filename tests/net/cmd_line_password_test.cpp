// A server address typed with its password on the command line opens the server, and the
// password is kept nowhere: not in the command-line history, not in any settings file, not
// in the log, not on standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/cmdline/wyn_cmd_line.h"
#include "core/panel/wyn_context.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "net/net_test_support.h"
#include "support/cursor_view.h"
#include "support/recording_handler.h"

namespace fs = std::filesystem;
using namespace jup_test;

namespace {

// The text is searched for byte by byte in files, log and output, so it must be one that cannot
// turn up there by chance.
const std::string c_password = "Pw9cmdSecret";

using strings = std::list<std::string>;

TEST(CmdLinePasswords, HistoryKeepsAddressesWithoutTheirPasswords)
{
    test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    reg.processor.init();
    // The cast is to a reference, so a command line of another type throws and fails the test here
    // instead of giving a null pointer.
    auto& cmd_line = dynamic_cast<wyn::wyn_cmd_line&>(*reg.processor.get_cmd_line());
    // The password runs from the colon after the user to the last "@" of the server part, so
    // "u:p@ss@h" becomes "u@h". Text without a scheme, such as "x@y" or "u@h:/tmp", stays as
    // typed, as do blanks, tabs and quotes.
    const struct {
        std::string typed, kept;
    } rows[] = {
        {"cd ftp://u:pw@h/", "cd ftp://u@h/"},
        {"cd sftp://u:pw@h:2222/a b", "cd sftp://u@h:2222/a b"},
        {"  cd   'ftp://u:p@ss@h/x'", "  cd   'ftp://u@h/x'"},
        {"curl -o x@y ftp://u:pw@h/f sftp://v:pw2@k", "curl -o x@y ftp://u@h/f sftp://v@k"},
        {"cd ftp://u@h/", "cd ftp://u@h/"},
        {"scp a u@h:/tmp", "scp a u@h:/tmp"},
        {"make\tall", "make\tall"},
    };
    for (const auto& row : rows) {
        cmd_line.add_cmd_to_history(row.typed);
        strings history;
        cmd_line.get_history(history);
        // The newest command is last. The fifth row repeats what the first one left in the
        // history, and looking at the end works whether or not repeats are merged.
        EXPECT_EQ(history.back(), row.kept) << row.typed;
    }

    // A history stored by an earlier version loses its passwords at start.
    reg.options.set_values("cmd_line.history", {"ls", "cd ftp://u:old@h/"}, 200);
    wyn::wyn_cmd_line restarted(reg.processor);
    restarted.init();
    strings stored;
    // The stored option is read, not the history in memory, to show that `init` wrote the cleaned
    // list back.
    reg.options.get_values("cmd_line.history", stored);
    EXPECT_EQ(stored, (strings{"ls", "cd ftp://u@h/"}));

    // Replacing the whole history is a third way in, beside adding a command and loading at start,
    // and it must clean the addresses too.
    cmd_line.set_history({"cd sftp://u:pw@h/"});
    reg.options.get_values("cmd_line.history", stored);
    EXPECT_EQ(stored, strings{"cd sftp://u@h/"});
}

// Every file under `folder` whose bytes hold `text`.
std::vector<std::string> files_holding(const std::string& folder, const std::string& text)
{
    std::vector<std::string> found;
    // A missing folder makes the iterator throw, so a wrong path fails the test and does not pass
    // as "nothing found".
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        if (read_file(entry.path().string()).find(text) != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

TEST(CmdLinePasswords, CdToAServerKeepsThePasswordNowhere)
{
    ftp_server server{{"--login", "tester:" + c_password}};
    fs::create_directories(fs::path(server.root()) / "pub");
    // The home is set before the options start, so that settings are written there. It stands
    // outside the block below because its files are searched after the block ends.
    config_home home;
    test_log().clear();
    // The capture starts before the registry exists and is read after the block, so output written
    // while the objects are being destroyed is searched too.
    testing::internal::CaptureStdout();
    {
        test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
        reg.options.init(true);
        reg.options.set_value_int(wyn::net::c_connect_timeout_key, 5000);
        reg.options.set_value_int(wyn::net::c_read_timeout_key, 5000);
        auto netfs = std::make_shared<wyn::net::wyn_net_filesystem>(nullptr);
        reg.filesystem_man.add_filesystem(netfs);
        reg.processor.init();
        temp_dir local;
        cursor_view view;
        wyn::wyn_context panel{wyn::location_left, true, 4};
        panel.init(&view, nullptr);
        panel.set_current_path(local.path(), 0);
        // `cd` acts on the active panel, so the panel needs its start folder and must be activated
        // before the command is run.
        reg.processor.activate_view(&panel);
        auto& cmd_line = dynamic_cast<wyn::wyn_cmd_line&>(*reg.processor.get_cmd_line());

        const std::string port = std::to_string(server.port);
        EXPECT_TRUE(cmd_line.execute("cd ftp://tester:" + c_password + "@127.0.0.1:" + port +
                                     "/pub"));
        const std::string opened = "ftp://tester@127.0.0.1:" + port + "/pub";
        // The command returns before the panel has arrived, so the queue is pumped until the path
        // matches. That path has no password either.
        EXPECT_TRUE(pump_until(reg, [&] { return panel.get_current_path() == opened; }))
            << panel.get_current_path();
        // The server's own log proves that the password was really used for the login, though it
        // is missing from the path and the history.
        EXPECT_NE(server.log().find("USER 'tester' logged in"), std::string::npos);
        strings history;
        cmd_line.get_history(history);
        EXPECT_EQ(history.back(), "cd ftp://tester@127.0.0.1:" + port + "/pub");

        reg.options.process_idle();
        if (auto session = netfs->get_session_by_path(opened))
            session->disconnect();
        netfs->on_idle();
        reg.traverse_queue.process_idle();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // A settings file must exist, or the next check would pass with nothing to search. The line
    // about the FTP password step does the same for the captured output.
    EXPECT_FALSE(files_holding(home.dir().path(), "cmd_line").empty()) << "no settings written";
    EXPECT_EQ(files_holding(home.dir().path(), c_password), std::vector<std::string>{});
    for (const auto& line : test_log().lines())
        EXPECT_EQ(line.find(c_password), std::string::npos) << line;
    EXPECT_NE(out.find("FTP: password complete"), std::string::npos);
    EXPECT_EQ(out.find(c_password), std::string::npos);
}

}  // namespace

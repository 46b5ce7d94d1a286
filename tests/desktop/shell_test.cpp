// The desktop shell: which listed entries are hidden or left out, how files are handed to
// the desktop's opener, and the clipboard.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop/wyn_macos_shell.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using wyn::macos::wyn_macos_shell;

// Short names for the flag bits so that a table row fits on one line; rows join them with |, and 0
// stands for an entry with no flag set.
constexpr std::uint32_t dir = wyn::file_flag_directory;
constexpr std::uint32_t parent = wyn::file_flag_parent;
constexpr std::uint32_t hidden = wyn::file_flag_hidden;
constexpr std::uint32_t link = wyn::file_flag_link;

// One entry to judge. `flags` go in and `listed` is the answer expected from pre_add_file;
// `flags_after` is compared only for listed entries, so the 0 in a left-out row is a filler.
struct listing_case {
    std::string path;
    std::uint32_t flags;
    bool listed;
    std::uint32_t flags_after;
};

// The shell marks an entry by changing the flags of the file it is given, so each row gets a new
// file. The whole word is compared: /dev goes in as dir | link and must come out as dir | link |
// hidden, so a lost flag fails just like a missing one.
void check_listing(wyn_macos_shell& shell, const std::vector<listing_case>& cases)
{
    for (const listing_case& c : cases) {
        auto file = std::make_shared<wyn::wyn_file>(nullptr, c.path, 0, wyn::c_not_a_date_time,
                                                    c.flags, 0);
        EXPECT_EQ(shell.pre_add_file(file), c.listed) << c.path;
        if (c.listed) {
            EXPECT_EQ(file->flags, c.flags_after) << c.path;
        }
    }
}

TEST(shell_test, linux_system_folders_are_hidden_and_homes_listed)
{
    // Nothing sets the shell's two path lists in this registry, so the built-in ones decide.
    jup_test::test_registry services;
    wyn_macos_shell shell;
    check_listing(shell, {
        {"/proc", dir, true, dir | hidden},
        {"/sys", dir, true, dir | hidden},
        {"/dev", dir | link, true, dir | link | hidden},
        {"/run", dir, true, dir | hidden},
        {"/lost+found", dir, true, dir | hidden},
        {"/home", dir, true, dir},
        {"/home/alice", dir, true, dir},
        {"/tmp", dir, true, dir},
        {"/etc", dir, true, dir},
        {"/proc/cpuinfo", 0, true, 0},  // whole paths only
        {"/PROC", dir, true, dir},      // compared exactly
        {"/home/alice/.bashrc", 0, true, hidden},
        {"/home/alice/.config", dir, true, dir | hidden},
        {"/home/alice/notes.txt", 0, true, 0},
        {"/home/..", dir | parent, true, dir | parent},
        // Names of other file systems' entries are judged alike.
        {"sftp://host/home/.profile", 0, true, hidden},
        {"ftp://host/pub/readme.txt", 0, true, 0},
        {"ios://phone/.Trashes", dir, true, dir | hidden},
    });
}

TEST(shell_test, lists_in_the_options_replace_the_defaults)
{
    jup_test::test_registry services;
    // Stored before the shell is made, because it works from the lists it has read and not from
    // the live options.
    services.options.set_values("shell.hidden_paths", {"/srv", "/opt/"}, 0xFFFFFFFF);
    services.options.set_values("shell.excluded_paths", {"/home/bob", "/mnt"}, 0xFFFFFFFF);
    wyn_macos_shell shell;
    // /proc stays visible here, as the option's list takes the place of the built-in one instead
    // of adding to it. The parent entry below /home/bob is still listed although that folder
    // itself is left out.
    check_listing(shell, {
        {"/srv", dir, true, dir | hidden},
        {"/opt", dir, true, dir | hidden},  // a trailing slash in the option still matches
        {"/proc", dir, true, dir},
        {"/home/bob", dir, false, 0},
        {"/mnt", dir, false, 0},
        {"/home/alice", dir, true, dir},
        {"/home/bob/..", dir | parent, true, dir | parent},
    });

    // A change of the options counts once they are read again.
    services.options.delete_values("shell.hidden_paths");
    services.options.delete_values("shell.excluded_paths");
    // The options are already gone, yet /mnt is still left out: the shell answers from its own
    // copy.
    check_listing(shell, {{"/mnt", dir, false, 0}});
    shell.reload_paths();
    // Deleted options bring the built-in lists back, not empty ones, so /proc is hidden again.
    check_listing(shell, {{"/mnt", dir, true, dir}, {"/proc", dir, true, dir | hidden}});
}

TEST(shell_test, without_a_registry_the_defaults_apply)
{
    wyn_macos_shell shell;
    check_listing(shell, {{"/proc", dir, true, dir | hidden}, {"/home", dir, true, dir}});
    EXPECT_FALSE(shell.is_directory_bundle("/usr/share/Mail.app"));
}

// Fake openers in a temporary folder; each writes its arguments, one a line, to a log.
class shell_exec_test : public ::testing::Test {
protected:
    shell_exec_test() { jup_test::test_log(); }

    // The name matters as well as the body: the shell gives an opener called gio an extra first
    // argument. Mode 0755 lets the script be started directly.
    std::string make_script(const std::string& name, const std::string& body)
    {
        const std::string path = folder / name;
        jup_test::write_file(path, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }

    // The redirection belongs to the whole loop, so each run replaces the log and a run without
    // arguments still leaves an empty one. A non-zero `exit_status` gives an opener that records
    // its arguments and then fails.
    std::string make_recorder(const std::string& name, int exit_status = 0)
    {
        return make_script(name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                     (folder / "opener.log") + "'\nexit " +
                                     std::to_string(exit_status) + "\n");
    }

    // The arguments the opener was given; nothing when it did not run.
    std::optional<std::vector<std::string>> opener_arguments()
    {
        // Read without waiting, which relies on exec() returning only after the opener has ended.
        // An empty vector means it ran with no arguments, unlike the null result.
        std::ifstream in(folder / "opener.log");
        if (!in)
            return std::nullopt;
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    jup_test::temp_dir folder;
    wyn_macos_shell shell;
};

TEST_F(shell_exec_test, local_path_goes_to_the_opener_as_one_argument)
{
    shell.set_opener(make_recorder("opener"));
    // A space, a command substitution, a semicolon and both kinds of quote: a shell parsing this
    // name would split or expand it, so it arrives unchanged only as a plain argument.
    const std::string odd = folder / "a b $(touch pwned) ;'\".txt";
    jup_test::write_file(odd, "text");
    // The result of exec() is an error flag: false means the opener took the file, true means
    // failure.
    EXPECT_FALSE(shell.exec(odd, false));
    EXPECT_EQ(opener_arguments(), std::vector<std::string>{odd});
    EXPECT_NE(access((folder / "pwned").c_str(), F_OK), 0);
}

TEST_F(shell_exec_test, gio_is_asked_to_open)
{
    shell.set_opener(make_recorder("gio"));
    EXPECT_FALSE(shell.exec("/etc/hostname", false));
    EXPECT_EQ(opener_arguments(), (std::vector<std::string>{"open", "/etc/hostname"}));
}

TEST_F(shell_exec_test, opener_failure_is_reported)
{
    // As gio does when no application is registered for the file.
    shell.set_opener(make_script("gio", "echo 'No application is registered' >&2\nexit 1\n"));
    EXPECT_TRUE(shell.exec("/etc/hostname", false));
    shell.set_opener(make_recorder("xdg-open", 3));
    EXPECT_TRUE(shell.exec("/etc/hostname", false));
    // The script kills its own shell, so it ends by a signal and has no exit status. The exit code
    // bits of such a wait status read 0, so looking at them alone would take this for success.
    shell.set_opener(make_script("killed", "kill -9 $$\n"));
    EXPECT_TRUE(shell.exec("/etc/hostname", false));
    shell.set_opener(folder / "missing-opener");
    EXPECT_TRUE(shell.exec("/etc/hostname", false));
}

TEST_F(shell_exec_test, only_local_paths_are_opened)
{
    shell.set_opener(make_recorder("opener"));
    // The last path needs its explicit length: 9 characters, the NUL and 4 more make 14, while a
    // plain literal would stop at the NUL and become the valid path /etc/host. The one before it
    // could be taken for an option by the opener.
    for (const std::string& path :
         {std::string("relative.txt"), std::string("ftp://host/file"), std::string(""),
          std::string("-e/x"), std::string("/etc/host\0name", 14)}) {
        EXPECT_TRUE(shell.exec(path, false)) << path;
    }
    // No log at all: the paths are refused before the opener is started, not by the opener.
    EXPECT_FALSE(opener_arguments().has_value());
}

TEST_F(shell_exec_test, executable_file_is_opened_never_run)
{
    shell.set_opener(make_recorder("opener"));
    const std::string marker = folder / "marker";
    // The script is executable and would leave the marker if started. This is also the one case
    // that passes true as the second argument, and the file must still go to the opener.
    const std::string script = make_script("run-me.sh", "touch '" + marker + "'\n");
    EXPECT_FALSE(shell.exec(script, true));
    EXPECT_EQ(opener_arguments(), std::vector<std::string>{script});
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the file itself was run";
}

TEST_F(shell_exec_test, default_opener_is_found_on_path)
{
    const char* old = std::getenv("PATH");
    // Copied, because the pointer from getenv may not survive the setenv below.
    const std::string saved = old ? old : "";
    const jup_test::temp_dir bin;
    // Only the temporary folder and a relative entry remain, so an opener installed on this
    // machine cannot be found. The fake ones still work, as they name /bin/sh in full and use only
    // its builtins.
    setenv("PATH", ("relative:" + bin.path()).c_str(), 1);

    // Neither installed.
    EXPECT_TRUE(shell.exec("/etc/hostname", false));

    const std::string log = folder / "opener.log";
    // Writes its own name as the first line, so the log also tells which opener ran. That line
    // truncates the log and the arguments are appended.
    const auto install = [&](const std::string& name) {
        const std::string path = bin / name;
        jup_test::write_file(path, "#!/bin/sh\nprintf '" + name + "\\n' > '" + log +
                                       "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                       log + "'; done\n");
        chmod(path.c_str(), 0755);
    };
    install("xdg-open");
    EXPECT_FALSE(shell.exec("/etc/hostname", false));
    EXPECT_EQ(opener_arguments(), (std::vector<std::string>{"xdg-open", "/etc/hostname"}));

    // With both present gio wins over xdg-open. The same shell object notices the new program, so
    // the search is made again on a later call.
    install("gio");
    EXPECT_FALSE(shell.exec("/etc/hostname", false));
    EXPECT_EQ(opener_arguments(), (std::vector<std::string>{"gio", "open", "/etc/hostname"}));

    setenv("PATH", saved.c_str(), 1);
}

TEST(shell_clipboard_test, no_clipboard_without_an_application)
{
    // The application in the next test is a local object and gone when that test ends, so this
    // holds in either order.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    wyn_macos_shell shell;
    EXPECT_FALSE(shell.copy_text_to_clipboard("text"));
}

TEST(shell_clipboard_test, text_is_placed_as_utf8)
{
    // Must come before the application is constructed, which is when Qt picks its platform. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    // QGuiApplication keeps referring to argc and argv, so these are declared before it and
    // outlive it.
    char name[] = "shell_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    wyn_macos_shell shell;
    // The literal is split because a hex escape takes every hex digit that follows: the e after
    // \x9f would become part of it.
    EXPECT_TRUE(shell.copy_text_to_clipboard("Gr\xc3\xbc\xc3\x9f" "e /tmp/x"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Grüße /tmp/x"));
    // Empty text counts as success and replaces what the clipboard held.
    EXPECT_TRUE(shell.copy_text_to_clipboard(""));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

}  // namespace

// The desktop system service: version, language, plug-in libraries and started processes.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/desktop/wyn_macos_system.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using wyn::macos::wyn_macos_system;

// Sets environment variables for one test and puts the old values back.
class env_guard {
public:
    // Undone newest first, so a variable set twice ends with its first value: with 1 in place,
    // setting 2 and then 3 saves 1 and 2, and going backwards writes 2 and then 1.
    ~env_guard()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    // Null unsets.
    void set(const std::string& name, const char* value)
    {
        // The old value is copied before the change, since setenv may invalidate the pointer. A
        // variable that was not set is kept as nullopt, so that it is unset again and not left
        // empty.
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Detached programs report through files; wait until one appears (renamed into place whole).
bool wait_for_file(const std::string& path)
{
    // 1000 rounds of 10 ms give about ten seconds; after that the caller's assertion fails instead
    // of the test hanging.
    for (int i = 0; i < 1000; ++i) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string plugin_dir()
{
    // The build passes this folder in as a macro. It has to be absolute, because the service loads
    // nothing from a relative one.
    return JUP_TEST_PLUGIN_DIR;
}

// ------------------------------------------------------------------------------------------
// Version

TEST(system_version, is_the_programs_own_version)
{
    // No version text is set here, so the service must answer with the numbers the program was
    // built with.
    wyn_macos_system system;
    wyn::wyn_version_info info;
    ASSERT_TRUE(system.get_version_info(info));
    EXPECT_EQ(info.v1, JUP_VERSION_MAJOR);
    EXPECT_EQ(info.v2, JUP_VERSION_MINOR);
    EXPECT_EQ(info.v3, JUP_VERSION_BUILD);
    EXPECT_EQ(info.v4, 0);
}

TEST(system_version, texts_that_are_not_three_numbers_are_unknown_on_every_call)
{
    struct version_case {
        const char* text;
        bool known;
        wyn::wyn_version_info expected;
    };
    // Rows with `known` false leave `expected` at its defaults, which are not looked at.
    const version_case cases[] = {
        {"2.0.117", true, {2, 0, 117, 0}},
        // A build of 0 counts as not read yet: it is read again, with the same result.
        {"2.0.0", true, {2, 0, 0, 0}},
        {"2.0", false, {}},
        {"", false, {}},
        {"2.x.1", false, {}},
        {"1.2.-3", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        wyn_macos_system system;
        system.set_version_text(c.text);
        // Asked twice on the same object: a text that could not be read must not turn into a known
        // version on the second call, nor a good one change.
        for (int call = 0; call < 2; ++call) {
            // Starts with nines, so a field that get_version_info leaves untouched shows up, the
            // fourth one included.
            wyn::wyn_version_info info{9, 9, 9, 9};
            EXPECT_EQ(system.get_version_info(info), c.known);
            if (c.known) {
                EXPECT_EQ(info.v1, c.expected.v1);
                EXPECT_EQ(info.v2, c.expected.v2);
                EXPECT_EQ(info.v3, c.expected.v3);
                EXPECT_EQ(info.v4, 0);
            }
        }
    }
}

// ------------------------------------------------------------------------------------------
// Language

TEST(system_language, russian_messages_locale_gives_ru_everything_else_en)
{
    // A null field means the variable is unset, an empty string that it is set but empty; both
    // must be passed over.
    struct language_case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* expected;
    };
    // The first non-empty value of LC_ALL, LC_MESSAGES and LANG decides alone: de_DE.UTF-8 in
    // LC_ALL gives en although LANG is Russian. The language part must be exactly ru, so rus_RU
    // gives en.
    const language_case cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", "ru"},
        {nullptr, nullptr, "ru", "ru"},
        {nullptr, nullptr, "ru_UA@euro", "ru"},
        {nullptr, nullptr, "de_DE", "en"},
        {nullptr, nullptr, "de_DE.UTF-8", "en"},
        {nullptr, nullptr, "en_US.UTF-8", "en"},
        {nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, "rus_RU", "en"},
        {nullptr, nullptr, nullptr, "en"},
        {"de_DE.UTF-8", nullptr, "ru_RU.UTF-8", "en"},
        {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", "ru"},
        {"", "", "ru_RU.UTF-8", "ru"},
    };
    // One object serves all rows, so the language has to be worked out from the environment on
    // each call and not remembered.
    wyn_macos_system system;
    for (const auto& c : cases) {
        // Lives for one round only. Each row sets or unsets all three variables, so the locale of
        // the person running the test has no influence.
        env_guard env;
        env.set("LC_ALL", c.lc_all);
        env.set("LC_MESSAGES", c.lc_messages);
        env.set("LANG", c.lang);
        SCOPED_TRACE(std::string("LC_ALL=") + (c.lc_all ? c.lc_all : "(unset)") +
                     " LC_MESSAGES=" + (c.lc_messages ? c.lc_messages : "(unset)") +
                     " LANG=" + (c.lang ? c.lang : "(unset)"));
        EXPECT_EQ(system.get_current_language_suffix(), c.expected);
    }
}

// ------------------------------------------------------------------------------------------
// Plug-in libraries

class system_plugins : public ::testing::Test {
protected:
    // The log is shared by the tests of the program; without clearing it, a line from an earlier
    // test could satisfy a contains() check.
    void SetUp() override { jup_test::test_log().clear(); }

    wyn_macos_system system;
};

TEST_F(system_plugins, loads_from_the_plugin_folder_and_finds_functions)
{
    system.set_plugin_dir(plugin_dir());
    // The plain name is enough: the service adds the folder and the .so ending itself.
    void* handle = system.load_plugin("test_fs_plugin");
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(system.get_plugin_function(handle, "create_plugin"), nullptr);

    EXPECT_EQ(system.get_plugin_function(handle, "jup_missing_function"), nullptr);
    EXPECT_TRUE(jup_test::test_log().contains("error finding: jup_missing_function, err = "));
    // A null handle must not turn into a search of the whole process.
    EXPECT_EQ(system.get_plugin_function(nullptr, "malloc"), nullptr);
}

TEST_F(system_plugins, missing_library_is_null_and_logged_with_the_loader_text)
{
    system.set_plugin_dir(plugin_dir());
    EXPECT_EQ(system.load_plugin("jup_viewer"), nullptr);

    const std::string library = plugin_dir() + "/jup_viewer.so";
    // The loader's wording differs between systems, so the same load is repeated directly to get
    // the text to expect. It has to fail, since dlerror() returns null when there is no error, and
    // it is read at once because reading clears it.
    ASSERT_EQ(dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr);
    const std::string loader_text = dlerror();
    EXPECT_TRUE(jup_test::test_log().contains("error loading: " + library + ", err = " +
                                              loader_text));
}

TEST_F(system_plugins, never_loads_by_bare_name)
{
    // The loader finds this library by bare name; the service must not.
    void* bare = dlopen("libz.so", RTLD_NOW | RTLD_LOCAL);
    // If the loader itself could not find the library, the null results below would prove nothing.
    if (!bare)
        GTEST_SKIP() << "libz.so is not on the loader's path";
    dlclose(bare);

    // Tried first with no plug-in folder set and then with one that is set: neither may fall back
    // to the loader's own search.
    EXPECT_EQ(system.load_plugin("libz"), nullptr);
    system.set_plugin_dir(plugin_dir());
    EXPECT_EQ(system.load_plugin("libz"), nullptr);
    // Names are names, not paths.
    EXPECT_EQ(system.load_plugin(plugin_dir() + "/test_fs_plugin"), nullptr);
    EXPECT_EQ(system.load_plugin("../plugins/test_fs_plugin"), nullptr);
}

TEST_F(system_plugins, unknown_or_relative_folder_loads_nothing)
{
    jup_test::temp_dir dir;
    std::filesystem::create_directory(dir / "plugins");
    // A real plug-in is put where the relative names would lead once the working directory is
    // changed, so the refusal comes from the folder being relative and not from a missing file.
    std::filesystem::copy_file(plugin_dir() + "/test_fs_plugin.so",
                               dir / "plugins/test_fs_plugin.so");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const std::string folder : {"", "plugins", "./plugins"}) {
        SCOPED_TRACE(folder);
        system.set_plugin_dir(folder);
        EXPECT_EQ(system.load_plugin("test_fs_plugin"), nullptr);
    }
    // Put back before the temporary folder, which is the working directory until here, is removed.
    std::filesystem::current_path(previous);
}

// ------------------------------------------------------------------------------------------
// Processes

// A terminal emulator that only records how it was started: its working directory on the
// first line, then its arguments, each ending in a NUL byte.
class system_processes : public ::testing::Test {
protected:
    void SetUp() override
    {
        jup_test::test_log().clear();
        // Fixed, because the user's shell is part of the arguments the tests compare.
        env.set("SHELL", "/bin/sh");
        make_terminal(terminal);
        // The space and the quote in the name would break any start that pastes the folder into a
        // command line.
        work = dir / "work dir 'q";
        std::filesystem::create_directory(work);
    }

    // The record lies beside the script, so two emulators never share one. It is written under
    // another name and then renamed, so a waiting test cannot read half of it. NUL ends the
    // arguments because it is the one byte they cannot contain.
    void make_terminal(const std::string& path)
    {
        jup_test::write_file(path,
                             "#!/bin/sh\n"
                             "out=\"$0.record\"\n"
                             "{ pwd -P; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$out.tmp\" && "
                             "mv \"$out.tmp\" \"$out\"\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    struct record {
        std::string directory;
        std::vector<std::string> args;
    };

    // For "/w\n-e\0ls\0" the newline is at 2, so the directory is "/w"; the arguments start at 3
    // and end at 5 and 8, giving "-e" and "ls", and the loop stops at 9, the size. An empty
    // argument is kept as an empty string. The record must exist, so wait for it first.
    static record read_record(const std::string& terminal_path)
    {
        const std::string text = jup_test::read_file(terminal_path + ".record");
        record out;
        const auto newline = text.find('\n');
        out.directory = text.substr(0, newline);
        for (std::size_t at = newline + 1; at < text.size();) {
            const auto end = text.find('\0', at);
            out.args.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }

    // waitpid gives -1 with ECHILD only if this process has no children: a running child would
    // give 0, a finished one not yet collected its pid. So started programs must be detached.
    // errno is cleared first so that an old ECHILD cannot pass.
    static void expect_no_child_left()
    {
        errno = 0;
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }

    // Declared before `terminal`, whose initializer uses it.
    jup_test::temp_dir dir;
    std::string terminal = dir / "fake-terminal";
    std::string work;
    env_guard env;
    wyn_macos_system system;
};

TEST_F(system_processes, terminal_gets_the_command_as_one_argument_in_the_folder)
{
    env.set("TERMINAL", terminal.c_str());
    const std::string commands[] = {
        "ls -l",
        "echo \"a  b\" 'c;d'; printf '%s\\n' $HOME && cd .. || true",
        "  spaced  ' unbalanced \" ; `x` $(y) \\ ",
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command);
        // Without this the wait would find the record of the previous round and return at once.
        std::filesystem::remove(terminal + ".record");
        ASSERT_TRUE(system.create_process(command, work, true));
        ASSERT_TRUE(wait_for_file(terminal + ".record"));
        const record r = read_record(terminal);
        // The script prints the physical path, so symbolic links are resolved on this side too.
        EXPECT_EQ(r.directory, std::filesystem::canonical(work).string());
        // After sh -c and the script, the next argument becomes $0 and the one after it $1. The
        // user's shell and the command therefore reach the script as data, and the command stays
        // one untouched argument whatever quotes it holds.
        EXPECT_EQ(r.args, (std::vector<std::string>{"-e", "/bin/sh", "-c",
                                                    wyn_macos_system::c_keep_terminal_script,
                                                    "/bin/sh", command}));
        expect_no_child_left();
    }
}

// The terminal stays open when the command has ended: the user's shell goes on in it (here
// reading its commands from a pipe instead of a keyboard).
TEST_F(system_processes, the_terminal_keeps_a_shell_after_the_command)
{
    env.set("TERMINAL", terminal.c_str());
    // The exit 3 would end the terminal's script if the command ran inside it; in a shell of its
    // own it ends only that one. The printed $0 shows which shell ran it.
    ASSERT_TRUE(system.create_process("echo 'ran' \"$0\"; exit 3", work, true));
    ASSERT_TRUE(wait_for_file(terminal + ".record"));
    std::vector<std::string> args = read_record(terminal).args;
    ASSERT_EQ(args.front(), "-e");
    // The recorded command line is replayed with this pipe as its input, which the shell left open
    // afterwards reads and runs.
    std::string line = "echo 'echo still-open' | ";
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Each argument is put in single quotes, and a quote inside one closes them, adds an
        // escaped quote and opens them again: it's becomes 'it'\''s'. The loop starts at 1 because
        // -e is meant for the emulator.
        std::string quoted = "'";
        for (const char c : args[i]) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += quoted + "' ";
    }
    FILE* shell = ::popen(line.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, shell)) output += buffer;
    ::pclose(shell);
    // The command's line comes first and the remaining shell's second, so both ran, in this order.
    EXPECT_EQ(output, "ran /bin/sh\nstill-open\n") << line;
}

// The open-terminal form: no command at all, the folder only as the working directory, so a
// name full of shell syntax runs nothing.
TEST_F(system_processes, terminal_alone_starts_in_a_folder_named_with_shell_syntax)
{
    env.set("TERMINAL", terminal.c_str());
    const std::string folder = dir / "a\"b$c;d";
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(system.create_process("", folder, true));
    ASSERT_TRUE(wait_for_file(terminal + ".record"));
    const record r = read_record(terminal);
    EXPECT_EQ(r.directory, std::filesystem::canonical(folder).string());
    // Not even -e is passed, so the emulator starts its own default shell.
    EXPECT_TRUE(r.args.empty());
    expect_no_child_left();
}

TEST_F(system_processes, commands_run_in_the_users_shell_when_it_is_an_absolute_executable)
{
    const std::string own_shell = dir / "own-shell";
    jup_test::write_file(own_shell, "#!/bin/sh\nexec /bin/sh \"$@\"\n");
    std::filesystem::permissions(own_shell, std::filesystem::perms::owner_all);
    const std::string not_executable = dir / "not-executable";
    jup_test::write_file(not_executable, "#!/bin/sh\n");
    // Replaces the whole mode, leaving no execute bit for anyone.
    std::filesystem::permissions(not_executable, std::filesystem::perms::owner_read);
    struct shell_case {
        const char* shell;
        std::string expected;
    };
    // Only the first row names a usable shell; the others fall back to /bin/sh. The directory row
    // is there because a directory has execute bits too, so testing those alone would accept it.
    const shell_case cases[] = {
        {own_shell.c_str(), own_shell},
        {nullptr, "/bin/sh"},
        {"", "/bin/sh"},
        {"sh", "/bin/sh"},
        {"./own-shell", "/bin/sh"},
        {not_executable.c_str(), "/bin/sh"},
        {dir.path().c_str(), "/bin/sh"},
        {"/no/such/shell", "/bin/sh"},
    };
    env.set("TERMINAL", terminal.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell ? c.shell : "(unset)");
        // Put on top of the fixture's guard and dropped after each round, which brings SHELL back
        // to the value from SetUp.
        env_guard case_env;
        case_env.set("SHELL", c.shell);
        std::filesystem::remove(terminal + ".record");
        ASSERT_TRUE(system.create_process("make", work, true));
        ASSERT_TRUE(wait_for_file(terminal + ".record"));
        // The script itself runs under /bin/sh in each row; only the shell handed to it changes.
        EXPECT_EQ(read_record(terminal).args,
                  (std::vector<std::string>{"-e", "/bin/sh", "-c",
                                            wyn_macos_system::c_keep_terminal_script,
                                            c.expected, "make"}));
    }
}

TEST_F(system_processes, emulator_is_the_option_then_terminal_then_the_debian_default)
{
    struct emulator_case {
        bool registry;
        const char* option;
        const char* env_terminal;
        std::string expected;
    };
    // The first non-empty source wins. The paths need not exist, since only the choice is asked
    // for and nothing is started.
    const emulator_case cases[] = {
        {true, "/opt/term-option", "/opt/term-env", "/opt/term-option"},
        {true, "", "/opt/term-env", "/opt/term-env"},
        {false, nullptr, "/opt/term-env", "/opt/term-env"},
        {true, "", "", "x-terminal-emulator"},
        {false, nullptr, nullptr, "x-terminal-emulator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        env_guard case_env;
        case_env.set("TERMINAL", c.env_terminal);
        // Built only for the rows that need options and destroyed at the end of the round, so the
        // next row can run without any registry.
        std::optional<jup_test::test_registry> registry;
        if (c.registry) {
            registry.emplace();
            registry->options.set_string("terminal.emulator", c.option);
        }
        EXPECT_EQ(wyn_macos_system::terminal_emulator(), c.expected);
    }
}

TEST_F(system_processes, option_emulator_is_started)
{
    const std::string chosen = dir / "chosen-terminal";
    make_terminal(chosen);
    // Both emulators would work, so which of the two record files appears tells which one was
    // chosen.
    env.set("TERMINAL", terminal.c_str());
    jup_test::test_registry registry;
    registry.options.set_string("terminal.emulator", chosen);

    ASSERT_TRUE(system.create_process("ls", work, true));
    ASSERT_TRUE(wait_for_file(chosen + ".record"));
    EXPECT_EQ(read_record(chosen).args,
              (std::vector<std::string>{"-e", "/bin/sh", "-c",
                                        wyn_macos_system::c_keep_terminal_script, "/bin/sh",
                                        "ls"}));
    EXPECT_FALSE(std::filesystem::exists(terminal + ".record"));
}

TEST_F(system_processes, without_terminal_the_command_runs_in_the_folder)
{
    // A folder of its own, because the quote in the name of `work` would end the quoting used in
    // the command.
    jup_test::temp_dir results;
    const std::string out = results / "out";
    // The doubled space survives only inside quotes, and an unquoted semicolon would split the
    // line, so the output shows that a shell parsed the command normally. The final mv makes the
    // result appear whole.
    const std::string command = "pwd -P > '" + out + ".tmp'; echo \"a  b\" 'c;d' >> '" + out +
                                ".tmp'; mv '" + out + ".tmp' '" + out + "'";
    ASSERT_TRUE(system.create_process(command, work, false));
    ASSERT_TRUE(wait_for_file(out));
    EXPECT_EQ(jup_test::read_file(out),
              std::filesystem::canonical(work).string() + "\na  b c;d\n");
    expect_no_child_left();
}

TEST_F(system_processes, failures_to_start_are_reported)
{
    jup_test::temp_dir results;
    const std::string marker = results / "marker";
    // Leaves a trace if it is run by any of the calls below, whatever they return.
    const std::string touch = "touch '" + marker + "'";

    // A folder that does not exist: nothing runs anywhere else instead.
    EXPECT_FALSE(system.create_process(touch, dir / "missing", false));
    // This emulator works, so the missing folder is the only reason for the next call to fail.
    env.set("TERMINAL", terminal.c_str());
    EXPECT_FALSE(system.create_process(touch, dir / "missing", true));
    // An emulator that cannot be started.
    env.set("TERMINAL", (dir / "no-such-terminal").c_str());
    EXPECT_FALSE(system.create_process(touch, work, true));

    EXPECT_TRUE(jup_test::test_log().contains("unable to start"));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(std::filesystem::exists(terminal + ".record"));
    // A failed start must not leave an uncollected child behind either.
    expect_no_child_left();
}

}  // namespace

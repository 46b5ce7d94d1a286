// Paths made into shell words: what a real shell reads back is exactly the path.
#include <gtest/gtest.h>

#include <cstdio>
#include <list>
#include <string>

#include "core/cmdline/wyn_shell_words.h"

namespace {

// The words as /bin/sh reads them back, each followed by a NUL.
std::string echoed_by_shell(const std::string& words)
{
    // The shell's printf repeats its format for each argument, so each word ends in its own NUL
    // and a path broken in two would show an extra one. The doubled backslash leaves \0 for printf
    // to interpret.
    const std::string command = "printf '%s\\0' " + words;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "<popen failed>";
    std::string out;
    char buffer[256];
    std::size_t got;
    // Reads by byte count, since the output contains NULs that would cut a C string short.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

TEST(shell_words, every_name_comes_back_as_one_word)
{
    const std::string names[] = {
        "/home/u/plain-name_1.txt",
        "x; rm -rf ~",
        "/tmp/it's here",
        "a\"b'c\"'",
        "$(touch /tmp/jup-injected) `id` ${HOME}",
        "back\\slash\\",
        "new\nline",
        "tab\there",
        "/music/Музыка & \"Lieder\"",
        "*",
        "~",
        "-n",
        "!event|pipe>out<in",
        "",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // The NUL is added as a counted one-character string; a plain "\0" literal would append
        // nothing.
        EXPECT_EQ(echoed_by_shell(wyn::shell_quote(name)), name + std::string(1, '\0'));
    }
}

TEST(shell_words, plain_paths_stay_readable)
{
    EXPECT_EQ(wyn::shell_quote("/usr/src/linux-6.1/Makefile"), "/usr/src/linux-6.1/Makefile");
    EXPECT_EQ(wyn::shell_quote("x; rm -rf ~"), "'x; rm -rf ~'");
    // A single quote can't be escaped inside single quotes, so the quoting closes, adds \' and
    // opens again: 'it' then \' then 's'.
    EXPECT_EQ(wyn::shell_quote("it's"), "'it'\\''s'");
    // Without the quotes an empty path would vanish from the command line instead of being an
    // empty word.
    EXPECT_EQ(wyn::shell_quote(""), "''");
}

TEST(shell_words, dropped_paths_are_appended_as_words)
{
    using strings = std::list<std::string>;
    // An empty line gets no leading space, and each path is quoted on its own: /a stays bare while
    // /b c needs quotes.
    EXPECT_EQ(wyn::append_shell_words("", strings{"/a", "/b c"}), "/a '/b c'");
    EXPECT_EQ(wyn::append_shell_words("tar czf out.tgz", strings{"/x; rm -rf ~"}),
              "tar czf out.tgz '/x; rm -rf ~'");
    EXPECT_EQ(wyn::append_shell_words("ls", strings{}), "ls");

    const std::string line = wyn::append_shell_words("", strings{"/a b", "/c'd", "/e"});
    // The length is given because the literal holds NULs: 5 bytes for "/a b", 5 for "/c'd" and 3
    // for "/e", each with its NUL, make 13.
    EXPECT_EQ(echoed_by_shell(line), std::string("/a b\0/c'd\0/e\0", 13));
}

}  // namespace

/*
 * Checks the path functions against tables of inputs and expected results and prints a report. A
 * test walks its rows and returns 0, or at the first mismatch a code from which the row can be
 * worked out. Several tests write paths with drive letters; TP turns inputs and expectations alike
 * into local folders, so both sides are compared in the same notation. run_tests passes the
 * built-in cases to run_test_cases, which goes on after a failure.
 */
#include "core/services/wyn_self_check.h"

#include <cstdint>
#include <iomanip>
#include <iostream>
#include <iterator>

#include "wyn_path_api.h"

namespace wyn::test {

namespace {

namespace pa = wyn::path_api;

// Replaces a two-character drive prefix, compared without regard to case.
bool replace_drive(std::string& path, char drive, const std::string& folder,
                   unsigned long* offset)
{
    // Setting bit 0x20 lowers an ASCII letter, so "C:" and "c:" both match, provided `drive` is
    // given in lower case.
    if (path.size() < 2 || path[1] != ':' || (path[0] | 0x20) != drive)
        return false;
    path.replace(0, 2, folder);
    // The folder replaces two characters, so it must be at least that long or the unsigned
    // subtraction wraps. "/users/user_c" has 13 characters and moves the offset by 11.
    if (offset)
        *offset += folder.size() - 2;
    return true;
}

}  // namespace

std::string TP(const std::string& path, unsigned long* offset)
{
    std::string result = path;
    replace_drive(result, 'c', "/users/user_c", offset);
    // Cannot match after the first call has replaced "c:", because the path then starts with
    // "/users". A path without either prefix comes back unchanged with its offset untouched.
    replace_drive(result, 'd', "/users/user_d", offset);
    return result;
}

int test_path_normalize()
{
    static const struct {
        const char* input;
        const char* expected;
    } rows[] = {
        {"/", "/"},
        {"/Users/..", "/"},
        {"/Users/../", "/"},
        {"/Users/../Applications/mydoc.doc", "/Applications/mydoc.doc"},
        {"zip://Users/../Applications/mydoc.doc", "zip://Applications/mydoc.doc"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        std::string output;
        if (!pa::normalize_path(TP(rows[i].input, nullptr), output) ||
            output != TP(rows[i].expected, nullptr))
            return 1000 + 10 * static_cast<int>(i);
    }
    return 0;
}

int test_path_append()
{
    // An empty name must leave the directory as it is, with or without its final slash, and a name
    // that starts with "/" must replace the directory altogether.
    static const struct {
        const char* dir;
        const char* name;
        const char* expected;
    } rows[] = {
        {"/Users/myname", "file.doc", "/Users/myname/file.doc"},
        {"/Users/myname/", "file.doc", "/Users/myname/file.doc"},
        {"/Users/myname", "", "/Users/myname"},
        {"/Users/myname/", "", "/Users/myname/"},
        {"", "", ""},
        {"", "file.doc", "file.doc"},
        {"/Users/myname/", "/Users/myname1/file.doc", "/Users/myname1/file.doc"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const std::string result =
            pa::append_path(TP(rows[i].dir, nullptr), TP(rows[i].name, nullptr), "");
        if (result != TP(rows[i].expected, nullptr))
            return 1000 + 10 * static_cast<int>(i);
    }
    return 0;
}

int test_path_split()
{
    // The root keeps its slash as the directory of "/test.doc", and "file." has an empty extension
    // while its file name keeps the dot.
    static const struct {
        const char* path;
        const char* parts[4];  // directory, name, extension, file name
    } rows[] = {
        {"/Users/myname/file.doc", {"/Users/myname", "file", "doc", "file.doc"}},
        {"/test.doc", {"/", "test", "doc", "test.doc"}},
        {"test.doc", {"", "test", "doc", "test.doc"}},
        {"test", {"", "test", "", "test"}},
        {"/Users/myname/file", {"/Users/myname", "file", "", "file"}},
        {"/Users/myname/file.", {"/Users/myname", "file", "", "file."}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        std::string parts[4];
        pa::split_path(TP(rows[i].path, nullptr), &parts[0], &parts[1], &parts[2], &parts[3]);
        // The last digit of the code names the part: 1052 is row 5, part 2, the extension of
        // "/Users/myname/file.".
        for (int p = 0; p < 4; ++p)
            if (parts[p] != TP(rows[i].parts[p], nullptr))
                return 1000 + 10 * static_cast<int>(i) + p;
    }
    return 0;
}

int test_path_wildcards()
{
    static const struct {
        const char* text;
        bool wildcards;
    } detect_rows[] = {
        {"c:/test", false},
        {"c:/test/*", true},
        {"c:/test/*.*", true},
        {"c:/test/?sss", true},
        {"c:/test/aaa.???", true},
    };
    // The two tables use separate code ranges: 100 to 104 for detection, 200 to 203 for applying a
    // mask.
    for (std::size_t i = 0; i < std::size(detect_rows); ++i)
        if (pa::has_wildcards(detect_rows[i].text) != detect_rows[i].wildcards)
            return 100 + static_cast<int>(i);

    // A "*" takes over the matching piece of the name and literal text replaces it, so "*.tx2"
    // turns "file.txt" into "file.tx2". In "*.longext*" the last star must add nothing.
    static const struct {
        const char* name;
        const char* mask;
        const char* expected;
    } apply_rows[] = {
        {"file.txt", "*.*", "file.txt"},
        {"file.txt", "*", "file.txt"},
        {"file.txt", "*.tx2", "file.tx2"},
        {"file.txt", "*.longext*", "file.longext"},
    };
    for (std::size_t i = 0; i < std::size(apply_rows); ++i)
        if (pa::apply_wildcards(apply_rows[i].name, apply_rows[i].mask) != apply_rows[i].expected)
            return 200 + static_cast<int>(i);
    return 0;
}

int test_target_generation()
{
    static const char* const source = "c:/test/file2.txt";
    static const struct {
        std::int32_t files_count;
        std::int32_t target_flags;
        const char* target;
        const char* expected;  // empty: the function fails
    } rows[] = {
        {1, -1, "d:/test/file2.txt", "d:/test/file2.txt"},
        {1, -1, "d:/test/", "d:/test/file2.txt"},
        {1, -1, "d:/test/*.*", "d:/test/file2.txt"},
        {2, -1, "d:/test", "d:/test/file2.txt"},
        {1, -1, "d:/test.txt", "d:/test.txt"},
        {1, -1, "..", "c:/file2.txt"},
        {2, -1, "../../../..", ""},
        {2, -1, "*.tx2", "c:/test/file2.tx2"},
        {2, -1, "*.??2", "c:/test/file2.tx2"},
        {2, -1, "file3.??2", "c:/test/file3.tx2"},
        {1, -1, "d:/test", "d:/test"},
        {1, 1, "d:/test", "d:/test/file2.txt"},
        {1, 0, "d:/test", "d:/test"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        pa::wyn_create_target_path_context ctx;
        // Index 7 is the slash before "file2.txt" in the drive notation. TP adds 11 for the longer
        // folder, giving 18, the same slash in "/users/user_c/test/file2.txt".
        ctx.name_offset = 7;
        ctx.files_count = rows[i].files_count;
        ctx.target_flags = rows[i].target_flags;
        const std::string source_path = TP(source, &ctx.name_offset);
        std::string output;
        // Failure is judged by the output alone, so a target that cannot be built must leave this
        // fresh string empty.
        pa::create_target_path(source_path, TP(rows[i].target, nullptr), ctx, output);
        if (output != TP(rows[i].expected, nullptr))
            return 100 + static_cast<int>(i);
    }
    return 0;
}

int test_match_mask()
{
    // The mask has to cover the whole name: "tes" and "test1" both miss "test". A "*" accepts even
    // an empty name, whereas an empty mask does not accept "test".
    static const struct {
        const char* name;
        const char* mask;
        bool matches;
    } rows[] = {
        {"aa", "*", true},      {"", "*", true},        {"test", "*", true},
        {"test", "te*", true},  {"test", "", false},    {"test", "????", true},
        {"test", "???t", true}, {"test", "???a", false}, {"test", "test", true},
        {"test", "tes", false}, {"test", "test1", false},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (pa::match_mask(rows[i].name, rows[i].mask) != rows[i].matches)
            return 100 + 10 * static_cast<int>(i);
    return 0;
}

int test_parse_size()
{
    // Units are decimal, so "1 k" is 1000 and not 1024; a space before the unit, its case and a
    // fraction are all accepted.
    static const struct {
        const char* text;
        std::uint64_t expected;
    } rows[] = {
        {"100", 100}, {"1000", 1000}, {"1 k", 1000}, {"1K", 1000}, {"1.5M", 1500000},
    };
    // Codes start at 1 because row 0 would otherwise return 0, which means success.
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (pa::parse_volume_size(rows[i].text) != rows[i].expected)
            return 1 + static_cast<int>(i);
    return 0;
}

void run_test_cases(wyn_test_case* cases, unsigned long count, std::ostream& out)
{
    out << "running " << count << " case (s)..." << '\n';
    for (unsigned long i = 0; i < count; ++i) {
        // Flushed before the case runs, so that if it crashes or hangs, its name is already in the
        // report.
        out << '[' << std::setw(3) << (i + 1) << "] " << cases[i].name
            << " running... " << std::flush;
        const int result = cases[i].function();
        if (result == 0) {
            out << "OK" << '\n';
        } else {
            out << "FAILED (" << result << ")" << '\n';
            // A second run gives a debugger a chance to step through the failing case.
            cases[i].function();
        }
    }
    out << std::flush;
}

void run_test_cases(wyn_test_case* cases, unsigned long count)
{
    run_test_cases(cases, count, std::cout);
}

void run_tests()
{
    static wyn_test_case cases[] = {
        {test_path_normalize, "test_path_normalize"},
        {test_path_append, "test_path_append"},
        {test_path_split, "test_path_split"},
        {test_path_wildcards, "test_path_wildcards"},
        {test_target_generation, "test_target_generation"},
        {test_match_mask, "test_match_mask"},
        {test_parse_size, "test_parse_size"},
    };
    run_test_cases(cases, std::size(cases));
}

}  // namespace wyn::test

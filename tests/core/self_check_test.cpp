// The start-up report of the path rules.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "core/services/wyn_self_check.h"

namespace wt = wyn::test;

namespace {

// Redirects std::cout into a string for the life of the object.
class cout_capture {
public:
    // Member order matters here: buffer_ is declared before old_, so it already exists when old_'s
    // initialiser hands its stream buffer to cout and keeps the previous one.
    cout_capture() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
    // Puts the old buffer back before buffer_ is destroyed; otherwise cout would go on writing
    // into freed memory.
    ~cout_capture() { std::cout.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

TEST(SelfCheck, CleanStartReportsSevenPassingCases)
{
    std::string report;
    {
        cout_capture capture;
        wt::run_tests();
        // Copied out while the capture is alive; the inner block then ends, so cout is restored
        // before the comparison can print anything.
        report = capture.text();
    }
    EXPECT_EQ(report,
              "running 7 case (s)...\n"
              "[  1] test_path_normalize running... OK\n"
              "[  2] test_path_append running... OK\n"
              "[  3] test_path_split running... OK\n"
              "[  4] test_path_wildcards running... OK\n"
              "[  5] test_target_generation running... OK\n"
              "[  6] test_match_mask running... OK\n"
              "[  7] test_parse_size running... OK\n");
}

int calls_of_failing_case = 0;
int failing_case()
{
    ++calls_of_failing_case;
    // A non-zero result marks a failure, and the number itself turns up in the report as "FAILED
    // (1012)".
    return 1012;
}

int calls_of_passing_case = 0;
int passing_case()
{
    ++calls_of_passing_case;
    return 0;
}

TEST(SelfCheck, AFailedCaseIsReportedAndRunAgain)
{
    calls_of_failing_case = 0;
    calls_of_passing_case = 0;
    wt::wyn_test_case cases[] = {
        {passing_case, "first"},
        {failing_case, "test_path_split"},
        {passing_case, "third"},
    };
    std::ostringstream out;
    wt::run_test_cases(cases, 3, out);
    EXPECT_EQ(out.str(),
              "running 3 case (s)...\n"
              "[  1] first running... OK\n"
              "[  2] test_path_split running... FAILED (1012)\n"
              "[  3] third running... OK\n");
    // One table entry gives two calls, the reported run and the repeat after the failure. The
    // passing case also reaches 2, but through its two entries at one call each, so a case that
    // passed is not repeated.
    EXPECT_EQ(calls_of_failing_case, 2);
    EXPECT_EQ(calls_of_passing_case, 2);
}

TEST(SelfCheck, NumbersKeepTheirColumn)
{
    std::vector<wt::wyn_test_case> cases(10, {passing_case, "c"});
    std::ostringstream out;
    wt::run_test_cases(cases.data(), cases.size(), out);
    // The number is padded to three characters, so the closing bracket stays in place when the
    // count goes from 9 to 10.
    EXPECT_NE(out.str().find("\n[  9] c running... OK\n[ 10] c running... OK\n"),
              std::string::npos)
        << out.str();

    std::ostringstream empty;
    wt::run_test_cases(nullptr, 0, empty);
    EXPECT_EQ(empty.str(), "running 0 case (s)...\n");
}

TEST(SelfCheck, DriveLettersBecomeLocalFolders)
{
    const struct {
        std::string path;
        std::string expected;
        // How much longer the path became: "c:" has 2 characters and "/users/user_c" has 13, so
        // the gain is 11 whatever follows the drive.
        unsigned long offset_gain;
    } rows[] = {
        {"c:/test/file2.txt", "/users/user_c/test/file2.txt", 11},
        {"C:/x", "/users/user_c/x", 11},
        {"d:/test", "/users/user_d/test", 11},
        {"D:", "/users/user_d", 11},
        {"e:/x", "e:/x", 0},
        {"/abs", "/abs", 0},
        {"c", "c", 0},
        {"", "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        // Starts away from zero to show that the gain is added to the caller's offset: a "c:" row
        // ends at 18, an unmapped one stays at 7.
        unsigned long offset = 7;
        EXPECT_EQ(wt::TP(row.path, &offset), row.expected);
        EXPECT_EQ(offset, 7 + row.offset_gain);
        // The offset is optional; a null pointer must give the same path.
        EXPECT_EQ(wt::TP(row.path, nullptr), row.expected);
    }
}

}  // namespace

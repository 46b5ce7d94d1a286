// Libraries opened on the first call through a forwarder: not mapped before it, the call
// handed on, and a missing library or function said with its name, every time it is asked.
#include <gtest/gtest.h>

#include <string>

#include "core/services/wyn_system_library.h"
#include "support/test_support.h"
#include "wyn_exception.h"

extern "C" int jup_test_library_twice(int value);
extern "C" int jup_test_library_missing(int value);

namespace {

const std::string c_fixture = std::string(JUP_TEST_PLUGIN_DIR) + "/test_system_library.so";

wyn::wyn_system_library& fixture()
{
    static wyn::wyn_system_library library(c_fixture);
    return library;
}

wyn::wyn_system_library& absent()
{
    static wyn::wyn_system_library library("libjup_no_such_library.so.1");
    return library;
}

}  // namespace

extern "C" {
WYN_FORWARD_TO_LIBRARY(fixture(), int, jup_test_library_twice, (int value), (value))
WYN_FORWARD_TO_LIBRARY(fixture(), int, jup_test_library_missing, (int value), (value))
}

namespace {

TEST(system_library, opens_the_library_on_the_first_call)
{
    jup_test::test_log();
    EXPECT_FALSE(jup_test::maps_file("test_system_library.so"));
    EXPECT_EQ(jup_test_library_twice(21), 42);
    EXPECT_TRUE(jup_test::maps_file("test_system_library.so"));
    EXPECT_TRUE(jup_test::test_log().contains("library loaded: " + c_fixture));
    EXPECT_EQ(jup_test_library_twice(-4), -8);
}

TEST(system_library, a_missing_library_or_function_is_said_each_time)
{
    struct missing {
        wyn::wyn_system_library& library;
        const char* function;
        std::string said;
    };
    for (const missing& c : {
             missing{absent(), "anything",
                     "the library libjup_no_such_library.so.1 can't be loaded"},
             missing{fixture(), "jup_test_library_missing",
                     "the entry point not found: jup_test_library_missing in " + c_fixture},
         }) {
        SCOPED_TRACE(c.function);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                c.library.function(c.function);
                ADD_FAILURE() << "no exception";
            } catch (const wyn::wyn_exception& e) {
                EXPECT_EQ(e.get_status(), wyn::status_error_no_proc);
                EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
            }
        }
    }
    // Through a forwarder the failure reaches the caller, and the next call asks again.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(jup_test_library_missing(1), wyn::wyn_exception);
}

}  // namespace

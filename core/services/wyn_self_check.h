// The path rules checked at every start; the report goes to standard output.
#pragma once

#include <ostream>
#include <string>

namespace wyn::test {

// One case: 0 for success, a failure code otherwise.
struct wyn_test_case {
    int (*function)();
    const char* name;
};

// Runs the built-in table and writes the report to standard output.
void run_tests();
void run_test_cases(wyn_test_case* cases, unsigned long count);
// The same report written to `out`. A failed case is reported and then run once more.
void run_test_cases(wyn_test_case* cases, unsigned long count, std::ostream& out);

// Maps the drive-letter notation of the cases ("c:", "d:") to local folders; `offset`, when
// given, grows by the length the path gained.
std::string TP(const std::string& path, unsigned long* offset);

int test_path_normalize();
int test_path_append();
int test_path_split();
int test_path_wildcards();
int test_target_generation();
int test_match_mask();
int test_parse_size();

}  // namespace wyn::test

// The contract every file system passes: what the suite in tests/contract/ needs of one file
// system. A file system joins the suite with one factory and one instantiation:
//
//     INSTANTIATE_TEST_SUITE_P(my, filesystem_contract,
//                              ::testing::Values(contract_factory{"my", &make_my_subject}),
//                              contract_name);
//
// Rows a file system cannot pass because it cannot do the thing at all are skipped by its
// `get_flags` ("no" bits of `wyn_filesystem_flags`), never by its name.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "wyn_file.h"

namespace jup_test {

// One file system under test with an empty folder to work in.
struct contract_subject {
    std::shared_ptr<wyn::wyn_filesystem> fs;
    // An existing empty directory of `fs` (no trailing separator), below the file system's
    // root, inside a folder `outside` that the suite watches for stray entries.
    std::string root;
    std::string outside;
    // Plants a symbolic link `link` pointing at the text `target`; empty for a file system
    // without links.
    std::function<void(const std::string& link, const std::string& target)> make_link;
    // Makes every later write to `path` fail (offered at `place_write`); empty when the file
    // system cannot be made to fail, and those rows are skipped.
    std::function<void(const std::string& path)> fail_writes;
    // Whatever must live as long as the subject (a temporary folder, a server).
    std::shared_ptr<void> keep;
};

struct contract_factory {
    std::string name;
    std::function<contract_subject()> make;
};

inline void PrintTo(const contract_factory& factory, std::ostream* out)
{
    *out << factory.name;
}

inline std::string contract_name(const ::testing::TestParamInfo<contract_factory>& info)
{
    return info.param.name;
}

class filesystem_contract : public ::testing::TestWithParam<contract_factory> {
protected:
    void SetUp() override;

    std::string at(const std::string& name) const { return subject.root + "/" + name; }
    // Whether the file system can do what the "no" flag `flag` denies.
    bool can(std::uint32_t flag) const { return (subject.fs->get_flags() & flag) == 0; }
    // Writes a new file as the copy command does (write, attributes, commit); true when
    // committed.
    bool put(const std::string& path, const std::string& data, wyn::wyn_error_handler& handler);
    // All bytes of `path`, read through a stream.
    std::string get(const std::string& path);
    // The entry of `path`, or empty.
    std::shared_ptr<wyn::wyn_file> entry(const std::string& path);
    // The listing of `dir`, keyed by the path from each entry's name offset on ("/name"); the
    // parent entry under "..".
    std::map<std::string, std::shared_ptr<wyn::wyn_file>> list(const std::string& dir);

    contract_subject subject;
    wyn::wyn_filesystem* fs = nullptr;
};

}  // namespace jup_test

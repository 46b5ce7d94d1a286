// The contract every file system passes: what the suite in tests/contract/ needs of one file
// system. A file system joins the suite with one factory and one instantiation:
//
//     INSTANTIATE_TEST_SUITE_P(my, filesystem_contract,
//                              ::testing::Values(contract_factory{"my", &make_my_subject}),
//                              contract_name);
//
// Rows a file system cannot pass because it cannot do the thing at all are skipped by its
// `get_path_flags` for the subject's folder ("no" bits of `wyn_filesystem_flags`), never by
// its name. A file system that lists from a cache of its own is sent the host's reload notice
// before each listing; one whose changes end later is waited for through `settle`.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "wyn_file.h"

namespace jup_test {

// One file system under test with an empty folder to work in.
struct contract_subject {
    // Whatever must live as long as the subject (a temporary folder, a server): first, so
    // that it goes last, after the file system.
    std::shared_ptr<void> keep;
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
    // Writes a file behind the file system's back (into the served folder), for a file
    // system that writes only through tasks; empty for the others.
    std::function<void(const std::string& path, const std::string& data)> plant;
    // Returns once the changes the file system queued have ended and what they posted to
    // the main thread has run; empty for a file system whose changes end in the call.
    std::function<void()> settle;
    // How many failures the file system has shown itself so far (see
    // `filesystem_flag_no_offered_failures`); empty for one that offers every failure.
    std::function<std::size_t()> shown;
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
    bool can(std::uint32_t flag) const
    {
        return (subject.fs->get_path_flags(subject.root) & flag) == 0;
    }
    // Writes a new file as the copy command does (write, attributes, commit); true when
    // committed. A file system without stream writes gets it planted.
    bool put(const std::string& path, const std::string& data, wyn::wyn_error_handler& handler);
    // Waits for queued changes (see `contract_subject::settle`).
    void settle() const
    {
        if (subject.settle) subject.settle();
    }
    // Failures shown by the file system itself so far.
    std::size_t shown() const { return subject.shown ? subject.shown() : 0; }
    // The entries the listing cases list: "file.txt" ("hello"), an empty ".hidden", a
    // "folder" and, where links can be made, "link" to the file and "folder-link" to the
    // folder. A fatal failure when one cannot be made.
    void make_listed_entries(wyn::wyn_error_handler& handler);
    // Sends the reload notice for `dir` to a file system that lists from a cache.
    void reload(const std::string& dir) const;
    // All bytes of `path`, read through a stream.
    std::string get(const std::string& path);
    // Whether `path` holds `data`: its bytes where streams read, else its listed size.
    ::testing::AssertionResult holds(const std::string& path, const std::string& data);
    // The entry of `path`, or empty.
    std::shared_ptr<wyn::wyn_file> entry(const std::string& path);
    // The listing of `dir`, keyed by the path from each entry's name offset on ("/name"); the
    // parent entry under "..".
    std::map<std::string, std::shared_ptr<wyn::wyn_file>> list(const std::string& dir);

    contract_subject subject;
    wyn::wyn_filesystem* fs = nullptr;
};

}  // namespace jup_test

// The contract suite over the local file system and the in-memory test file system.
#include <unistd.h>

#include "core/posix/wyn_posix_filesystem.h"
#include "support/filesystem_contract.h"
#include "support/mem_filesystem.h"
#include "support/test_support.h"

namespace jup_test {
namespace {

contract_subject make_local()
{
    auto folder = std::make_shared<temp_dir>();
    contract_subject subject;
    subject.fs = std::make_shared<wyn::posix::wyn_posix_filesystem>();
    subject.outside = folder->path();
    subject.root = *folder / "work";
    ::mkdir(subject.root.c_str(), 0755);
    subject.make_link = [](const std::string& link, const std::string& target) {
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
    };
    subject.keep = folder;
    return subject;
}

contract_subject make_mem()
{
    auto mem = std::make_shared<mem_filesystem>("mem");
    contract_subject subject;
    subject.fs = mem;
    subject.outside = mem->path("outside");
    subject.root = mem->path("outside/work");
    mem->add_dir(subject.root);
    subject.fail_writes = [mem = mem.get()](const std::string& failing) {
        mem->fault = [failing](const std::string& step, const std::string& path) {
            return step == "write" && path == failing ? wyn::status_error_device_full
                                                      : wyn::status_success;
        };
    };
    return subject;
}

INSTANTIATE_TEST_SUITE_P(filesystems, filesystem_contract,
                         ::testing::Values(contract_factory{"local", &make_local},
                                           contract_factory{"mem", &make_mem}),
                         contract_name);

}  // namespace
}  // namespace jup_test

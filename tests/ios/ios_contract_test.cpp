// The contract suite over the iOS file system, on a fake device whose file area is a folder.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "packers/jup_ios/wyn_ios_fake_backend.h"
#include "packers/jup_ios/wyn_ios_filesystem.h"
#include "support/filesystem_contract.h"
#include "support/test_support.h"

namespace jup_test {
namespace {

// The device, its file area and the provider that knows it; lives as long as the subject.
struct fake_phone {
    temp_dir area;
    std::shared_ptr<wyn::ios::wyn_fake_backend> backend =
        std::make_shared<wyn::ios::wyn_fake_backend>();
    std::shared_ptr<wyn::ios::wyn_ios_shortcut_provider> provider;
    std::atomic<bool> writes_fail{false};
};

contract_subject make_ios()
{
    auto phone = std::make_shared<fake_phone>();
    wyn::ios::wyn_fake_device device;
    device.udid = "contract-phone";
    device.name = "Phone";
    device.root = phone->area.path();
    device.refuse_write = [state = phone.get()] { return state->writes_fail.load(); };
    phone->backend->attach(device);
    phone->provider = std::make_shared<wyn::ios::wyn_ios_shortcut_provider>(phone->backend);
    // The device event as the main thread takes it.
    phone->provider->on_device_notify(device.udid, wyn::ios::c_device_added);

    const std::string device_root = "ios://Phone";
    ::mkdir((phone->area / "outside").c_str(), 0755);
    ::mkdir((phone->area / "outside/work").c_str(), 0755);
    contract_subject subject;
    subject.fs = std::make_shared<wyn::ios::wyn_ios_filesystem>(phone->provider);
    subject.outside = device_root + "/outside";
    subject.root = device_root + "/outside/work";
    subject.make_link = [phone = phone.get(), device_root](const std::string& link,
                                                           const std::string& target) {
        const std::string local = phone->area.path() + link.substr(device_root.size());
        ASSERT_EQ(::symlink(target.c_str(), local.c_str()), 0) << link;
    };
    // A replaced file is written under another name first: every later write of the device
    // fails, whatever its name.
    subject.fail_writes = [phone = phone.get()](const std::string&) { phone->writes_fail = true; };
    subject.keep = phone;
    return subject;
}

INSTANTIATE_TEST_SUITE_P(ios, filesystem_contract,
                         ::testing::Values(contract_factory{"ios", &make_ios}), contract_name);

}  // namespace
}  // namespace jup_test

// Fake iOS devices over folders, the device provider and the iOS file system, inside the
// command runner's registry.
#pragma once

#include <filesystem>
#include <thread>

#include "packers/jup_ios/wyn_ios_fake_backend.h"
#include "packers/jup_ios/wyn_ios_filesystem.h"
#include "support/command_runner.h"

namespace jup_test {

class ios_fixture : public command_runner {
public:
    ios_fixture()
    {
        test_log().clear();
        provider = std::make_shared<wyn::ios::wyn_ios_shortcut_provider>(backend);
        provider->attach_listener();
        ios = std::make_shared<wyn::ios::wyn_ios_filesystem>(provider);
        reg.filesystem_man.add_filesystem(ios);
    }

    // A device whose file area is the folder `dir/<udid>`, made when missing.
    wyn::ios::wyn_fake_device device(const std::string& udid, const std::string& name)
    {
        wyn::ios::wyn_fake_device made;
        made.udid = udid;
        made.name = name;
        made.root = dir / udid;
        std::filesystem::create_directories(made.root);
        return made;
    }

    // Attaches from another thread, as the device library does, then lets the main thread
    // take the event.
    void attach(const wyn::ios::wyn_fake_device& made)
    {
        std::thread([&] { backend->attach(made); }).join();
        pump_until(reg, [&] { return listed(made.udid); });
    }
    void detach(const std::string& udid)
    {
        std::thread([&] { backend->detach(udid); }).join();
        pump_until(reg, [&] { return !listed(udid); });
    }

    bool listed(const std::string& udid)
    {
        wyn::wyn_shortcut_list list;
        provider->add_shortcuts(list);
        for (const auto& shortcut : list)
            if (std::static_pointer_cast<wyn::ios::wyn_ios_shortcut>(shortcut)->udid() == udid)
                return true;
        return false;
    }

    // Path and caption of each place, in order.
    std::vector<std::pair<std::string, std::string>> places()
    {
        wyn::wyn_shortcut_list list;
        provider->add_shortcuts(list);
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& shortcut : list)
            out.emplace_back(shortcut->get_path(), shortcut->get_caption());
        return out;
    }

    std::shared_ptr<wyn::ios::wyn_fake_backend> backend =
        std::make_shared<wyn::ios::wyn_fake_backend>();
    std::shared_ptr<wyn::ios::wyn_ios_shortcut_provider> provider;
    std::shared_ptr<wyn::ios::wyn_ios_filesystem> ios;
};

}  // namespace jup_test

// The network plug-in's test stand-in (tests/plugins/net_plugin.cpp), loaded into a test's
// registry as the program loads "jup_net.so": copied into a folder of its own, serving
// server addresses over `server_root`. Needs JUP_TEST_PLUGIN_DIR from the test's build.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/fake_services.h"
#include "support/test_support.h"

namespace jup_test {

class net_stand_in {
public:
    net_stand_in(test_registry& reg, const std::string& server_root)
    {
        setenv("JUP_TEST_NET_ROOT", server_root.c_str(), 1);
        std::filesystem::copy_file(std::string(JUP_TEST_PLUGIN_DIR) + "/test_net_plugin.so",
                                   plugins_ / "jup_net.so");
        reg.filesystem_man.set_plugin_dir(plugins_.path());
        reg.filesystem_man.init();
    }
    ~net_stand_in() { unsetenv("JUP_TEST_NET_ROOT"); }
    net_stand_in(const net_stand_in&) = delete;
    net_stand_in& operator=(const net_stand_in&) = delete;

private:
    temp_dir plugins_;
};

}  // namespace jup_test

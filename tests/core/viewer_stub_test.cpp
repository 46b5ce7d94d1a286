// The viewer stub: loads the viewer and preview plug-ins on first use, once each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/services/wyn_viewer_stub.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using jup_test::test_log;

// Returns the shared log's texts without their time stamps, so tests can compare whole lists of
// messages exactly.
std::vector<std::string> messages()
{
    return jup_test::test_log().messages();
}

// Base of the stub tests. `services` is declared first because `system` and `stub` are references
// into it, and members are initialised in declaration order. Its fake system refuses every plug-in
// asked for here and keeps the names in `plugins_asked`, so a test reads load attempts from that
// list and failures from the log.
class viewer_stub : public ::testing::Test {
protected:
    // The log outlives a single test, and the tests compare its complete contents, so leftovers
    // from an earlier test would make them fail.
    void SetUp() override { test_log().clear(); }

    jup_test::test_registry services;
    jup_test::fake_system& system = services.system;
    wyn::wyn_viewer_stub& stub = services.viewer;
};

TEST_F(viewer_stub, absent_viewer_is_logged_once_and_never_tried_again)
{
    // An idle pass before the first view must not load anything: loading is triggered by a request
    // for a file, not by the timer.
    stub.process_idle();
    EXPECT_TRUE(system.plugins_asked.empty());

    // Three calls follow, but one name and one message are expected: the failed attempt is
    // remembered, and the later view and the idle pass both return without asking again.
    stub.view_file("/a.txt");
    stub.view_file("/b.txt");
    stub.process_idle();

    EXPECT_EQ(system.plugins_asked, (std::vector<std::string>{"jup_viewer"}));
    EXPECT_EQ(messages(), (std::vector<std::string>{"unable to load jup_viewer plugin"}));
}

// The viewer and the preview each remember their own failure. With one shared flag, whichever was
// asked for first would stop the other from ever being tried, so both orders are run.
TEST_F(viewer_stub, failed_preview_and_failed_viewer_do_not_block_each_other)
{
    struct order_case {
        const char* name;
        bool preview_first;
        std::vector<std::string> asked;
    };
    const order_case cases[] = {
        {"preview first", true, {"jup_preview", "jup_viewer"}},
        {"viewer first", false, {"jup_viewer", "jup_preview"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_log().clear();
        // Each case gets its own system and stub; with the fixture's stub, the failure remembered
        // from the first case would leave the second with no attempts to observe.
        jup_test::fake_system own_system;
        wyn::wyn_viewer_stub own(own_system);
        // The second round must add nothing: four calls per case still give two attempts and two
        // messages.
        for (int round = 0; round < 2; ++round) {
            if (c.preview_first) {
                own.preview_file("/p", {"/p"});
                own.view_file("/v");
            } else {
                own.view_file("/v");
                own.preview_file("/p", {"/p"});
            }
        }
        EXPECT_EQ(own_system.plugins_asked, c.asked);
        std::vector<std::string> expected;
        for (const auto& name : c.asked)
            expected.push_back("unable to load " + name + " plugin");
        EXPECT_EQ(messages(), expected);
    }
}

// The memory of a failed load belongs to the stub object, not to the process: a second stub on the
// same system asks again, so the same name is listed twice.
TEST_F(viewer_stub, each_stub_object_makes_its_own_attempt)
{
    stub.view_file("/a");
    wyn::wyn_viewer_stub second(system);
    second.view_file("/a");
    EXPECT_EQ(system.plugins_asked, (std::vector<std::string>{"jup_viewer", "jup_viewer"}));
}

// ------------------------------------------------------------------------------------------
// Plug-ins that load

struct recorded {
    std::vector<std::string> calls;
    wyn::wyn_rect rect;
    wyn::wyn_bundle_plugin_arg arg{};
};

// The one place where the plug-ins and the entry functions note what reached them. The entry
// functions are plain functions handed over as pointers and can't carry a reference to a test
// object, hence the static. It keeps its contents between tests, so a test that reads it first
// assigns an empty `recorded`.
recorded& record()
{
    static recorded instance;
    return instance;
}

class recording_viewer : public wyn::wyn_viewer_plugin {
public:
    void process_idle() override { record().calls.push_back("viewer idle"); }
    bool view_file(const std::string& path, const wyn::wyn_view_file_params& params) override
    {
        record().calls.push_back("view " + path);
        record().rect = params.rect_main_window;
        return true;
    }
};

class recording_preview : public wyn::wyn_preview_plugin {
public:
    bool preview_file(const std::string& path, const std::list<std::string>& selection,
                      const wyn::wyn_preview_file_params& params) override
    {
        record().calls.push_back("preview " + path + " of " + std::to_string(selection.size()));
        record().rect = params.rect_main_window;
        return true;
    }
};

int create_viewer(wyn::wyn_bundle_plugin_arg* arg, std::shared_ptr<wyn::wyn_viewer_plugin>& out)
{
    record().calls.push_back("create viewer");
    // The argument is copied, so the test can look at it after the call without depending on how
    // long the caller keeps its own.
    record().arg = *arg;
    out = std::make_shared<recording_viewer>();
    return 0;
}

int create_preview(wyn::wyn_bundle_plugin_arg* arg,
                   std::shared_ptr<wyn::wyn_preview_plugin>& out)
{
    record().calls.push_back("create preview");
    record().arg = *arg;
    out = std::make_shared<recording_preview>();
    return 0;
}

// A system whose plug-ins load; `entries` says which entry functions exist.
class loading_system : public jup_test::fake_system {
public:
    void* load_plugin(const std::string& name) override
    {
        plugins_asked.push_back(name);
        // Any non-null pointer serves as the handle; `get_plugin_function` ignores it.
        return this;
    }
    void* get_plugin_function(void*, const std::string& name) override
    {
        // Noted before `entries` is checked, so a lookup that fails is counted too.
        functions_asked.push_back(name);
        if (!entries)
            return nullptr;
        // The cast drops the function's type, so the compiler can't check that the signature
        // matches the one the stub calls through; a change to either has to be made in both.
        if (name == "create_viewer_plugin")
            return reinterpret_cast<void*>(&create_viewer);
        if (name == "create_preview_plugin")
            return reinterpret_cast<void*>(&create_preview);
        return nullptr;
    }

    bool entries = true;
    std::vector<std::string> functions_asked;
};

TEST_F(viewer_stub, loaded_plugins_get_registry_log_and_window_rect)
{
    record() = {};
    loading_system loader;
    wyn::wyn_viewer_stub own(loader);

    own.process_idle();
    EXPECT_TRUE(record().calls.empty());

    own.view_file("/a.txt");
    // `own` was constructed with the loader alone, yet the plug-in is handed the fixture's
    // registry.
    EXPECT_EQ(record().arg.services, &services.registry);
    EXPECT_EQ(record().arg.log, wyn::wyn_log::instance_ptr());
    // The rectangle is given by its edges, not by a size: 10 to 810 and 20 to 620 is a window 800
    // wide and 600 high.
    EXPECT_EQ(record().rect.left, 10);
    EXPECT_EQ(record().rect.top, 20);
    EXPECT_EQ(record().rect.right, 810);
    EXPECT_EQ(record().rect.bottom, 620);

    // The second view goes to the plug-in already created, so "create viewer" appears once in the
    // list below. The idle pass now reaches the viewer, which it did not before the load.
    own.view_file("/b.txt");
    own.process_idle();
    own.preview_file("/c.png", {"/c.png", "/d.png"});

    EXPECT_EQ(record().calls,
              (std::vector<std::string>{"create viewer", "view /a.txt", "view /b.txt",
                                        "viewer idle", "create preview",
                                        "preview /c.png of 2"}));
    EXPECT_EQ(loader.plugins_asked, (std::vector<std::string>{"jup_viewer", "jup_preview"}));
    EXPECT_TRUE(messages().empty());
}

TEST_F(viewer_stub, missing_entry_point_is_logged_once)
{
    record() = {};
    loading_system loader;
    // Loading succeeds here and only the lookup of the entry function fails, which has its own
    // message.
    loader.entries = false;
    wyn::wyn_viewer_stub own(loader);

    own.view_file("/a");
    own.view_file("/a");
    own.preview_file("/a", {});
    own.preview_file("/a", {});
    // With no plug-in object created, the idle pass has nothing to forward to and must neither
    // retry nor log.
    own.process_idle();

    EXPECT_TRUE(record().calls.empty());
    EXPECT_EQ(loader.functions_asked,
              (std::vector<std::string>{"create_viewer_plugin", "create_preview_plugin"}));
    EXPECT_EQ(messages(), (std::vector<std::string>{"unable to locate jup_viewer entry point",
                                                    "unable to locate jup_preview entry point"}));
}

}  // namespace

// The registry: the process-wide pointer, named services, files-changed notices, the idle
// routine, the shortcut providers, and start-up and shutdown of the core services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/services/wyn_services_init.h"
#include "core/services/wyn_shortcut_man.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using jup_test::test_log;

// Checks the service registry in three settings: built by a test fixture, as a shortcut manager
// used alone, and as the full set published by init_services. Results are read from the shared
// test log, from variables that callbacks fill, and from the fakes. Both fixtures clear the log
// before the test body, so messages() shows what the test itself caused. A test_registry is
// published for as long as it lives, while start_up pairs init_services with shutdown_services in
// TearDown; the global pointer has to be null again before the next test.
std::vector<std::string> messages()
{
    return jup_test::test_log().messages();
}

// True when `expected` occur in `lines` in this order (other lines may come between).
bool in_order(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    auto it = lines.begin();
    for (const auto& text : expected) {
        // The search goes on from the last match instead of the start, which is what enforces the
        // order. For lines a, x, b the texts a, b are found; for b, a the search for a begins
        // behind b and fails.
        it = std::find(it, lines.end(), text);
        if (it == lines.end())
            return false;
        // Step past the match, so one line cannot serve two texts: a text expected twice needs two
        // lines.
        ++it;
    }
    return true;
}

// Passes only when get_services throws a std::runtime_error with this exact text. A normal return
// reaches ADD_FAILURE, which records the failure without leaving the function; an exception of
// another type goes on to the caller.
void expect_unpublished()
{
    try {
        wyn::get_services();
        ADD_FAILURE() << "get_services answered without a registry";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "get_services: global service pointer is not initialized");
    }
}

TEST(registry_pointer, get_services_before_publishing_throws)
{
    // This accessor answers null where get_services throws, so it can be used to probe. The ASSERT
    // stops the test if an earlier one left a registry published.
    ASSERT_EQ(wyn::get_services_insance(), nullptr);
    expect_unpublished();
    {
        jup_test::test_registry services;
        EXPECT_EQ(wyn::get_services(), &services.registry);
    }
    expect_unpublished();
}

// gtest builds a new fixture object for each test, so registered services and subscriptions do not
// carry over. Members are initialised in the order they are declared: services has to stay above
// reg, which binds to a part of it.
class registry : public ::testing::Test {
protected:
    // Runs after the members are built, so lines logged while the registry was set up are dropped
    // and a test can compare messages() exactly.
    void SetUp() override { test_log().clear(); }

    jup_test::test_registry services;
    wyn::wyn_service& reg = services.registry;
};

// The number tells which of several services registered under one name a lookup returned.
struct named_service : wyn::wyn_service_base {
    explicit named_service(int id) : id(id) {}
    int id;
};

TEST_F(registry, named_services_unknown_is_empty_and_second_registration_wins)
{
    EXPECT_EQ(reg.external_services.find_services("inet.shortcut"), nullptr);
    EXPECT_EQ(messages(), (std::vector<std::string>{"attempts to get non-existing service"}));

    reg.external_services.register_service(std::make_shared<named_service>(1), "inet.shortcut");
    reg.external_services.register_service(std::make_shared<named_service>(2), "inet.shortcut");
    reg.external_services.register_service(std::make_shared<named_service>(3), "inet.http");

    // The lookup returns the base type. The cast gives null for a missing service as well as for
    // one of another type, so the ASSERT has to come before found->id is read.
    auto found = std::dynamic_pointer_cast<named_service>(
        reg.external_services.find_services("inet.shortcut"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, 2);
    EXPECT_TRUE(in_order(messages(), {"service is registered: inet.shortcut",
                                      "service is registered: inet.shortcut",
                                      "service is registered: inet.http"}));
}

TEST_F(registry, notices_reach_subscribers_in_connection_order_until_unsubscribed)
{
    // Nobody is subscribed yet; a notice without listeners just has to return.
    reg.notify_changed(std::make_shared<wyn::notify::wyn_notify_info>());

    std::vector<std::string> calls;
    std::vector<wyn::wyn_notify_ptr> seen;
    auto first = reg.subscribe_files_changed([&](wyn::wyn_notify_ptr info) {
        calls.push_back("first");
        seen.push_back(info);
    });
    auto second = reg.subscribe_files_changed([&](wyn::wyn_notify_ptr) {
        calls.push_back("second");
    });
    auto third = reg.subscribe_files_changed([&](wyn::wyn_notify_ptr info) {
        calls.push_back("third");
        seen.push_back(info);
    });

    auto info = std::make_shared<wyn::notify::wyn_notify_info>();
    info->paths = {"/a/b"};
    info->kind = wyn::notify::notify_removed;
    reg.notify_changed(info);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third"}));
    ASSERT_EQ(seen.size(), 2u);
    // Comparing shared pointers compares addresses: both subscribers received the very object
    // passed in, not a copy with equal contents.
    EXPECT_EQ(seen[0], info);
    EXPECT_EQ(seen[1], info);

    calls.clear();
    // Removed in another order than connected. Each connection ends only its own subscriber, so
    // third is still called.
    reg.unsubscribe_files_changed(second);
    reg.unsubscribe_files_changed(first);
    reg.notify_changed(info);
    EXPECT_EQ(calls, (std::vector<std::string>{"third"}));
    // The callbacks hold references to local vectors, which are destroyed before the fixture's
    // registry. The last one is therefore disconnected before the test returns.
    reg.unsubscribe_files_changed(third);
}

TEST_F(registry, destroyed_subscriber_that_unsubscribed_is_not_called)
{
    struct subscriber {
        // The callback captures this, so the connection must not outlast the object; the
        // destructor ends it. Capturing the reference parameter calls by reference binds to the
        // test's own int, which stays valid after the constructor returns.
        explicit subscriber(wyn::wyn_service& reg, int& calls)
            : reg(reg),
              connection(reg.subscribe_files_changed([this, &calls](wyn::wyn_notify_ptr) {
                  ++calls;
              }))
        {
        }
        ~subscriber() { reg.unsubscribe_files_changed(connection); }
        wyn::wyn_service& reg;
        boost::signals2::connection connection;
    };
    int calls = 0;
    auto panel = std::make_unique<subscriber>(reg, calls);
    reg.notify_changed(std::make_shared<wyn::notify::wyn_notify_info>());
    panel.reset();
    reg.notify_changed(std::make_shared<wyn::notify::wyn_notify_info>());
    // Only the first notice counts. The second is sent after reset() ran the destructor, and a
    // callback still connected would make this 2.
    EXPECT_EQ(calls, 1);
}

TEST_F(registry, idle_routine_runs_the_traverse_queue_and_loads_no_viewer)
{
    int ran = 0;
    services.traverse_queue.schedule([&] { ++ran; });
    reg.process_idle();
    EXPECT_EQ(ran, 1);
    // The fake system notes the plugins it is asked for; an empty list means the idle round
    // requested none.
    EXPECT_TRUE(services.system.plugins_asked.empty());
}

// ------------------------------------------------------------------------------------------
// Shortcut providers

class ranked_provider : public wyn::wyn_shortcut_provider {
public:
    // Rank, name and type are chosen by the test. Each provider adds one shortcut whose path is
    // "/" plus its name, so the order of paths reveals the order of providers.
    ranked_provider(std::string name, int rank, int type = wyn::provider_local)
        : name_(std::move(name)), rank_(rank), type_(type)
    {
    }
    void add_shortcuts(wyn::wyn_shortcut_list& out) override
    {
        // The shortcut refers back to this provider, and get_provider returns the same object, so
        // the provider has to stay alive while its shortcuts are in use.
        out.push_back(std::make_shared<wyn::wyn_shortcut>("/" + name_, name_, *this));
    }
    int get_rank() const override { return rank_; }
    std::string get_name() const override { return name_; }
    int get_type() const override { return type_; }

private:
    std::string name_;
    int rank_;
    int type_;
};

TEST(shortcut_man, providers_are_kept_by_rank_equal_ranks_in_registration_order)
{
    wyn::wyn_shortcut_man man;
    // Ranks arrive unsorted, with 500 and 480 twice and one below zero. Higher ranks come first,
    // so -1 ends up last, and "local" stays ahead of "second local" because it was registered
    // earlier.
    const std::pair<const char*, int> registered[] = {
        {"network", 400}, {"ios", 480}, {"local", 500}, {"bookmarks", 300},
        {"second local", 500}, {"below zero", -1}, {"second ios", 480},
    };
    for (const auto& [name, rank] : registered)
        man.register_provider(std::make_shared<ranked_provider>(name, rank));

    std::vector<std::string> names;
    for (const auto& provider : man.get_list())
        names.push_back(provider->get_name());
    EXPECT_EQ(names, (std::vector<std::string>{"local", "second local", "ios", "second ios",
                                               "network", "bookmarks", "below zero"}));

    // Shortcuts are collected in provider order and appended to what the list held.
    wyn::wyn_shortcut_list shortcuts;
    // An entry already in the list, with flags 7. get_shortcuts has to leave it in front with its
    // flags unchanged and add the seven others behind it.
    shortcuts.push_back(std::make_shared<wyn::wyn_shortcut>("/kept", "kept", 7,
                                                            *man.get_list().front()));
    man.get_shortcuts(shortcuts);
    std::vector<std::string> paths;
    for (const auto& shortcut : shortcuts)
        paths.push_back(shortcut->get_path());
    EXPECT_EQ(paths, (std::vector<std::string>{"/kept", "/local", "/second local", "/ios",
                                               "/second ios", "/network", "/bookmarks",
                                               "/below zero"}));
    EXPECT_EQ(shortcuts.front()->get_flags(), 7u);
    EXPECT_EQ(&shortcuts.back()->get_provider(), man.get_list().back().get());
}

TEST(shortcut_man, provider_defaults_create_edit_delete_and_connect_nothing)
{
    ranked_provider provider("plain", 500);
    // ranked_provider overrides none of the operations called through base below, so these are the
    // answers a provider gives unless it defines its own: null, false or no flags.
    wyn::wyn_shortcut_provider& base = provider;
    auto shortcut = std::make_shared<wyn::wyn_shortcut>("/p", "p", provider);
    EXPECT_EQ(shortcut->get_flags(), 0u);
    EXPECT_EQ(base.get_flags(), 0u);
    EXPECT_EQ(base.new_shortcut(nullptr, wyn::wyn_rect{}), nullptr);
    EXPECT_FALSE(base.edit_shortcut(shortcut, nullptr, wyn::wyn_rect{}));
    EXPECT_FALSE(base.delete_shortcut(shortcut));
    EXPECT_FALSE(base.connect(shortcut, wyn::call_sync, wyn::silent_error_handler));
}

// ------------------------------------------------------------------------------------------
// Start-up and shutdown of the core services

// Keeps the variables that choose the settings and state folders, and points them into a
// temporary home for the test.
class own_home {
public:
    own_home()
    {
        for (const char* name : c_names) {
            const char* value = std::getenv(name);
            // getenv returns null for an unset variable. The bool keeps "unset" apart from "set to
            // empty", so the destructor can restore either. The value is copied into a string
            // because a later setenv may invalidate the pointer.
            saved_.emplace_back(value != nullptr, value ? value : "");
        }
        // Done only after all old values are saved. The last argument 1 makes setenv replace a
        // value that exists.
        setenv("HOME", home_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home_ / "state").c_str(), 1);
    }
    ~own_home()
    {
        // saved_ was filled in the order of c_names, so index i means the same variable in both.
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i].first)
                setenv(c_names[i], saved_[i].second.c_str(), 1);
            else
                unsetenv(c_names[i]);
        }
    }

private:
    static constexpr const char* c_names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"};
    // Members are destroyed after the destructor body, so the variables have their old values back
    // before this folder object goes.
    jup_test::temp_dir home_;
    std::vector<std::pair<bool, std::string>> saved_;
};

// Runs init_services on fakes. The registry refers to these very objects, so TearDown shuts it
// down while they still exist. home is declared first: the variables point to the temporary
// folders before the fakes are built and are restored after they are gone.
class start_up : public ::testing::Test {
protected:
    void SetUp() override { test_log().clear(); }
    void TearDown() override
    {
        // Also runs after a failed ASSERT and after a test that shut down itself, since a repeated
        // shutdown does nothing. The quitting mark belongs to the class, not to one error, and
        // would otherwise reach into later tests.
        wyn::shutdown_services();
        wyn::wyn_error::reset_quitting();
    }

    own_home home;

    // Not part of SetUp, so a test can change a fake before start-up reads it, as the one with the
    // unknown version does.
    void start() { wyn::init_services(shell, dialogs, system, downloader, places); }

    jup_test::fake_shell shell;
    jup_test::fake_dialogs dialogs;
    jup_test::fake_system system;
    jup_test::fake_downloader downloader;
    std::shared_ptr<ranked_provider> places = std::make_shared<ranked_provider>("places", 500);
};

TEST_F(start_up, banner_and_milestones_are_logged_in_order)
{
    start();
    const auto lines = messages();
    // The range of three lines below would run past the end of a shorter log.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"jUP is started, build 7", "Platform: Linux",
                                        "log level: 3"}));
    // Other lines may come between these milestones, whereas the three above have to be the very
    // first and adjacent.
    EXPECT_TRUE(in_order(lines, {"log level: 3", "add bookmark shortcut provider",
                                 "jUP is initialized"}));

    wyn::wyn_service* services = wyn::get_services();
    EXPECT_EQ(&services->dialogs, &dialogs);
    EXPECT_EQ(&services->system, &system);
    std::vector<int> types;
    for (const auto& provider : services->shortcut_man.get_list())
        types.push_back(provider->get_type());
    // Only places was passed in; the bookmark provider is added by init_services itself and is
    // listed after it.
    EXPECT_EQ(types, (std::vector<int>{wyn::provider_local, wyn::provider_bookmarks}));
}

TEST_F(start_up, unknown_version_gives_build_zero)
{
    system.version_known = false;
    start();
    const auto lines = messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "jUP is started, build 0");
}

TEST_F(start_up, shutdown_unpublishes_and_releases_a_waiting_worker)
{
    start();
    auto error = std::make_shared<wyn::wyn_error>(
        wyn::wyn_file_exception(wyn::status_error_busy, wyn::place_delete, "/x", "delete", 0),
        wyn::action_abort | wyn::action_retry);
    // Signals that the worker has queued its call, so shutdown cannot come before that. It does
    // not prove that wait_decision was entered: the worker may begin to wait only after shutdown
    // started, and has to be released in that case too.
    std::promise<void> asking;
    // The async policy forces a separate thread. With the default policy the lambda might be put
    // off until worker.get(), and the wait for asking below would never end.
    auto worker = std::async(std::launch::async, [&] {
        // What the worker posts before it waits still runs at shutdown.
        wyn::get_services()->traverse_queue.schedule([] { WYN_LOG(0) << "posted call ran"; });
        asking.set_value();
        return error->wait_decision();
    });
    asking.get_future().wait();

    wyn::shutdown_services();

    // get() blocks until the worker has returned, so a worker that is not released hangs the test
    // here. Of the two actions offered, shutdown has to choose abort, not retry.
    EXPECT_EQ(worker.get(), wyn::action_abort);
    EXPECT_TRUE(test_log().contains("posted call ran"));
    expect_unpublished();
    // A second shutdown has nothing left to do.
    wyn::shutdown_services();
}

}  // namespace

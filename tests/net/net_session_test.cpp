// The session base and the session template over scripted commands: a session of test traits
// whose commands end at once as a script says, on a real connection to a silent server. Shows
// the login and the first listing, the cache and the folder-changed notices, which command a
// delete picks, what a rename drops, and how failures are shown or handed to the waiter.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net/net_test_support.h"
#include "packers/jup_net/wyn_net_session_impl.h"
#include "support/recording_handler.h"

namespace net = wyn::net;
using namespace jup_test;

namespace {

// What the scripted commands do and what they were asked.
struct session_script {
    // One scripted listing line: the flags go into the wyn_net_file unchanged, so 0 stands for a
    // plain file and the directory and link flags decide how the session treats the entry.
    struct entry {
        std::string name;
        std::uint32_t flags;
    };
    // Held by the commands and the helpers below while they use calls, folders and failing.
    // login_status is read without it, so set it before connecting.
    std::mutex mutex;
    std::vector<std::string> calls;
    // Keyed by server path such as "/home", not by URL. A folder with no key lists as empty rather
    // than failing.
    std::map<std::string, std::vector<entry>> folders;
    std::set<std::string> failing;  // calls that fail with access_denied
    net::wyn_net_status login_status = net::net_success;

    void record(const std::string& call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    // Hands over the calls and empties the list in one step under the lock, so the next check sees
    // just what was recorded since this one.
    std::vector<std::string> taken()
    {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
    // The text must match a command's describe() exactly: "LIST /home/sub" fails that one listing
    // and leaves "LIST /home" working.
    bool fails(const std::string& call)
    {
        std::lock_guard lock(mutex);
        return failing.count(call) != 0;
    }
};

// The commands inherit their constructors unchanged and so have no parameter for a script; they
// reach it through this pointer. NetSession sets it before a session exists and clears it after
// disconnecting.
session_script* script = nullptr;

// A command that finishes inside do_invoke, without sending anything or waiting for a reply.
// Received text is ignored, since the outcome comes from the script alone.
class scripted_command : public net::wyn_net_command {
public:
    using wyn_net_command::wyn_net_command;
    void on_recv(const std::string&) override {}
    void do_invoke() override
    {
        const std::string call = describe();
        // Recorded before the outcome is chosen, so a call that is made to fail still shows up in
        // taken().
        script->record(call);
        if (script->fails(call))
            report_error({net::net_access_denied, {}});
        else
            finalize();
    }

protected:
    // The text that is both recorded and looked up in failing. Commands with arguments override it
    // to add them, which lets the tests check the paths as well as the verb.
    virtual std::string describe() const { return get_name(); }
};

// Has its own do_invoke because its outcome is a status, login_status, instead of an entry in
// failing; putting a LOGIN text in failing has no effect. The record shows the user and password
// as the session passed them on.
class login_command final : public scripted_command {
public:
    using scripted_command::scripted_command;
    std::string get_name() const override { return "LOGIN"; }
    void set_user(const std::string& value) { user = value; }
    void set_password(const std::string& value) { password = value; }
    // The folder the session starts in: the tests expect "LIST /home" right after the login and
    // "/home" as the current folder.
    std::string get_initial_path() const { return "/home"; }
    void do_invoke() override
    {
        script->record("LOGIN " + user + " " + password);
        if (script->login_status != net::net_success)
            report_error({script->login_status, {}});
        else
            finalize();
    }
    std::string user, password;
};

class list_command final : public scripted_command {
public:
    using scripted_command::scripted_command;
    std::string get_name() const override { return "LIST"; }
    void set_folder(const std::string& value) { folder = value; }
    const std::string& get_folder() const { return folder; }
    // Reads the script when the session collects the listing, not when the command runs. Entries
    // are appended to `out` under full URLs: "a.txt" in "/home" becomes the URL that
    // url("/home/a.txt") gives for an anonymous session.
    void get_content(const net::wyn_net_server_info& info,
                     const std::shared_ptr<wyn::wyn_filesystem>& fs, wyn::wyn_file_list& out)
    {
        std::lock_guard lock(script->mutex);
        // operator[] adds an empty folder for an unknown path, which is how "/" lists as empty; it
        // also changes the map, so the lock is needed even for this read.
        for (const auto& e : script->folders[folder])
            out.push_back(std::make_shared<net::wyn_net_file>(
                fs,
                net::url::build(info.protocol, info.get_user(), {}, info.host, info.port,
                                folder, e.name),
                0, wyn::c_not_a_date_time, e.flags, 0));
    }
    std::string folder;

protected:
    std::string describe() const override { return "LIST " + folder; }
};

// One class for the three commands that take a single path. The verb is both the command's name
// and the first word of its record, as in "MKD /home/new".
template <const char* verb>
class path_command final : public scripted_command {
public:
    using scripted_command::scripted_command;
    std::string get_name() const override { return verb; }
    // The flag is dropped, so a record does not tell which value the session passed.
    void set_path(const std::string& value, bool) { path = value; }
    std::string path;

protected:
    std::string describe() const override { return std::string(verb) + " " + path; }
};

// Named arrays because a string literal cannot be a template argument; the address of an array
// with static storage can.
constexpr char mkd[] = "MKD";
constexpr char rmd[] = "RMD";
constexpr char dele[] = "DELE";

class rename_command final : public scripted_command {
public:
    using scripted_command::scripted_command;
    std::string get_name() const override { return "RENAME"; }
    // The third argument is ignored: the record holds just source and target, in that order.
    void set_paths(const std::string& from, const std::string& to, const std::string&)
    {
        source = from;
        target = to;
    }
    std::string source, target;

protected:
    std::string describe() const override { return "RENAME " + source + " " + target; }
};

class cwd_command final : public scripted_command {
public:
    using scripted_command::scripted_command;
    std::string get_name() const override { return "CWD"; }
    void set_folder(const std::string& value) { folder = value; }
    std::string folder;

protected:
    std::string describe() const override { return "CWD " + folder; }
};

// Tells the session template which class to create for each operation. The leading :: picks the
// class outside the struct; without it the name would change its meaning inside the struct, which
// the language does not allow.
struct scripted_traits {
    using login_command = ::login_command;
    using list_command = ::list_command;
    using mkdir_command = path_command<mkd>;
    using rmdir_command = path_command<rmd>;
    using delete_command = path_command<dele>;
    using rename_command = ::rename_command;
    using cwd_command = ::cwd_command;
};

using scripted_session = net::wyn_net_session_impl<scripted_traits>;

// Each test gets its own script, server and session. The constructor runs before connect(), so a
// test can still change folders, failing or login_status before the login reads them.
class NetSession : public ::testing::Test {
protected:
    NetSession()
    {
        script = &script_;
        script_.folders["/home"] = {{"a.txt", 0}, {"sub", wyn::file_flag_directory}};
        script_.folders["/home/sub"] = {{"x", 0}};
        // Stores one string per path, the kind and then the URL, as in "3 " + url("/home"). A
        // notice with two paths gives two strings. The lock is there because the tests read the
        // list while pumping.
        changes_ = fixture_.registry.registry.subscribe_files_changed([this](auto info) {
            std::lock_guard lock(notices_mutex_);
            for (const auto& path : info->paths)
                notices_.push_back(std::to_string(info->kind) + " " + path);
        });
    }
    // The order matters: the session is disconnected while its commands can still reach the
    // script, and the listener is removed before notices_ and its mutex, which it uses through
    // `this`, are destroyed. Only then is the global pointer cleared.
    ~NetSession() override
    {
        if (session)
            session->disconnect();
        fixture_.registry.registry.unsubscribe_files_changed(changes_);
        script = nullptr;
    }

    // Connects to the silent server with `user` (enable_password set when not empty).
    void connect(wyn::wyn_call_type call_type, const std::string& host = "127.0.0.1",
                 const std::string& user = {})
    {
        // A new session per call, so a test can connect again after the first one has ended in
        // session_error.
        session = std::make_shared<scripted_session>(fixture_.filesystem,
                                                     fixture_.filesystem->transport());
        net::wyn_net_server_info info;
        info.protocol = net::protocol_ftp;
        info.host = host;
        info.port = static_cast<std::uint16_t>(server_.port);
        // Without a user the login is anonymous and is recorded as "LOGIN ftp ftp". With "bob" and
        // the empty password below it is recorded as "LOGIN bob ftp".
        info.enable_password = !user.empty();
        info.user = user;
        info.password = "";
        session->connect(info, call_type, std::make_shared<net::wyn_net_progress>(), handler);
    }
    // Runs the session's queue and the traverse queue until `done`.
    bool settle(const std::function<bool()>& done)
    {
        // The session's queue runs before `done` in each round, so `done` sees what that pass
        // produced. `done` is called with no lock held and must take the one for the data it
        // reads.
        return pump_until(fixture_.registry, [&] {
            session->on_idle();
            return done();
        });
    }
    std::vector<std::string> notices()
    {
        std::lock_guard lock(notices_mutex_);
        return std::exchange(notices_, {});
    }
    // Matches are left in the list, so a notice from earlier in the test counts too. Wait for a
    // path that has not been noticed before if the order matters.
    bool noticed(const std::string& notice)
    {
        return settle([&] {
            std::lock_guard lock(notices_mutex_);
            return std::find(notices_.begin(), notices_.end(), notice) != notices_.end();
        });
    }
    // Has no user part, so it matches what an anonymous session builds. An empty path gives the
    // root without a trailing slash.
    std::string url(const std::string& path) const
    {
        return "ftp://127.0.0.1:" + std::to_string(server_.port) + path;
    }
    // Returns the paths as stored: full URLs for listed files, but a bare ".." for the parent
    // entry.
    std::vector<std::string> names(const wyn::wyn_file_list& list)
    {
        std::vector<std::string> out;
        for (const auto& file : list)
            out.push_back(file->path);
        return out;
    }

    // Members are destroyed in reverse order, so the script, declared first, outlives the session,
    // the server and the fixture. Keep `session` below the objects it uses.
    session_script script_;
    net_fixture fixture_;
    // Gives the session a real port to connect to; the commands need no answer from it.
    line_server server_{"silent"};
    recording_handler handler;
    std::shared_ptr<scripted_session> session;
    boost::signals2::connection changes_;
    // Guards notices_ alone; the script has its own mutex.
    std::mutex notices_mutex_;
    std::vector<std::string> notices_;
};

TEST_F(NetSession, LoginListsTheStartFolderAndPostsItsNotice)
{
    connect(wyn::call_sync);
    EXPECT_EQ(session->get_session_state(), net::session_connected);
    // The state is already final when a synchronous connect returns, but the notice passes through
    // queues and has to be pumped for.
    ASSERT_TRUE(noticed("3 " + url("/home")));
    // An anonymous record logs in as ftp/ftp; a second connect only logs.
    EXPECT_EQ(script_.taken(), (std::vector<std::string>{"LOGIN ftp ftp", "LIST /home"}));
    // Comes from the login's initial path: the calls above hold no CWD.
    EXPECT_EQ(session->get_current_dir({}, handler), "/home");
    EXPECT_EQ(session->get_free_bytes(), scripted_session::c_unknown_bytes);
    // Cleared so that the warning found below can only come from the second connect.
    test_log().clear();
    session->connect(session->get_server_info(), wyn::call_sync, nullptr, handler);
    EXPECT_TRUE(test_log().contains("connect warning: session is already connected ["));
    EXPECT_TRUE(handler.questions.empty());
}

TEST_F(NetSession, ListingsComeFromTheCacheOrTheServer)
{
    connect(wyn::call_sync);
    ASSERT_TRUE(noticed("3 " + url("/home")));
    // Drops the login and the first listing, so the checks below count just the calls made by the
    // reads.
    script_.taken();
    wyn::wyn_file_list list;
    // The login has already listed /home, so the entries are there at once and no LIST is sent.
    session->read_directory(url("/home"), list, wyn::call_sync, handler, nullptr);
    EXPECT_EQ(names(list), (std::vector<std::string>{"..", url("/home/a.txt"),
                                                     url("/home/sub")}));
    EXPECT_TRUE(script_.taken().empty());
    // Uncached and asynchronous: only the parent entry now, the notice when it has come.
    list.clear();
    session->read_directory(url("/home/sub"), list, wyn::call_async, handler, nullptr);
    EXPECT_EQ(names(list), (std::vector<std::string>{".."}));
    ASSERT_TRUE(noticed("3 " + url("/home/sub")));
    list.clear();
    // Answered from the cache filled by the asynchronous read: the final check finds a single
    // "LIST /home/sub" for both reads.
    session->read_directory(url("/home/sub"), list, wyn::call_sync, handler, nullptr);
    EXPECT_EQ(names(list), (std::vector<std::string>{"..", url("/home/sub/x")}));
    // The root has no parent entry; a synchronous listing of an uncached folder waits.
    list.clear();
    session->read_directory(url("/"), list, wyn::call_sync, handler, nullptr);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(script_.taken(), (std::vector<std::string>{"LIST /home/sub", "LIST /"}));
}

TEST_F(NetSession, ChangesRunTheirCommandAndListTheFolderAgain)
{
    // Added before connecting, because the delete below picks its command from the flags in the
    // listing that the login fetched.
    script_.folders["/home"].push_back({"link", wyn::file_flag_directory | wyn::file_flag_link});
    connect(wyn::call_sync);
    ASSERT_TRUE(noticed("3 " + url("/home")));
    script_.taken();
    // The rows run in order on one session. The script's folders never change, so each new LIST
    // /home returns the same entries and a later row still finds the name it needs.
    const struct {
        std::function<void()> change;
        std::vector<std::string> calls;
    } rows[] = {
        {[&] { session->make_directory(url("/home/new"), wyn::call_sync, handler); },
         {"MKD /home/new", "LIST /home"}},
        {[&] { session->delete_file(url("/home/sub"), wyn::call_sync, handler); },
         {"RMD /home/sub", "LIST /home"}},
        {[&] { session->delete_file(url("/home/a.txt"), wyn::call_sync, handler); },
         {"DELE /home/a.txt", "LIST /home"}},
        // A link listed as a folder is deleted as a file, never removed as a folder.
        {[&] { session->delete_file(url("/home/link"), wyn::call_sync, handler); },
         {"DELE /home/link", "LIST /home"}},
        {[&] { session->set_current_dir(url("/home/sub"), handler); },
         {"CWD /home/sub", "LIST /home/sub"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.calls.front());
        row.change();
        // The listing may follow after the change has returned, so this waits for the count.
        // Waiting for "at least" lets a surplus call through to the comparison below, where it
        // fails the row.
        ASSERT_TRUE(settle([&] {
            std::lock_guard lock(script_.mutex);
            return script_.calls.size() >= row.calls.size();
        }));
        EXPECT_EQ(script_.taken(), row.calls);
    }
    EXPECT_TRUE(handler.questions.empty());
}

TEST_F(NetSession, RenameListsTheTargetAndDropsTheSourceListing)
{
    script_.folders["/other"] = {};
    connect(wyn::call_sync);
    ASSERT_TRUE(noticed("3 " + url("/home")));
    wyn::wyn_file_list list;
    // Puts /other in the cache before the rename, so the "LIST /other" expected below shows that a
    // cached target is fetched again.
    session->read_directory(url("/other"), list, wyn::call_sync, handler, nullptr);
    script_.taken();
    session->rename_file(url("/home/a.txt"), url("/other/b.txt"), wyn::call_sync, handler);
    ASSERT_TRUE(noticed("3 " + url("/other")));
    // The source is not listed again; its cached listing is just dropped, as the last check shows.
    EXPECT_EQ(script_.taken(),
              (std::vector<std::string>{"RENAME /home/a.txt /other/b.txt", "LIST /other"}));
    // The source folder no longer answers from its stale listing.
    EXPECT_FALSE(session->get_folder_content("/home", list));
}

// Servers answer a rename onto an existing name by replacing it: a target the folder's
// listing holds is offered first, and nothing is sent unless the answer is retry.
TEST_F(NetSession, ARenameOntoAListedNameIsOfferedAndSendsNothing)
{
    connect(wyn::call_sync);
    ASSERT_TRUE(noticed("3 " + url("/home")));
    script_.taken();
    handler.answers = {wyn::action_skip};
    // Both names are in the /home listing from the login, so the clash is found without asking the
    // server.
    session->rename_file(url("/home/sub"), url("/home/a.txt"), wyn::call_sync, handler);
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].status, wyn::status_error_path_is_exist);
    EXPECT_EQ(handler.questions[0].place, wyn::place_rename);
    EXPECT_EQ(handler.questions[0].path, url("/home/a.txt"));
    EXPECT_EQ(handler.questions[0].allowed,
              unsigned(wyn::action_abort | wyn::action_retry | wyn::action_skip));
    // The same rename with no new answer supplied ends in an exception instead of a skip.
    EXPECT_THROW(session->rename_file(url("/home/sub"), url("/home/a.txt"), wyn::call_sync,
                                      handler),
                 wyn::wyn_file_exception);
    // Covers both attempts: neither a RENAME nor a new LIST went out.
    EXPECT_TRUE(script_.taken().empty());
}

TEST_F(NetSession, AnEntryAbsentFromItsListingSendsNothing)
{
    connect(wyn::call_sync);
    ASSERT_TRUE(noticed("3 " + url("/home")));
    script_.taken();
    // A name differing only in case is another name.
    handler.answers = {wyn::action_skip};
    session->delete_file(url("/home/A.TXT"), wyn::call_sync, handler);
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].status, wyn::status_error_not_found);
    // The place is reading the folder, not deleting: the lookup fails before a delete command is
    // picked. Retry is not among the allowed answers.
    EXPECT_EQ(handler.questions[0].place, wyn::place_read_directory);
    EXPECT_EQ(handler.questions[0].allowed, unsigned(wyn::action_abort | wyn::action_skip));
    EXPECT_TRUE(script_.taken().empty());
    // The root and a path ending in "/" are the server's root folder.
    for (const auto& path : {url(""), url("/")}) {
        auto root = session->create_file_by_path(path, wyn::call_sync, nullptr, handler);
        ASSERT_TRUE(root);
        // Both spellings give one path, without the trailing slash, so the root has a single name.
        EXPECT_EQ(root->path, url(""));
        EXPECT_EQ(root->flags, unsigned(wyn::file_flag_directory));
        EXPECT_EQ(root->native_attributes, 0666u);
    }
}

TEST_F(NetSession, AFailedListingIsShownAndTheSessionStays)
{
    // Fails this one listing; the login's own "LIST /home" has another text and succeeds.
    script_.failing.insert("LIST /home/sub");
    connect(wyn::call_sync);
    ASSERT_TRUE(noticed("3 " + url("/home")));
    wyn::wyn_file_list list;
    session->read_directory(url("/home/sub"), list, wyn::call_sync, handler, nullptr);
    // Even for a synchronous read the failure goes to the dialogs and not to the handler, so it
    // has to be pumped for.
    ASSERT_TRUE(settle([&] { return !fixture_.registry.dialogs.reported.empty(); }));
    EXPECT_NE(fixture_.registry.dialogs.reported[0].find("status_error_access_denied"), std::string::npos)
        << fixture_.registry.dialogs.reported[0];
    // Unlike a refused login, a refused listing does not end the session.
    EXPECT_EQ(session->get_session_state(), net::session_connected);
    EXPECT_TRUE(handler.questions.empty());
}

TEST_F(NetSession, ConnectFailuresReachTheWaiterOrTheUser)
{
    // A refused login is shown at once (1000) and ends the session; the waiter is not asked.
    script_.login_status = net::net_login_error;
    connect(wyn::call_sync, "127.0.0.1", "bob");
    EXPECT_EQ(session->get_session_state(), net::session_error);
    EXPECT_TRUE(handler.questions.empty());
    ASSERT_TRUE(settle([&] { return !fixture_.registry.dialogs.reported.empty(); }));
    EXPECT_NE(fixture_.registry.dialogs.reported[0].find("status_error_access_denied"), std::string::npos);
    // No LIST follows a refused login.
    EXPECT_EQ(script_.taken(), (std::vector<std::string>{"LOGIN bob ftp"}));

    // An unknown host is a failure to reach the server (1018), not the user's cancel (1).
    connect(wyn::call_sync, "no-such-host.invalid");
    EXPECT_EQ(session->get_session_state(), net::session_error);
    // The count is 1 because the refused login above asked nothing.
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].status, wyn::status_error_not_found);
    EXPECT_EQ(handler.questions[0].place, wyn::place_network_command);
    // The question carries the bare host name, not a URL.
    EXPECT_EQ(handler.questions[0].path, "no-such-host.invalid");
    EXPECT_EQ(handler.questions[0].allowed, unsigned(wyn::action_abort));
}

TEST(NetSessionStatus, NetStatusesMapToHostStatuses)
{
    // Several net statuses share a host status: a refused login and a denied command both become
    // access_denied, which is why the two dialog checks above look for the same text. net_success
    // has no row.
    const std::pair<net::wyn_net_status, wyn::wyn_status> rows[] = {
        {net::net_unexpected_data, wyn::status_error_internal},
        {net::net_bad_ftp_response, wyn::status_error_internal},
        {net::net_error_unsupported, wyn::status_error_internal},
        {net::net_login_error, wyn::status_error_access_denied},
        {net::net_access_denied, wyn::status_error_access_denied},
        {net::net_canceled, wyn::status_error_busy},
        {net::net_error_resolving, wyn::status_error_not_found},
        {net::net_error_connecting, wyn::status_error_not_found},
        {net::net_error_reading, wyn::status_error_cant_download},
        {net::net_error_writing, wyn::status_error_write_data_fault},
        {net::net_error_generic, wyn::status_error_remote_server_error},
        {net::net_bad_http_response, wyn::status_error_remote_server_error},
        {net::net_not_connected, wyn::status_error_remote_server_error},
    };
    for (const auto& [from, to] : rows)
        EXPECT_EQ(net::map_net_status(from), to) << from;
}

}  // namespace

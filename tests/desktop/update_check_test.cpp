// The downloader and the update check against a local web server: https only, certificates
// checked, bodies capped, and the once-a-day rule with the ignored build.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/commands/wyn_check_update_command.h"
#include "core/desktop/wyn_macos_downloader.h"
#include "desktop/dialog_driver.h"
#include "desktop/url_recorder.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/recording_handler.h"
#include "support/test_servers.h"
#include "support/test_support.h"
#include "ui/dialogs/check_update_dialog.h"

namespace {

using wyn::command::wyn_check_update_arg;

// Exercises the HTTPS downloader, the update check command, the handling of the user's answer and
// the update dialog against web servers on 127.0.0.1. Tests write pages into a site folder shared
// by the whole suite, while each test gets a web server of its own, so files stay between tests
// but request lists do not. The outcome is read from what the run leaves behind: the text, the
// recorded questions, the log, the stored options and the requests the server saw. Because the log
// is global to the process, it is cleared before each fixture test and again between steps that
// look for the same line.
const auto* const g_app = jup_test::add_qt_application();

// Adds the test authority to this process's TLS configuration; the program's own checks stay
// as they are.
void trust_in_this_process(const std::string& ca_file)
{
    // The default configuration is read, extended and written back, so the authorities already in
    // it stay. The change lasts for the rest of the process: a later suite adds its own authority
    // beside the earlier ones.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(ca_file)));
    QSslConfiguration::setDefaultConfiguration(config);
}

// A port on 127.0.0.1 where connections are taken and nothing is ever answered.
class silent_listener {
public:
    // Binds to a port the kernel chooses and reads the number back. Once listen has run, the
    // kernel completes TCP connections by itself, so a client gets connected and then waits, even
    // if take_connection is never called.
    silent_listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so sin_port is 0, which asks the kernel for a free port at bind.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        // In and out: getsockname needs the buffer size on entry and writes the real length back.
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        // The kernel gives the port in network byte order.
        port_ = ntohs(address.sin_port);
    }
    // The accepted connections stay open until here, so that a waiting client sees silence and not
    // a closed connection.
    ~silent_listener()
    {
        for (int client : clients_) ::close(client);
        ::close(fd_);
    }
    int port() const { return port_; }
    // Waits for the first connection: the request is on its way.
    void take_connection()
    {
        // Blocks until a client connects. The descriptor is kept in clients_, because closing it
        // would end the client's wait early.
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client != -1) clients_.push_back(client);
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
};

// One site over HTTPS with a trusted certificate, one with a self-signed one.
class web_fixture : public ::testing::Test {
protected:
    // Runs once for each suite built on this fixture, before its first test. The order matters:
    // the authority needs its folder, and its certificate must be in the TLS configuration before
    // a test connects.
    static void SetUpTestSuite()
    {
        site_dir = std::make_unique<jup_test::temp_dir>();
        ca_dir = std::make_unique<jup_test::temp_dir>();
        ca = std::make_unique<jup_test::test_ca>(ca_dir->path());
        trust_in_this_process(ca->cert_path());
    }
    static void TearDownTestSuite()
    {
        // Reverse order of creation: the authority goes before the folder it was given.
        ca.reset();
        ca_dir.reset();
        site_dir.reset();
    }

    // Issues a certificate for the loopback address and starts the server. A server that does not
    // listen is a fatal failure here, so the test body is then not run.
    void SetUp() override
    {
        jup_test::test_log().clear();
        const auto cert = ca->issue("server", "IP:127.0.0.1");
        server = std::make_unique<jup_test::web_server>(site_dir->path(), &cert, extra_args());
        ASSERT_TRUE(server->listening());
    }

    // Lets a derived fixture add server options. It is called from SetUp and not from a
    // constructor, where the override would not be reached yet.
    virtual std::vector<std::string> extra_args() { return {}; }

    // Static because SetUpTestSuite has no fixture object. All derived fixtures share these three,
    // and each suite fills and empties them anew.
    static std::unique_ptr<jup_test::temp_dir> site_dir;
    static std::unique_ptr<jup_test::temp_dir> ca_dir;
    static std::unique_ptr<jup_test::test_ca> ca;
    std::unique_ptr<jup_test::web_server> server;
};

std::unique_ptr<jup_test::temp_dir> web_fixture::site_dir;
std::unique_ptr<jup_test::temp_dir> web_fixture::ca_dir;
std::unique_ptr<jup_test::test_ca> web_fixture::ca;

// ------------------------------------------------------------------------------------------
// Downloader

class downloader : public web_fixture {
protected:
    std::vector<std::string> extra_args() override
    {
        // One path that answers with a redirect from https down to plain http, which the
        // downloader has to refuse.
        return {"--redirect", "/to-http=http://127.0.0.1:1/page.txt"};
    }

    // Downloads on a worker thread of its own, as the update check does.
    std::string fetch(const std::string& url, jup_test::recording_handler& handler,
                      const std::string& start = "unchanged")
    {
        // The start value shows whether a failed download touched the caller's text: "unchanged"
        // must come back, neither an empty string nor half a body. The join comes before the text
        // and the handler are read, so the two threads never use them at once.
        std::string text = start;
        std::thread worker([&] { loader.download(url, text, handler); });
        worker.join();
        return text;
    }

    wyn::macos::wyn_macos_downloader loader;
};

TEST_F(downloader, bodies_arrive_whole_and_failures_go_to_the_handler)
{
    // The length is given because the constructor would otherwise stop at the first zero byte and
    // keep only "a". The six bytes are a, 0, b, 0, 0, c.
    const std::string zeros("a\0b\0\0c", 6);
    jup_test::write_file(*site_dir / "page.txt", "hello");
    jup_test::write_file(*site_dir / "zeros.bin", zeros);
    // 5 * 1024 * 1024 is 5242880 bytes, which must be refused. The 1048576 bytes of limit.bin must
    // still arrive whole.
    jup_test::write_file(*site_dir / "big.bin", std::string(5 * 1024 * 1024, 'x'));
    jup_test::write_file(*site_dir / "limit.bin", std::string(1024 * 1024, 'y'));

    // text is the expected result of fetch: the body on success, the untouched start value on
    // failure.
    struct fetch_case {
        const char* name;
        std::string url;
        bool fails;
        std::string text;
    };
    const fetch_case cases[] = {
        {"page", server->url("/page.txt"), false, "hello"},
        {"zero bytes inside", server->url("/zeros.bin"), false, zeros},
        {"exactly the limit", server->url("/limit.bin"), false, std::string(1024 * 1024, 'y')},
        {"above the limit", server->url("/big.bin"), true, "unchanged"},
        {"redirect to http", server->url("/to-http"), true, "unchanged"},
        {"unreachable", "https://127.0.0.1:" + std::to_string(jup_test::free_port()) + "/x", true,
         "unchanged"},
        {"not a web address", "file:///etc/hostname", true, "unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new handler for each case, so the count below belongs to one download.
        jup_test::recording_handler handler;
        EXPECT_EQ(fetch(c.url, handler), c.text);
        // Fatal on a mismatch, because the failing cases index the first question next.
        ASSERT_EQ(handler.questions.size(), c.fails ? 1u : 0u);
        if (c.fails) {
            const auto& failure = handler.questions[0];
            EXPECT_EQ(failure.status, wyn::status_error_cant_download);
            EXPECT_EQ(failure.place, wyn::place_download);
            // The address reported is the one asked for. For the redirect case that is /to-http,
            // not the http target.
            EXPECT_EQ(failure.path, c.url);
            // Abort is the one answer offered, so a handler can neither retry nor skip.
            EXPECT_EQ(failure.allowed, unsigned(wyn::action_abort));
        }
    }
}

TEST_F(downloader, an_error_page_is_a_body_not_a_failure)
{
    // A 404 is a complete HTTP answer, so the error page replaces the text and the handler hears
    // nothing. Callers have to judge the content themselves.
    jup_test::recording_handler handler;
    const std::string text = fetch(server->url("/missing.txt"), handler);
    EXPECT_TRUE(handler.questions.empty());
    EXPECT_NE(text.find("404"), std::string::npos);
}

TEST_F(downloader, an_untrusted_certificate_fails)
{
    // The certificate names the right address, so the missing chain to a trusted authority is the
    // reason left for the refusal.
    const auto stranger = ca->self_signed("stranger", "IP:127.0.0.1");
    jup_test::web_server untrusted(site_dir->path(), &stranger);
    ASSERT_TRUE(untrusted.listening());
    jup_test::write_file(*site_dir / "page.txt", "hello");
    jup_test::recording_handler handler;
    EXPECT_EQ(fetch(untrusted.url("/page.txt"), handler), "unchanged");
    EXPECT_EQ(handler.questions.size(), 1u);
    // The connection ended in the TLS handshake, before any HTTP request was sent.
    EXPECT_TRUE(untrusted.requests().empty());
}

TEST_F(downloader, redirects_are_followed_only_to_https)
{
    jup_test::write_file(*site_dir / "page.txt", "hello");
    jup_test::recording_handler handler;
    EXPECT_EQ(fetch(server->url("/to-http"), handler), "unchanged");
    EXPECT_EQ(handler.questions.size(), 1u);

    // A second server whose redirect points at the first one over https.
    const auto cert = ca->issue("second", "IP:127.0.0.1");
    // Built here and not through extra_args, because the redirect target contains the first
    // server's port, known only once that server runs.
    jup_test::web_server second(site_dir->path(), &cert,
                                {"--redirect", "/go=" + server->url("/page.txt")});
    ASSERT_TRUE(second.listening());
    jup_test::recording_handler followed;
    // The body comes from the first server, so the redirect was followed across two ports, both
    // with certificates of the test authority.
    EXPECT_EQ(fetch(second.url("/go"), followed), "hello");
    EXPECT_TRUE(followed.questions.empty());
}

// ------------------------------------------------------------------------------------------
// Update check

std::string index_text(const std::string& build, const std::string& notes,
                       const std::string& download)
{
    // An empty argument leaves its element out altogether instead of writing an empty one. With an
    // empty build, for example, the index has the notes and download addresses but no build_number
    // element.
    std::string text = "<uic><jup>";
    if (!build.empty()) text += "<build_number>" + build + "</build_number>";
    if (!notes.empty()) text += "<whats_new_url>" + notes + "</whats_new_url>";
    if (!download.empty()) text += "<download_url>" + download + "</download_url>";
    return text + "</jup></uic>";
}

class update_check : public web_fixture {
protected:
    void SetUp() override
    {
        // The base comes first: it starts the server whose address location() and publish() rely
        // on.
        web_fixture::SetUp();
        // The installed build. Published builds are compared with it, and it is sent to the server
        // as build_no=118.
        reg.system.version.v3 = 118;
        // The registry's downloader notes what is requested and passes it on to the real one, so
        // the checks travel over actual HTTPS.
        reg.downloader.forward = &loader;
    }

    // Runs one check to its end, then the main-thread work it scheduled.
    void check(bool asked_by_user = false)
    {
        auto command =
            std::make_shared<wyn::command::wyn_check_update_command>(nullptr, asked_by_user);
        command->invoke();
        // The command works on another thread. Its end has to be awaited before the idle queue
        // runs, or the work it schedules, such as the dialog, could be missed.
        ASSERT_TRUE(command->wait_stopped(std::chrono::seconds(120)));
        reg.traverse_queue.process_idle();
    }
    // Any past date lifts the once-a-day rule. It is also a marker: if "1/Jan/2000" is still
    // stored after a check, that check was not counted.
    void new_day() { reg.options.set_string("update.last_checked_time", "1/Jan/2000"); }
    // Overwrites the index in place, so the next check gets the new text from the same address.
    void publish(const std::string& text) { jup_test::write_file(*site_dir / "jup.uic", text); }
    std::string location() const { return server->url("/jup.uic"); }
    int dialogs_shown() const
    {
        int shown = 0;
        // Each comparison adds 1 when equal and 0 otherwise. The count runs over the whole test,
        // not since the last check.
        for (const auto& call : reg.dialogs.calls()) shown += call == "run_check_update_dlg";
        return shown;
    }
    bool logged(const std::string& line) const { return jup_test::test_log().contains(line); }

    jup_test::test_registry reg;
    wyn::macos::wyn_macos_downloader loader;
};

TEST_F(update_check, stays_off_without_an_https_location)
{
    const std::string locations[] = {
        "", "http://127.0.0.1:" + std::to_string(server->port()) + "/jup.uic",
        "file:///tmp/jup.uic", "https://"};
    // The first pass leaves the option unset, so the check also meets a program that was never
    // configured. The later passes store their location.
    bool first = true;
    for (const auto& where : locations) {
        SCOPED_TRACE(where);
        jup_test::test_log().clear();
        if (!first) reg.options.set_string("update.uic_location", where);
        first = false;
        check();
        EXPECT_TRUE(logged("... canceled: no https update location"));
        // The default "absent" tells a missing option from a stored one: after the check the
        // option must exist and hold the same location.
        EXPECT_EQ(reg.options.get_string("update.uic_location", "absent"), where);
        // Nothing was asked of a server, so the day must not be used up.
        EXPECT_EQ(reg.options.get_string("update.last_checked_time", ""), "");
        // The scheduler's check stays silent; the user's own says why nothing was checked.
        EXPECT_TRUE(reg.dialogs.controller.error_reports.empty());
        check(true);
        // Fatal on a mismatch, because front() on an empty list is undefined.
        ASSERT_EQ(reg.dialogs.controller.error_reports.size(), 1u);
        EXPECT_EQ(reg.dialogs.controller.error_reports.front(),
                  std::string(reg.localize.load_string("IDS_UPDATE_NO_LOCATION")));
        // Emptied so that the next location's silent check starts from no reports.
        reg.dialogs.controller.error_reports.clear();
    }
    // The message has to name the option, so that the user knows what to set.
    EXPECT_NE(std::string(reg.localize.load_string("IDS_UPDATE_NO_LOCATION")).find("update.uic_location"),
              std::string::npos);
    // Two checks for each of the four locations, and not one of them reached the downloader.
    EXPECT_TRUE(reg.downloader.requested.empty());
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(update_check, newer_build_shows_the_dialog_once_a_day_until_ignored)
{
    // 120 is above the installed 118, so this build is offered.
    publish(index_text("120", "https://example.org/notes", "https://example.org/get"));
    reg.options.set_string("update.uic_location", location());
    // The dialog answers Ignore.
    reg.dialogs.controller.answer_dialog<wyn_check_update_arg>(
        0, [](wyn_check_update_arg& arg) { arg.finalize(wyn::command::update_action_ignore); });
    check();
    EXPECT_EQ(server->requests(), std::vector<std::string>{"GET /jup.uic?build_no=118"});
    EXPECT_TRUE(logged("New update is available. Installed version: 118. Update version: 120"));
    EXPECT_EQ(dialogs_shown(), 1);
    // The Ignore answer is stored as the build number, which later checks compare with the
    // published one.
    EXPECT_EQ(reg.options.get_value_int("update.ignored_build", 0), 120);
    EXPECT_EQ(reg.options.get_string("update.last_checked_time", ""),
              wyn::command::get_current_time_as_string());

    // The same day: nothing is asked.
    check();
    EXPECT_TRUE(logged("Skip update - check only once per day"));
    // Still the one request of the first check: the rule stops the second before it goes out.
    EXPECT_EQ(server->requests().size(), 1u);

    // Another day, the ignored build again: no dialog.
    new_day();
    check();
    EXPECT_TRUE(
        logged("Detect ignored update. Last user ignored version: 120. Update version: 120"));
    // The count stays at 1, because 120 equals the stored ignored build.
    EXPECT_EQ(dialogs_shown(), 1);

    // A newer one shows again.
    publish(index_text("121", "https://example.org/notes", "https://example.org/get"));
    // 121 is above both the installed 118 and the ignored 120, so ignoring one build does not
    // silence its successors.
    new_day();
    check();
    EXPECT_EQ(dialogs_shown(), 2);
}

TEST_F(update_check, invalid_indexes_and_unreachable_servers_show_nothing)
{
    struct index_case {
        const char* name;
        std::string text;
        const char* error;
    };
    // Apart from the unclosed XML, each case spoils one field of an otherwise good index offering
    // build 120. An index accepted by mistake would therefore open a dialog and break the count at
    // the end.
    const index_case cases[] = {
        {"no download address", index_text("120", "https://e.org/n", ""), "Error: invalid UIC"},
        {"no build", index_text("", "https://e.org/n", "https://e.org/d"), "Error: invalid UIC"},
        {"file download", index_text("120", "https://e.org/n", "file:///bin/sh"),
         "Error: invalid UIC"},
        {"script notes", index_text("120", "javascript:alert(1)", "https://e.org/d"),
         "Error: invalid UIC"},
        {"http notes", index_text("120", "http://e.org/n", "https://e.org/d"),
         "Error: invalid UIC"},
        {"not xml", "<uic><jup>", "Error: unable to parse UIC"},
    };
    reg.options.set_string("update.uic_location", location());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jup_test::test_log().clear();
        publish(c.text);
        // Needed in every pass: a bad answer still counts as the day's check, and the next one
        // would be skipped.
        new_day();
        check();
        EXPECT_TRUE(logged(c.error));
        EXPECT_TRUE(logged("... canceled: invalid UIC"));
    }

    // An answer, however bad, is the check of the day.
    EXPECT_EQ(reg.options.get_string("update.last_checked_time", ""),
              wyn::command::get_current_time_as_string());

    // Unreachable: no answer, so the day is not counted and the next check tries again.
    jup_test::test_log().clear();
    // Sets the old date that must survive the failed download below.
    new_day();
    reg.options.set_string("update.uic_location",
                           "https://127.0.0.1:" + std::to_string(jup_test::free_port()) + "/u");
    check();
    EXPECT_TRUE(logged("... canceled: unable to download UIC"));
    EXPECT_EQ(reg.options.get_string("update.last_checked_time", ""), "1/Jan/2000");

    // An index larger than the limit is refused whole.
    jup_test::test_log().clear();
    // No new_day() is needed here, because the failed check before left the old date in place.
    reg.options.set_string("update.uic_location", location());
    // A valid index followed by 5 MiB of spaces. The padding keeps it well-formed, so size alone
    // is the reason to refuse it.
    publish(index_text("120", "https://e.org/n", "https://e.org/d") +
            std::string(5 * 1024 * 1024, ' '));
    check();
    EXPECT_TRUE(logged("the answer is larger than"));
    EXPECT_TRUE(logged("... canceled: unable to download UIC"));
    EXPECT_EQ(dialogs_shown(), 0);
}

TEST_F(update_check, a_server_that_never_answers_is_logged_as_a_time_out)
{
    silent_listener silent;
    // 300 ms appears as "0.3 s" in the log line checked below, so the two must change together.
    loader.set_timeout(std::chrono::milliseconds(300));
    new_day();
    reg.options.set_string("update.uic_location",
                           "https://127.0.0.1:" + std::to_string(silent.port()) + "/u.uic");
    check();
    EXPECT_TRUE(logged("time-out: no answer within 0.3 s"));
    EXPECT_TRUE(logged("... canceled: unable to download UIC"));
    // A time-out must not pass for an empty index that was received.
    EXPECT_FALSE(logged("UIC has zero length"));
    EXPECT_EQ(reg.options.get_string("update.last_checked_time", ""), "1/Jan/2000");
}

// The application's quit gives up a check that waits for a server, long before its own
// time-out (a minute here). Runs the application loop once: its quit notice comes once.
TEST_F(update_check, quitting_gives_up_a_check_that_waits_for_a_server)
{
    silent_listener silent;
    new_day();
    reg.options.set_string("update.uic_location",
                           "https://127.0.0.1:" + std::to_string(silent.port()) + "/u.uic");
    // Started by hand and not through check(), which would block this thread until the command
    // ends and leave no moment to quit.
    auto command = std::make_shared<wyn::command::wyn_check_update_command>(nullptr);
    command->invoke();
    // Makes sure the download is under way. Without it the quit could come before there is a wait
    // to give up.
    silent.take_connection();
    // The timer fires only once exec() runs the loop. A quit called directly before exec() would
    // have no effect, and the loop would not end.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // 30 seconds is well below the one-minute time-out, so an end within it comes from the quit.
    EXPECT_TRUE(command->wait_stopped(std::chrono::seconds(30)));
    EXPECT_TRUE(logged("cancelled"));
    EXPECT_TRUE(logged("... canceled: unable to download UIC"));
}

TEST_F(update_check, older_or_unknown_installed_builds_are_never_offered_an_update)
{
    reg.options.set_string("update.uic_location", location());
    // The same build as the installed one: equal is not newer.
    publish(index_text("118", "https://e.org/n", "https://e.org/d"));
    check();
    EXPECT_TRUE(logged("No new update available. Installed version: 118. Update version: 118"));
    EXPECT_TRUE(logged("... canceled: not need to update"));

    publish(index_text("500", "https://e.org/n", "https://e.org/d"));
    // With no known version the request carries build_no=0. Build 500 would then look newer than
    // 0, yet no dialog may appear.
    reg.system.version_known = false;
    // The check of build 118 was answered and used up the day.
    new_day();
    check();
    // back(), because the request of the first check is in the list as well.
    EXPECT_EQ(server->requests().back(), "GET /jup.uic?build_no=0");
    EXPECT_EQ(dialogs_shown(), 0);
}

TEST(update_arg, finalize_stores_only_an_ignored_build_and_logs_each_answer)
{
    jup_test::test_registry reg;
    // action is a plain int so that 7, which is no named action, can be tried too. stored is the
    // ignored build expected after the case.
    struct answer_case {
        int action;
        const char* line;
        int stored;
    };
    // Ignore comes last because the cases share one registry: once 130 is stored, the cases that
    // expect 0 would fail.
    const answer_case cases[] = {
        {wyn::command::update_action_cancel, "Update canceled by user", 0},
        {wyn::command::update_action_download, "Start download update", 0},
        {7, "Wrong update user action", 0},
        {wyn::command::update_action_ignore, "User ignore update", 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        jup_test::test_log().clear();
        wyn_check_update_arg arg(130, "https://e.org/n", "https://e.org/d");
        arg.finalize(static_cast<wyn::command::update_action>(c.action));
        // Set for the unknown action too, so any answer settles the argument.
        EXPECT_TRUE(arg.finalized);
        // Compares the whole log, so each answer writes exactly one line.
        EXPECT_EQ(jup_test::test_log().messages(), std::vector<std::string>{c.line});
        EXPECT_EQ(reg.options.get_value_int("update.ignored_build", 0), c.stored);
    }
}

// ------------------------------------------------------------------------------------------
// Update dialog

class update_dialog : public web_fixture {
protected:
    // Runs the dialog; once it is up and `ready` holds, `act` ends it.
    int run(const std::shared_ptr<wyn_check_update_arg>& arg, std::function<bool()> ready,
            std::function<void()> act)
    {
        // Set up before runModal, which blocks until the dialog closes. The poll works from inside
        // the dialog's own event loop.
        const QPointer<QTimer> poll = jup_test::when_modal_ready<JUPCheckUpdateDialog>(
            [ready](auto&) { return ready(); }, [act](auto&) { act(); });
        const int result = dialog.runModal(nullptr, arg);
        // The QPointer is null if the timer is already gone, and deleting null does nothing. A
        // timer still alive must not reach into a later run.
        delete poll.data();
        return result;
    }
    std::shared_ptr<wyn_check_update_arg> arg(const std::string& notes)
    {
        return std::make_shared<wyn_check_update_arg>(120, notes, "https://example.org/get");
    }
    // Serves as the ready condition: the buttons are pressed only once the notes have replaced the
    // waiting state.
    bool page_shown() const { return dialog.notesView()->isVisible(); }

    jup_test::test_registry reg;
    jup_test::url_recorder urls;
    // Declared last, so it is built after the registry and the URL handler and destroyed before
    // them.
    JUPCheckUpdateDialog dialog;
};

TEST_F(update_dialog, download_opens_the_page_in_the_browser_and_ignores_nothing)
{
    jup_test::write_file(*site_dir / "notes.html", "<p>Faster copying.</p>");
    const auto offered = arg(server->url("/notes.html"));
    const int result = run(
        offered, [&] { return page_shown(); }, [&] { dialog.downloadButton()->click(); });
    // The two buttons end the dialog with 0, closing the window ends it with 1.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(urls.opened, std::vector<std::string>{"https://example.org/get"});
    EXPECT_TRUE(offered->finalized);
    EXPECT_TRUE(jup_test::test_log().contains("Start download update"));
    EXPECT_EQ(reg.options.get_value_int("update.ignored_build", 0), 0);
    // The dialog is a fixture member, so its notes can still be read after the modal run.
    EXPECT_NE(dialog.notesView()->toPlainText().indexOf("Faster copying."), -1);
}

TEST_F(update_dialog, ignore_stores_the_build_and_closing_stores_nothing)
{
    jup_test::write_file(*site_dir / "notes.html", "<p>Notes</p>");
    const auto ignored = arg(server->url("/notes.html"));
    EXPECT_EQ(run(
                  ignored, [&] { return page_shown(); }, [&] { dialog.ignoreButton()->click(); }),
              0);
    EXPECT_EQ(reg.options.get_value_int("update.ignored_build", 0), 120);

    // Clears the 120 stored by the first half, so the final 0 shows that closing wrote nothing.
    reg.options.set_value_int("update.ignored_build", 0);
    jup_test::test_log().clear();
    const auto closed = arg(server->url("/notes.html"));
    EXPECT_EQ(run(
                  closed, [&] { return page_shown(); }, [&] { dialog.close(); }),
              1);
    EXPECT_TRUE(closed->finalized);
    EXPECT_TRUE(jup_test::test_log().contains("Update canceled by user"));
    EXPECT_EQ(reg.options.get_value_int("update.ignored_build", 0), 0);
    EXPECT_TRUE(urls.opened.empty());
    // No poll is set up here to close the window, so a null argument must return 1 at once or the
    // test would hang.
    EXPECT_EQ(dialog.runModal(nullptr, nullptr), 1);
}

TEST_F(update_dialog, failing_notes_show_the_error_in_the_small_window)
{
    // Nothing listens on a free port, so the notes cannot be loaded while the offer itself is
    // valid.
    const auto offered =
        arg("https://127.0.0.1:" + std::to_string(jup_test::free_port()) + "/notes.html");
    // Copied while the dialog is up, because closing it may change what it shows.
    QSize size_then;
    QString message_then;
    QString details_then;
    run(
        offered, [&] { return dialog.detailsLabel()->isVisible(); },
        [&] {
            size_then = dialog.size();
            message_then = dialog.messageLabel()->text();
            details_then = dialog.detailsLabel()->text();
            // Needed to end runModal, which otherwise keeps running with the error on view.
            dialog.close();
        });
    EXPECT_EQ(message_then.toStdString(),
              reg.localize.load_string("IDS_UPDATE_DOWNLOAD_HISTORY_ERROR"));
    EXPECT_FALSE(details_then.isEmpty());
    EXPECT_EQ(size_then, dialog.smallSize());
}

TEST_F(update_dialog, notes_run_no_script_and_load_nothing_else)
{
    const std::string image = server->url("/img.png");
    const std::string script = server->url("/s.js");
    jup_test::write_file(*site_dir / "img.png", "png");
    jup_test::write_file(*site_dir / "s.js", "document.title = 'ran';");
    // The page tries a script file, an inline script, a stylesheet and an image. Either script
    // would change the title from "notes" to "ran", and each outside file would show up as a
    // further request.
    jup_test::write_file(*site_dir / "notes.html",
                         "<html><head><title>notes</title><script src=\"" + script +
                             "\"></script><link rel=stylesheet href=\"" + server->url("/c.css") +
                             "\"></head><body><script>document.title = 'ran';</script>"
                             "<img src=\"" +
                             image + "\"><p>What is new</p></body></html>");
    // The dialog stays open 300 ms after the page is shown, so that late loads have time to reach
    // the server.
    run(
        arg(server->url("/notes.html")), [&] { return page_shown(); },
        [&] { QTimer::singleShot(300, &dialog, [&] { dialog.close(); }); });
    // The page itself is the one request allowed.
    EXPECT_EQ(server->requests(), std::vector<std::string>{"GET /notes.html"});
    EXPECT_NE(dialog.notesView()->toPlainText().indexOf("What is new"), -1);
    EXPECT_NE(dialog.notesView()->documentTitle(), "ran");
}

}  // namespace

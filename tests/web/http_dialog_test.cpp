// The web-page dialog on a real display (the web engine is unreliable offscreen), over pages
// of a local server: redirects to the awaited address close it, failures are reported, and a
// hidden address never reaches the log.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "desktop/dialog_driver.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_servers.h"
#include "support/test_support.h"
#include "ui/dialogs/jup_http_dialog.h"
#include "ui/jup_dialog_runners.h"

namespace {

// The engine shares drawing contexts with the windows; asked before the application exists.
const bool g_shared_contexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();
// Initialisers in one source file run from top to bottom, so the attribute is set before this
// line; the two must keep their order.
const auto* const g_app = jup_test::add_qt_application();

// Serves as the redirect test of each run. It looks for the path part anywhere in the address, so
// "/accepted/client?code=7" passes while "/client.html" and "/server" do not.
bool awaited(const std::string& address)
{
    return address.find("/accepted/") != std::string::npos;
}

class http_dialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is shared between tests; clearing it lets a test judge only the lines of its own
        // run.
        jup_test::test_log().clear();
        // The script waits 50 ms, so the page is shown before it moves on, unlike the server's
        // redirect, which comes in place of a page.
        jup_test::write_file(site / "client.html",
                             "<html><body>moving on<script>"
                             "setTimeout(function() { window.location.href = "
                             "'/accepted/client?code=7'; }, 50);</script></body></html>");
        jup_test::write_file(site / "plain.html",
                             "<html><body style='margin:0'><div style='width:500px;"
                             "height:300px'>stays</div></body></html>");
        server = std::make_unique<jup_test::web_server>(
            site.path(), nullptr,
            std::vector<std::string>{"--redirect", "/server=/accepted/server"});
        ASSERT_TRUE(server->listening());
    }

    // Runs the dialog; once `ready` holds, `act` runs (closing it, say). Without them the
    // dialog must end by itself.
    int run(
        wyn::command::wyn_run_http_arg& arg, std::function<bool()> ready = [] { return false; },
        std::function<void()> act = {})
    {
        // Set up before the dialog runs, as that call blocks until the dialog ends. With the
        // default `ready` the empty `act` is never called.
        const QPointer<QTimer> poll = jup_test::when_modal_ready<JUPHttpDialog>(
            [ready](auto&) { return ready(); }, [act](auto&) { act(); }, nullptr, 60000);
        const int result = run_http_dialog_window(dialog, nullptr, arg);
        // The pointer is null if the timer is already gone, and deleting null does nothing. A
        // timer left over would otherwise act on the next run's dialog.
        delete poll.data();
        return result;
    }

    wyn::command::wyn_run_http_arg arg_for(const std::string& url)
    {
        wyn::command::wyn_run_http_arg arg;
        arg.url = url;
        arg.title = "Sign in";
        arg.caption = "Loading...";
        arg.error_caption = "The page could not be loaded.";
        arg.redirect_test = awaited;
        return arg;
    }

    // Members are destroyed in reverse order: the dialog goes first, then the registry, then the
    // server, and the directory it serves last.
    jup_test::temp_dir site;
    std::unique_ptr<jup_test::web_server> server;
    jup_test::test_registry reg;
    JUPHttpDialog dialog;
};

TEST_F(http_dialog, redirects_to_the_awaited_address_close_it)
{
    struct redirect_case {
        const char* name;
        std::string page;
        std::string target;
    };
    // One redirect is made by a script in the page, the other by the server's answer; both must
    // end the dialog without help.
    const redirect_case cases[] = {
        {"client", "/client.html", "/accepted/client?code=7"},
        {"server", "/server", "/accepted/server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto arg = arg_for(server->url(c.page));
        EXPECT_EQ(run(arg), 0);
        EXPECT_EQ(arg.redirect_url, server->url(c.target));
        EXPECT_FALSE(arg.has_error);
        EXPECT_TRUE(arg.error_description.empty());
    }
    // The client redirect's target was never loaded.
    for (const auto& request : server->requests())
        EXPECT_EQ(request.find("/accepted/client"), std::string::npos) << request;
}

TEST_F(http_dialog, a_page_that_stays_is_shown_until_closed)
{
    auto arg = arg_for(server->url("/plain.html"));
    // The message label covers the loading phase, so a visible dialog without it means that the
    // page is shown.
    EXPECT_EQ(run(
                  arg, [&] { return dialog.isVisible() && !dialog.messageLabel()->isVisible(); },
                  [&] { dialog.close(); }),
              0);
    EXPECT_TRUE(arg.redirect_url.empty());
    EXPECT_FALSE(arg.has_error);
}

TEST_F(http_dialog, an_unreachable_address_reports_the_failure)
{
    // Nothing listens on a free port, so the connection fails without leaving this machine.
    auto arg = arg_for("http://127.0.0.1:" + std::to_string(jup_test::free_port()) + "/");
    QString message;
    EXPECT_EQ(run(
                  arg, [&] { return dialog.detailsLabel()->isVisible(); },
                  [&] {
                      // Copied while the dialog is still open, before closing can change the
                      // label.
                      message = dialog.messageLabel()->text();
                      dialog.close();
                  }),
              0);
    EXPECT_EQ(message.toStdString(), "The page could not be loaded.");
    // The run still returns 0: a failed page is reported through the argument's fields, not the
    // result.
    EXPECT_TRUE(arg.has_error);
    EXPECT_FALSE(arg.error_description.empty());
    EXPECT_TRUE(arg.redirect_url.empty());
}

TEST_F(http_dialog, a_hidden_address_never_reaches_the_log)
{
    auto arg = arg_for(server->url("/client.html"));
    arg.hide_url = true;
    run(arg);
    // Hiding concerns the log only; the caller still gets the full address.
    EXPECT_EQ(arg.redirect_url, server->url("/accepted/client?code=7"));
    // Host and port are part of both the page's address and the redirect's target, so one search
    // covers the two.
    const std::string host = "127.0.0.1:" + std::to_string(server->port());
    bool logged_init = false;
    for (const auto& line : jup_test::test_log().messages()) {
        EXPECT_EQ(line.find(host), std::string::npos) << line;
        logged_init = logged_init || line == "http_dlg init: \"***\"";
    }
    // Proves that the dialog did log, with the address masked; on an empty log the loop above
    // would pass without checking anything.
    EXPECT_TRUE(logged_init);
}

}  // namespace

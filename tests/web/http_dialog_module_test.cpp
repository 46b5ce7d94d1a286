// The web-page dialog as the program gets it: its bundle, loaded on first use, shows a page
// and reports the awaited address; the program itself does not link the browser engine.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_servers.h"
#include "support/test_support.h"
#include "wyn_faces.h"

namespace {

const bool g_shared_contexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();
const auto* const g_app = jup_test::add_qt_application();

std::string bin_dir()
{
    const char* dir = std::getenv("JUP_BIN_DIR");
    return dir ? dir : ".";
}

TEST(http_dialog_module, the_bundle_shows_the_page_and_reports_the_redirect)
{
    jup_test::test_registry reg;
    jup_test::temp_dir site;
    jup_test::web_server server(site.path(), nullptr,
                                std::vector<std::string>{"--redirect", "/server=/accepted/server"});
    ASSERT_TRUE(server.listening());

    void* handle = dlopen((bin_dir() + "/jup_web.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using run_proc = int (*)(QWidget**, QWidget*, wyn::command::wyn_run_http_arg*);
    const auto run = reinterpret_cast<run_proc>(dlsym(handle, "jup_run_http_dialog"));
    ASSERT_NE(run, nullptr);

    QWidget owner;
    QWidget* dialog = nullptr;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        wyn::command::wyn_run_http_arg arg;
        arg.url = server.url("/server");
        arg.title = "Sign in";
        arg.caption = "Loading...";
        arg.error_caption = "The page could not be loaded.";
        arg.redirect_test = [](const std::string& address) {
            return address.find("/accepted/") != std::string::npos;
        };
        QWidget* before = dialog;
        EXPECT_EQ(run(&dialog, &owner, &arg), 0);
        EXPECT_EQ(arg.redirect_url, server.url("/accepted/server"));
        EXPECT_FALSE(arg.has_error);
        ASSERT_NE(dialog, nullptr);
        // One dialog, made on the first call and kept by its owner.
        if (before) EXPECT_EQ(dialog, before);
        EXPECT_EQ(dialog->parent(), &owner);
    }
}

// The program starts without the engine: it comes with the bundle only.
TEST(http_dialog_module, the_program_does_not_link_the_engine)
{
    FILE* ldd = popen(("ldd '" + bin_dir() + "/jup'").c_str(), "r");
    ASSERT_NE(ldd, nullptr);
    std::string libraries;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, ldd)) > 0;) libraries.append(buffer, n);
    EXPECT_EQ(pclose(ldd), 0);
    EXPECT_NE(libraries.find("libQt6Widgets"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("WebEngine"), std::string::npos) << libraries;
}

}  // namespace

// The program's viewer service loads jup_viewer.so from the program's folder on the first
// view request, and the plug-in answers through the host's log and dialogs.
#include <QApplication>
#include <QWidget>
#include <cstdlib>

#include "core/desktop/wyn_macos_system.h"
#include "core/services/wyn_viewer_stub.h"
#include "support/qt_test_app.h"
#include "support/viewer_fixture.h"

namespace {

// Runs the viewer through the stub that loads the plug-in from a given folder. Idle calls must
// leave it unloaded until view_file() asks for it. Its log lines, its window and its error report
// then show that it works with the host's services.
const auto* const qt_app = jup_test::add_qt_application();

bool window_titled(const QString& title)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == title) return true;
    return false;
}

class viewer_plugin : public jup_test::viewer_test {};

TEST_F(viewer_plugin, loaded_on_the_first_view_request)
{
    const char* bin = std::getenv("JUP_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    sh("printf 'hello\\n' > a.txt");
    wyn::macos::wyn_macos_system system;
    system.set_plugin_dir(bin);
    wyn::wyn_viewer_stub stub(system);
    // Nothing has been requested yet, so a log line now would mean that the plug-in was loaded too
    // early.
    stub.process_idle();
    EXPECT_TRUE(jup_test::test_log().messages().empty());

    stub.view_file(path("a.txt"));
    stub.view_file(path("missing"));
    stub.process_idle();
    const auto lines = jup_test::test_log().messages();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Viewer plugin loaded");
    EXPECT_TRUE(window_titled("a.txt"));
    EXPECT_TRUE(jup_test::test_log().contains("wyn::exception: error happens during open_file"));
    // Two requests, one report: only the missing file fails.
    EXPECT_EQ(reg.dialogs.reported.size(), 1u);
}

}  // namespace

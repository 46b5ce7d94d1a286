// The preview bundle as the program loads it: the window's items, toggling, keys and what it
// shows of pictures, text and everything else.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTextEdit>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "core/services/wyn_viewer_stub.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "wyn_log.h"

namespace {

// Evaluated for its side effect during static initialisation, so the Qt application is registered
// before the tests start.
const auto* const qt_app = jup_test::add_qt_application();
namespace fs = std::filesystem;
using jup_test::test_log;

// The plug-in is loaded once for the suite and its window outlives the single tests, so items,
// index and log lines carry over from one test to the next.
class preview_window : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string bin = std::getenv("JUP_BIN_DIR") ? std::getenv("JUP_BIN_DIR") : "";
        // The handle is not closed: plugin() keeps an object whose code lives in this library.
        // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a test.
        void* handle = ::dlopen((bin + "/jup_preview.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        auto entry = reinterpret_cast<wyn::wyn_create_preview_plugin_proc>(
            ::dlsym(handle, "create_preview_plugin"));
        ASSERT_NE(entry, nullptr);
        // Called only for its side effect, before the log instance is handed to the plug-in on the
        // next line.
        test_log();
        wyn::wyn_bundle_plugin_arg arg{nullptr, wyn::wyn_log::instance_ptr()};
        ASSERT_EQ(entry(&arg, plugin()), 0);
        ASSERT_TRUE(plugin());
    }
    // Returns a reference, so the entry function can fill the pointer in place and the tests later
    // use the same object.
    static std::shared_ptr<wyn::wyn_preview_plugin>& plugin()
    {
        static std::shared_ptr<wyn::wyn_preview_plugin> made;
        return made;
    }

    void TearDown() override
    {
        // A request made while the window is visible hides it. A window left open would therefore
        // turn the first preview of the next test into a close.
        if (auto* w = window(); w && w->isVisible()) w->hide();
    }

    static QWidget* window()
    {
        for (auto* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "JUPQuickLook") return widget;
        return nullptr;
    }

    // Asks for a preview as the viewer service does.
    QWidget* preview(const std::list<std::string>& selection, const std::string& active)
    {
        // The plug-in takes the active item first and the selection second, the reverse of this
        // helper's order.
        EXPECT_TRUE(plugin()->preview_file(active, selection, wyn::wyn_preview_file_params{}));
        return window();
    }

    // What the window shows once the content is read: "image", "text", "card" or "empty".
    static std::string shown(QWidget* w)
    {
        // qWait() runs the event loop, which lets the loading finish. The wait ends after 2000
        // rounds of 10 ms, about 20 seconds, and then whatever the window reports is returned.
        for (int i = 0; i < 2000 && w->property("loading").toBool(); ++i) QTest::qWait(10);
        return w->property("shown").toString().toStdString();
    }

    static void key(QWidget* w, int code)
    {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        // sendEvent() delivers the key before it returns, so the properties can be checked right
        // after the call.
        QApplication::sendEvent(w, &press);
    }

    jup_test::temp_dir dir;
};

TEST_F(preview_window, ItemsAndTheItemShownFirst)
{
    struct items_case {
        std::list<std::string> selection;
        std::string active;
        int first;
    };
    // An empty selection gives no items and index 0. Duplicates are kept, so the second case has
    // four items, and "/b" is found at its first position, 1 rather than 3. An active path outside
    // the selection falls back to 0.
    const items_case cases[] = {
        {{}, "/x", 0},
        {{"/a", "/b", "/a", "/b"}, "/b", 1},
        {{"/a", "/b"}, "/elsewhere", 0},
    };
    for (const auto& c : cases) {
        QWidget* w = preview(c.selection, c.active);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->property("indexToActivate").toInt(), c.first);
        EXPECT_EQ(w->property("currentIndex").toInt(), c.first);
        EXPECT_EQ(w->property("items").toStringList().size(), int(c.selection.size()));
        // Hidden again so that the next case opens the window instead of toggling it shut.
        w->hide();
    }
    EXPECT_EQ(shown(window()), "card");
    EXPECT_TRUE(test_log().contains("preview panel: preview called"));
    EXPECT_TRUE(test_log().contains("preview panel: preview started"));
    // This line was logged while the suite was set up, so the log must not be cleared between the
    // tests.
    EXPECT_TRUE(test_log().contains("Preview plugin loaded"));
}

TEST_F(preview_window, TwoRequestsShowThenHideAndStillReplaceTheItems)
{
    QWidget* w = preview({"/one"}, "/one");
    EXPECT_TRUE(w->isVisible());
    preview({"/two", "/three"}, "/three");
    EXPECT_FALSE(w->isVisible());
    // The second request hid the window but still took over its selection, with "/three" at index
    // 1.
    EXPECT_EQ(w->property("items").toStringList(), (QStringList{"/two", "/three"}));
    EXPECT_EQ(w->property("indexToActivate").toInt(), 1);
    EXPECT_TRUE(test_log().contains("preview panel: begin preview"));
    EXPECT_TRUE(test_log().contains("preview panel: end preview"));
}

TEST_F(preview_window, ArrowsMoveBetweenItemsAndEscapeCloses)
{
    QWidget* w = preview({"/a", "/b", "/c"}, "/a");
    // Left at the first item stays at 0. Right and Down then lead to 2, another Right stays there,
    // and Up goes back to 1: the ends do not wrap around.
    key(w, Qt::Key_Left);
    EXPECT_EQ(w->property("currentIndex").toInt(), 0);
    key(w, Qt::Key_Right);
    key(w, Qt::Key_Down);
    EXPECT_EQ(w->property("currentIndex").toInt(), 2);
    key(w, Qt::Key_Right);
    EXPECT_EQ(w->property("currentIndex").toInt(), 2);
    key(w, Qt::Key_Up);
    EXPECT_EQ(w->property("currentIndex").toInt(), 1);
    EXPECT_TRUE(test_log().contains("preview panel: item requested, idx = 1"));
    key(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    // Escape left the window hidden, so this request shows it again and Space has something to
    // close.
    preview({"/a"}, "/a");
    key(w, Qt::Key_Space);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(preview_window, PicturesTextAndTheCard)
{
    // A small picture, and one of 30000 x 30000 pixels that the allocation limit refuses.
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(QString::fromStdString(dir / "small.png")));
    // The picture has one bit per pixel, so a row is 1 + 30000 / 8 = 3751 bytes. The rows are
    // zeros and compressed one by one, which keeps both the script's memory use and the file
    // small.
    const std::string script = R"(
import struct, sys, zlib
w = h = 30000
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
row = b'\0' * (1 + w // 8)
z = zlib.compressobj(9)
body = b''.join(z.compress(row) for _ in range(h)) + z.flush()
with open(sys.argv[1], 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 1, 0, 0, 0, 0))
            + chunk(b'IDAT', body) + chunk(b'IEND', b''))
)";
    jup_test::write_file(dir / "make_png.py", script);
    // The / operator binds tighter than +, so each path is complete before it is joined. The
    // single quotes keep it one word for the shell.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + dir / "make_png.py" + "' '" + dir / "huge.png" + "'").c_str()), 0);
    // Latin-1 text, a script that must not run, an archive member, a folder.
    ASSERT_EQ(std::system(("printf 'caf\\351 cr\\350me\\n' > '" + dir / "latin1.txt" + "'").c_str()), 0);
    // Russian in Windows-1251: "Съешь же ещё этих мягких булок".
    ASSERT_EQ(std::system(("printf '\\321\\372\\345\\370\\374 \\346\\345 \\345\\371\\270 "
                           "\\375\\362\\350\\365 \\354\\377\\343\\352\\350\\365 "
                           "\\341\\363\\353\\356\\352\\n' > '" + dir / "cp1251.txt" + "'").c_str()),
              0);
    // If the preview ever executed this script, the file "ran" would appear, and the last check
    // looks for it.
    jup_test::write_file(dir / "run.sh", "#!/bin/sh\ntouch '" + dir / "ran" + "'\n");
    ::chmod((dir / "run.sh").c_str(), 0755);
    fs::create_directories(dir / "folder");

    struct content_case {
        std::string path;
        const char* shown;
    };
    // No pack.zip is created in the directory, so that path has no readable file behind it and
    // must end as a card.
    const content_case cases[] = {
        {dir / "small.png", "image"},
        {dir / "huge.png", "card"},
        {dir / "latin1.txt", "text"},
        {dir / "cp1251.txt", "text"},
        {dir / "run.sh", "text"},
        {dir / "pack.zip/inner.txt", "card"},
        {dir / "folder", "card"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QWidget* w = preview({c.path}, c.path);
        // shown() waits for the loading to end, so it has to come before the checks that read the
        // child widgets.
        EXPECT_EQ(shown(w), c.shown);
        if (c.path == dir / "latin1.txt") {
            auto* text = w->findChild<QTextEdit*>("text");
            ASSERT_NE(text, nullptr);
            // The byte 351 (octal) followed by a space is not valid UTF-8, so the text comes out
            // right only if another encoding is chosen.
            EXPECT_EQ(text->toPlainText(), QString::fromUtf8("café crème\n"));
        }
        if (c.path == dir / "cp1251.txt") {
            // Read as Latin-1, the first two bytes would give "Ñú" instead of "Съ", so this case
            // tells the two encodings apart.
            EXPECT_EQ(w->findChild<QTextEdit*>("text")->toPlainText(),
                      QString::fromUtf8("Съешь же ещё этих мягких булок\n"));
        }
        if (c.path == dir / "run.sh") {
            EXPECT_TRUE(w->findChild<QTextEdit*>("text")->toPlainText().startsWith("#!/bin/sh"));
        }
        if (std::string(c.shown) == "card")
            EXPECT_FALSE(w->findChild<QLabel*>("card")->text().isEmpty());
        w->hide();
    }
    // Gives a script started in the background time to leave its file before the check.
    QTest::qWait(100);
    EXPECT_FALSE(fs::exists(dir / "ran")) << "the previewed script ran";
}

}  // namespace

// The command-line field under the panels: its keys through the command line's model, the
// history and its menu, the prompt, running a line, and files dropped onto it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/cmdline/wyn_cmd_line.h"
#include "core/panel/wyn_context.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/jup_cmd_line.h"
#include "ui/jup_file_urls.h"

namespace {

// Nothing reads this variable; it exists so that its initialiser runs the call before the tests
// create any widget.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using strings = std::list<std::string>;

using jup_test::cursor_view;

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A real panel on a temporary folder, with the field connected to the command line's model. The
// file system is the real one, so the panel lists actual files, while processes go to the fake
// system, which records them instead of starting them. Members are destroyed in reverse order, so
// the field and the panel go before the view and the registry they work with.
class cmd_line_field_test : public ::testing::Test {
protected:
    cmd_line_field_test()
    {
        jup_test::test_log();
        // One ordinary name, and one with a semicolon, blanks and a tilde, which a shell would
        // split and run unless it is quoted.
        for (const char* name : {"report.txt", "x; rm -rf ~"})
            jup_test::write_file(dir / name, name);
        reg.processor.init();
        panel = std::make_unique<wyn::wyn_context>(wyn::location_left, true, 4);
        panel->init(&view, nullptr);
        panel->set_current_path(dir.path(), 0);
        field.resize(600, 24);
        field.registerCmdLine();
        field.show();
        field.activateWindow();
        // Qt gives a widget the keyboard focus only in an active window, so the focus checks
        // depend on this wait. It is an EXPECT because the ASSERT macros return from the function
        // and can't be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&field));
    }

    // Moves the cursor by setting the row in the fake view, comparing full paths. A name that is
    // not listed leaves the cursor where it was.
    void put_cursor_on(const std::string& name)
    {
        for (int row = 0; row < panel->get_file_count(true); ++row)
            if (panel->get_file(row)->path == dir / name)
                view.current = row;
    }

    strings history() const
    {
        strings out;
        cmd_line.get_history(out);
        return out;
    }

    // Drags `data` onto the field and drops it there, as the window system would.
    bool drop(const QMimeData& data)
    {
        const QPointF at(field.width() / 2.0, field.height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        // The drop is sent only if the field accepted the drag, as Qt does. False therefore means
        // a refusal at either stage.
        QApplication::sendEvent(&field, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(&field, &dropped);
        return dropped.isAccepted();
    }

    jup_test::temp_dir dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    // The processor hands out an interface; the cast to a reference throws if the object is of
    // another type, so a wrong setup fails at once rather than on a null pointer later.
    wyn::wyn_cmd_line& cmd_line = dynamic_cast<wyn::wyn_cmd_line&>(*reg.processor.get_cmd_line());
    cursor_view view;
    std::unique_ptr<wyn::wyn_context> panel;
    JUPCmdLine field;
};

TEST_F(cmd_line_field_test, editing_keys_reach_the_model)
{
    put_cursor_on("x; rm -rf ~");
    struct key_case {
        const char* name;
        QString before;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString after;
        bool panel_focused;
    };
    // With Shift the whole path is inserted, not just the name, and the quotes enclose the path as
    // a whole.
    const QString full = q("'" + (dir / "x; rm -rf ~") + "'");
    const key_case cases[] = {
        {"escape", "make all", Qt::Key_Escape, Qt::NoModifier, "", true},
        {"up", "make all", Qt::Key_Up, Qt::NoModifier, "", true},
        // Control is the Meta key here; the cursor file's name comes in as one shell word.
        {"control_return", "ls", Qt::Key_Return, Qt::MetaModifier, "ls 'x; rm -rf ~'", false},
        {"control_shift_return", "ls", Qt::Key_Return, Qt::MetaModifier | Qt::ShiftModifier,
         "ls " + full, false},
        {"letter", "ls", Qt::Key_A, Qt::NoModifier, "lsa", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field.setText(c.before);
        field.setFocus();
        // `focused` counts how often the panel was given the focus, so the state before the key is
        // kept and only an increase is tested.
        const int focused = view.focused;
        QTest::keyClick(&field, c.key, c.modifiers);
        EXPECT_EQ(field.text(), c.after);
        EXPECT_EQ(view.focused > focused, c.panel_focused);
        // None of these keys may start a process, including Return with a modifier, which inserts
        // a name instead of running the line.
        EXPECT_TRUE(reg.system.processes.empty());
    }
}

TEST_F(cmd_line_field_test, letters_typed_in_the_panel_start_the_line)
{
    field.clearFocus();
    ASSERT_FALSE(field.isFocused());
    // The key arrives as the capital 'M' and is entered as "m". The field takes the focus itself,
    // so the keys that follow go straight to it.
    EXPECT_TRUE(cmd_line.process_key('M', true));
    EXPECT_TRUE(field.isFocused());
    EXPECT_EQ(field.text(), "m");
    // This also shows that taking the focus leaves the "m" unselected with the caret behind it; if
    // it were selected, "ake" would replace it.
    QTest::keyClicks(&field, "ake");
    EXPECT_EQ(field.text(), "make");

    // Into a line that holds a word: a blank, the letter, the caret after it.
    field.setText("ls");
    // The caret is put at the start to show that the letter goes to the end of the line wherever
    // the caret was. Position 4 is the length of "ls x".
    field.setCursorPosition(0);
    EXPECT_TRUE(cmd_line.process_key('x', true));
    EXPECT_EQ(field.text(), "ls x");
    EXPECT_EQ(field.cursorPosition(), 4);
}

TEST_F(cmd_line_field_test, control_e_walks_the_history_and_typing_replaces_the_entry)
{
    cmd_line.set_history({"one", "two", "three"});
    QStringList shown;
    // Four steps over three entries: the fourth wraps round to "one".
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&field, Qt::Key_E, Qt::MetaModifier);
        shown << field.text();
        // Each entry is shown fully selected, which is why the "z" typed afterwards replaces "one"
        // instead of being added to it.
        EXPECT_EQ(field.selectedText(), field.text());
    }
    EXPECT_EQ(shown, (QStringList{"one", "two", "three", "one"}));
    QTest::keyClick(&field, Qt::Key_Z);
    EXPECT_EQ(field.text(), "z");
}

TEST_F(cmd_line_field_test, history_menu_offers_the_switch_the_entries_and_clearing)
{
    // Turns the menu into a list of titles with "-" for a separator, so order and grouping are
    // compared in one go. The positions in that list are the indexes used with `actions()` below.
    const auto titles = [](QMenu* menu) {
        QStringList out;
        for (QAction* item : menu->actions())
            out << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return out;
    };

    // Empty history: the two run items only, the current choice checked.
    QTest::keyClick(&field, Qt::Key_Down);
    QMenu* menu = field.historyMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(titles(menu), (QStringList{"Run in Terminal", "Run as Application"}));
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    // Choosing an item changes the model and the stored option together, so the choice is not just
    // a check mark in the menu.
    menu->actions()[0]->trigger();
    EXPECT_TRUE(cmd_line.is_run_in_terminal());
    EXPECT_TRUE(reg.options.get_value_bool("cmd_line.run_in_terminal", false));
    menu->close();

    // Qt reads a single "&" in an item's text as a shortcut mark, so the title needs it doubled.
    // The entry put into the field must be the original "R&D build", not the title.
    cmd_line.set_history({"make", "R&D build"});
    field.setText("typed");
    field.historyButton()->click();
    menu = field.historyMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(menu), (QStringList{"Run in Terminal", "Run as Application", "-", "make",
                                         "R&&D build", "-", "Clear History"}));
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    // Positions count the separators: 0 and 1 are the run items, 2 a separator, 3 and 4 the
    // entries, 5 a separator and 6 the clearing item.
    menu->actions()[4]->trigger();
    EXPECT_EQ(field.text(), "R&D build");
    menu->actions()[1]->trigger();
    EXPECT_FALSE(cmd_line.is_run_in_terminal());
    menu->actions()[6]->trigger();
    EXPECT_TRUE(history().empty());
    // Clearing has to reach the stored option as well as the model's own list.
    strings stored;
    reg.options.get_values("cmd_line.history", stored);
    EXPECT_TRUE(stored.empty());
}

TEST_F(cmd_line_field_test, prompt_follows_the_panels_folder_in_plain_grey_text)
{
    EXPECT_EQ(field.pathStringValue(), q(dir.path() + ">"));

    // The prompt follows the notification: the panel itself is not moved to /tmp here. The same
    // object is sent again below with another path.
    auto notice = std::make_shared<wyn::notify::wyn_notify_info>();
    notice->kind = wyn::notify::notify_current_dir_changed;
    notice->paths = {"/tmp"};
    reg.registry.notify_changed(notice);
    EXPECT_EQ(field.pathStringValue(), "/tmp>");
    EXPECT_EQ(field.promptLabel()->text(), "/tmp>");
    // A folder name can hold markup. Without the plain format a label guesses the format from its
    // text and could render "<b>end</b>" in bold instead of showing the tags.
    EXPECT_EQ(field.promptLabel()->textFormat(), Qt::PlainText);
    const QLabel* prompt = field.promptLabel();
    EXPECT_EQ(prompt->palette().color(prompt->foregroundRole()), QColor(Qt::gray));
    EXPECT_LT(field.promptLabel()->geometry().right(), field.width() / 2);

    // A long folder is shortened in the middle and keeps at most half the field.
    const std::string deep = "/home/user/" + std::string(200, 'd') + "/<b>end</b>";
    notice->paths = {deep};
    reg.registry.notify_changed(notice);
    const QString shown = field.promptLabel()->text();
    EXPECT_TRUE(shown.startsWith("/home/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("</b>>")) << shown.toStdString();
    // U+2026 is the ellipsis that stands for the part cut out; both ends of the path stay
    // readable, including the closing ">".
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // The width is measured from the text itself, so a label that merely clips a long text would
    // not pass. For a field 600 wide the limit is 305.
    EXPECT_LE(field.promptLabel()->geometry().left() +
                  QFontMetrics(field.font()).horizontalAdvance(shown),
              field.width() / 2 + 5);
}

TEST_F(cmd_line_field_test, return_runs_the_line_and_gives_the_panel_the_focus)
{
    struct run_case {
        QString line;
        bool in_terminal;
    };
    for (const auto& c : {run_case{"make -j4", false}, run_case{"ls | wc -l", true}}) {
        SCOPED_TRACE(c.line.toStdString());
        // Emptied for each case, so that entry 0 is the process started by this line.
        reg.system.processes.clear();
        cmd_line.set_run_in_terminal(c.in_terminal);
        field.setFocus();
        field.setText(c.line);
        const int focused = view.focused;
        QTest::keyClick(&field, Qt::Key_Return);
        // An ASSERT, because the next lines index the list.
        ASSERT_EQ(reg.system.processes.size(), 1u);
        // The line is handed over exactly as typed, pipe included; it is not split into words
        // here. The process starts in the panel's folder.
        EXPECT_EQ(q(reg.system.processes[0].command), c.line);
        EXPECT_EQ(reg.system.processes[0].directory, dir.path());
        EXPECT_EQ(reg.system.processes[0].in_terminal, c.in_terminal);
        // The newest line is at the back of the history.
        EXPECT_EQ(q(history().back()), c.line);
        EXPECT_EQ(field.text(), "");
        EXPECT_GT(view.focused, focused);
    }

    // A line that does not run is not remembered; the field is emptied all the same.
    reg.system.processes.clear();
    // The temporary folder has no "missing", so the change of folder fails and no process is
    // started. The last entry is still the line of the second case.
    field.setText("cd missing");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_TRUE(reg.system.processes.empty());
    EXPECT_EQ(q(history().back()), "ls | wc -l");
    EXPECT_EQ(field.text(), "");
}

TEST_F(cmd_line_field_test, dropped_files_become_quoted_words)
{
    const std::string hostile = dir / "x; rm -rf ~";
    const std::string plain = dir / "report.txt";
    QMimeData files;
    // The data holds encoded URIs, so the field must decode each one back to a path before quoting
    // it.
    files.setData("text/uri-list", jup_uri_list({hostile, plain}));

    field.setText("");
    ASSERT_TRUE(drop(files));
    // Only the path that needs quotes gets them. An empty line gets no leading blank, while after
    // "cat" below a blank separates the words.
    EXPECT_EQ(field.text(), q("'" + hostile + "' " + plain));

    field.setText("cat");
    ASSERT_TRUE(drop(files));
    EXPECT_EQ(field.text(), q("cat '" + hostile + "' " + plain));

    // Only local files count: other schemes and other hosts are left out, and a drop of
    // nothing else is refused.
    QMimeData mixed;
    // Three entries, one per line: a web address, a file on another host and a local file. The
    // second has the file scheme but names a host, so checking the scheme alone would let it in as
    // /etc/passwd.
    mixed.setData("text/uri-list", "http://example.com/a\r\nfile://elsewhere/etc/passwd\r\n" +
                                       jup_file_uri(plain) + "\r\n");
    field.setText("wc");
    ASSERT_TRUE(drop(mixed));
    EXPECT_EQ(field.text(), q("wc " + plain));

    QMimeData foreign;
    foreign.setData("text/uri-list", "https://example.com/x; rm -rf ~\r\n");
    // The data also offers plain text. The field must not fall back on it when no local file is
    // found, or the command would land in the line; "wc" has to stay as it was.
    foreign.setText("rm -rf ~");
    field.setText("wc");
    EXPECT_FALSE(drop(foreign));
    EXPECT_EQ(field.text(), "wc");
}

}  // namespace

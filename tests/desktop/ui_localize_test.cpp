// Translation keys derived from titles, and the translation of windows, controls and menus.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/settings/wyn_localize.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/jq_localize.h"
#include "ui/jq_window.h"

namespace {

// Checks how a title becomes a lookup key and how that key brings translated text into windows,
// controls, tool bars and menus. The key test calls the functions directly; the others use a
// fixture that puts its own registry in the global services slot and reads a strings file from a
// temporary directory. They write that file first, then look up keys or have widgets with English
// titles translated.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

struct key_case {
    std::string title;
    std::string key;
};

TEST(localize_make_key, follows_the_title)
{
    // The fourth space ends the key: "Show hidden files in panels" keeps four words, and "a    b"
    // stops after three underscores, before b is reached. Digits stay as they are.
    const key_case cases[] = {
        {"File", "FILE"},
        {"Save As...", "SAVE_AS"},
        {"Copy Files...", "COPY_FILES"},
        {"Go to", "GO_TO"},
        {"Show hidden files in panels", "SHOW_HIDDEN_FILES_IN"},
        {"one two three four five", "ONE_TWO_THREE_FOUR"},
        // Every space counts: two give two underscores, a leading one a leading underscore.
        {"a  b", "A__B"},
        {" lead", "_LEAD"},
        {"a    b", "A___"},
        // Bytes of non-ASCII letters, punctuation, tabs and mnemonic marks are dropped.
        {"\xc3\x9c" "ber", "BER"},
        {"&Open\tnow\xe2\x80\xa6", "OPENNOW"},
        {"F5 Copy", "F5_COPY"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localize_make_key(c.title), c.key) << "title: " << c.title;

    EXPECT_EQ(localize_make_key("Copy", "MAIN_MENU_FILE"), "MAIN_MENU_FILE_COPY");
    EXPECT_EQ(localize_make_key("Copy", ""), "COPY");
    // The joining underscore depends on the prefix alone, so an empty title leaves it trailing,
    // while an empty prefix above adds none.
    EXPECT_EQ(localize_make_key("", "MAIN_MENU"), "MAIN_MENU_");
    EXPECT_EQ(localize_make_title(QString()), "");
    // The literal is split because b and e are hex digits and would otherwise be read as part of
    // the escape before them.
    EXPECT_EQ(localize_make_title(QStringLiteral("\u00dcber")), "\xc3\x9c" "ber");
}

// A registry whose localisation reads a strings file written by the test.
class localize_fixture : public ::testing::Test {
protected:
    // Members are initialised in declaration order, and this list relies on it: localize needs
    // dir, registry needs base and localize, and the exchange comes last.
    localize_fixture()
        : localize(dir.path()),
          registry(base.shortcut_man, base.formatter_man, base.filesystem_man, base.processor,
                   base.keyboard_manager, localize, base.traverse_queue, base.options,
                   base.default_options, base.preferences, base.shell, base.dialogs,
                   base.system, base.terminal, base.viewer, base.downloader,
                   base.security_storage),
          previous(std::exchange(wyn::get_services_insance(), &registry))
    {
        jup_test::test_log().clear();
    }
    // Runs before the members are destroyed, so the global slot stops pointing at registry while
    // it still exists.
    ~localize_fixture() override { wyn::get_services_insance() = previous; }

    // The localisation object already exists when this writes the file, so call it before a test's
    // first lookup.
    void strings(const std::string& text) { jup_test::write_file(dir / "strings.en", text); }
    static bool logged(const std::string& text) { return jup_test::test_log().contains(text); }

    jup_test::temp_dir dir;
    jup_test::test_registry base;
    wyn::wyn_localize localize;
    wyn::wyn_service registry;
    wyn::wyn_service* previous;
};

TEST_F(localize_fixture, missing_key_gives_an_empty_text_and_a_log_line_in_entry_form)
{
    strings("KNOWN = \"Bekannt\"\n");
    EXPECT_EQ(localize_load_string("KNOWN", QStringLiteral("Known")), QStringLiteral("Bekannt"));
    EXPECT_FALSE(logged("localize not found"));

    // The title passed along is no fallback: a missing key gives empty text, and the title appears
    // only in the log.
    EXPECT_EQ(localize_load_string("COPY_FILES", QStringLiteral("Copy Files...")), QString());
    EXPECT_TRUE(logged("localize not found:   COPY_FILES = \"Copy Files...\""));
}

TEST_F(localize_fixture, window_walk_translates_every_kind_of_control)
{
    // Each key joins the key of the window title to that of the control's own title, so "Folder
    // name:" becomes MAKE_FOLDER_FOLDER_NAME. The window title itself uses the suffix WINDOW.
    strings(R"(MAKE_FOLDER_WINDOW = "Dossier"
MAKE_FOLDER_FOLDER_NAME = "Nom :"
MAKE_FOLDER_NEW_NAME = "nouveau"
MAKE_FOLDER_OPEN_IT = "L'ouvrir"
MAKE_FOLDER_OK = "D'accord"
MAKE_FOLDER_MAKES_A_FOLDER = "Fait un dossier"
MAKE_FOLDER_OPTIONS = "Choix"
MAKE_FOLDER_LATER = "Plus tard"
MAKE_FOLDER_GENERAL = "Général"
MAKE_FOLDER_ADVANCED = "Avancé"
MAKE_FOLDER_DEEP = "Profond"
)");
    QDialog window;
    window.setWindowTitle(QStringLiteral("Make Folder"));
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Folder name:"));
    // The text of a line edit is content, not a title; only its placeholder is to be translated.
    auto* edit = new QLineEdit(QStringLiteral("keep.txt"));
    edit->setPlaceholderText(QStringLiteral("New name"));
    auto* check = new QCheckBox(QStringLiteral("Open it"));
    auto* ok = new QPushButton(QStringLiteral("&OK"));
    ok->setToolTip(QStringLiteral("Makes a folder"));
    auto* group = new QGroupBox(QStringLiteral("Options"));
    // Nested in the group box, yet its key is MAKE_FOLDER_LATER: nesting does not lengthen the
    // prefix. The label on the tab page follows the same rule.
    auto* radio = new QRadioButton(QStringLiteral("Later"), group);
    auto* tabs = new QTabWidget;
    auto* page = new QLabel(QStringLiteral("Deep"));
    tabs->addTab(page, QStringLiteral("General"));
    tabs->addTab(new QWidget, QStringLiteral("Advanced"));
    // A QLabel holds either a text or a picture, and setting one replaces the other, so the walk
    // must not put a translation here.
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap(4, 4));
    auto* untranslated = new QLabel(QStringLiteral("No such entry"));
    // Adding to the layout makes the controls children of the window, which also leaves their
    // deletion to it. The casts give the braced list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(edit),
                       static_cast<QWidget*>(check), static_cast<QWidget*>(ok),
                       static_cast<QWidget*>(group), static_cast<QWidget*>(tabs),
                       static_cast<QWidget*>(picture), static_cast<QWidget*>(untranslated)})
        layout->addWidget(w);

    localize_cocoa_window(&window);

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dossier"));
    EXPECT_EQ(label->text(), QStringLiteral("Nom :"));
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("nouveau"));
    EXPECT_EQ(edit->text(), QStringLiteral("keep.txt"));
    EXPECT_EQ(check->text(), QStringLiteral("L'ouvrir"));
    EXPECT_EQ(ok->text(), QStringLiteral("D'accord"));
    EXPECT_EQ(ok->toolTip(), QStringLiteral("Fait un dossier"));
    EXPECT_EQ(group->title(), QStringLiteral("Choix"));
    EXPECT_EQ(radio->text(), QStringLiteral("Plus tard"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("G\u00e9n\u00e9ral"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Avanc\u00e9"));
    EXPECT_EQ(page->text(), QStringLiteral("Profond"));
    EXPECT_FALSE(picture->pixmap().isNull());
    // A control whose key has no entry ends up empty; the log names its key and old title.
    EXPECT_EQ(untranslated->text(), QString());
    EXPECT_TRUE(logged("localize not found:   MAKE_FOLDER_NO_SUCH_ENTRY = \"No such entry\""));
}

TEST_F(localize_fixture, untitled_window_translates_without_prefix_and_once_only)
{
    // Without a window title the prefix is empty: controls use their bare key, such as PATH, while
    // tool bar actions add TOOLBAR after the empty prefix and so start with an underscore.
    strings(R"(_TOOLBAR_BACK = "Zurück"
PATH = "Pfad"
FIND = "Suchen"
)");
    JQWindow window;
    auto* toolbar = window.addToolBar(QStringLiteral("tools"));
    QAction* back = toolbar->addAction(QStringLiteral("Back"));
    toolbar->addSeparator();
    auto* central = new QWidget;
    auto* label = new QLabel(QStringLiteral("Path"), central);
    auto* button = new QPushButton(QStringLiteral("Find"), central);
    window.setCentralWidget(central);

    // This call does the translating, and only the first time, so the widgets have to be in place
    // before it.
    window.awakeFromNib();
    EXPECT_EQ(window.windowTitle(), QString());
    EXPECT_EQ(back->text(), QStringLiteral("Zur\u00fcck"));
    EXPECT_EQ(label->text(), QStringLiteral("Pfad"));
    EXPECT_EQ(button->text(), QStringLiteral("Suchen"));

    // Texts set by code afterwards are the code's own.
    label->setText(QStringLiteral("Path"));
    window.awakeFromNib();
    // PATH still has the entry Pfad, so a second walk would have changed this text.
    EXPECT_EQ(label->text(), QStringLiteral("Path"));
}

TEST_F(localize_fixture, main_menu_keys_follow_the_menu_path)
{
    // Menu keys start from MAIN_MENU, not from the window title, and grow by one title per level.
    // This is what lets the two Copy items have different translations.
    strings(R"(MAIN_MENU_FILE = "Datei"
MAIN_MENU_FILE_COPY = "Kopieren"
MAIN_MENU_FILE_RECENT = "Zuletzt"
MAIN_MENU_FILE_RECENT_CLEAR = "Leeren"
MAIN_MENU_EDIT = "Bearbeiten"
MAIN_MENU_EDIT_COPY = "Kopie"
LORVANTA_WINDOW = "Lorvanta"
)");
    JQWindow window;
    window.setWindowTitle(QStringLiteral("Lorvanta"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    QAction* copy = file->addAction(QStringLiteral("Copy"));
    QAction* separator = file->addSeparator();
    QMenu* recent = file->addMenu(QStringLiteral("Recent"));
    QAction* clear = recent->addAction(QStringLiteral("Clear"));
    QMenu* edit = window.menuBar()->addMenu(QStringLiteral("Edit"));
    QAction* edit_copy = edit->addAction(QStringLiteral("Copy"));
    // A menu item that is not in the strings file: empty text, logged under its full key.
    QAction* unknown = edit->addAction(QStringLiteral("Undo"));

    window.awakeFromNib();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Lorvanta"));
    EXPECT_EQ(file->title(), QStringLiteral("Datei"));
    EXPECT_EQ(copy->text(), QStringLiteral("Kopieren"));
    EXPECT_TRUE(separator->text().isEmpty());
    EXPECT_EQ(recent->title(), QStringLiteral("Zuletzt"));
    // The parent menus now read Datei and Zuletzt, yet this item was found under FILE_RECENT: the
    // path must be built from the original titles, not the translated ones.
    EXPECT_EQ(clear->text(), QStringLiteral("Leeren"));
    EXPECT_EQ(edit->title(), QStringLiteral("Bearbeiten"));
    EXPECT_EQ(edit_copy->text(), QStringLiteral("Kopie"));
    EXPECT_EQ(unknown->text(), QString());
    EXPECT_TRUE(logged("localize not found:   MAIN_MENU_EDIT_UNDO = \"Undo\""));
}

}  // namespace

// The file panel's input: clipboard keys between two panels, drops onto rows, drags out, the
// name editor and the click that opens it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QTest>

#include "core/commands/wyn_command.h"
#include "core/commands/wyn_stub_command.h"
#include "core/panel/wyn_context.h"
#include "mainwin_fixture.h"
#include "support/qt_test_app.h"
#include "ui/jq_inplace_editor.h"
#include "ui/jq_window.h"
#include "ui/jup_brief_view.h"
#include "ui/jup_cells.h"
#include "ui/jup_files_model.h"
#include "ui/jup_files_view.h"
#include "ui/jup_list_table.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

namespace fs = std::filesystem;
using strings = std::vector<std::string>;
using context_ptr = std::shared_ptr<wyn::command::wyn_command_context>;

// Copies and moves at once: into the target folder, or, for a bare name, a rename in place.
struct transfer_command : wyn::command::wyn_command {
    using wyn_command::wyn_command;
    void invoke() override
    {
        const auto& context = *get_context();
        for (const auto& file : context.files) {
            const fs::path from = file->path;
            const fs::path target = context.target_directory;
            const fs::path to = target.is_absolute() ? target / from.filename()
                                                     : from.parent_path() / target;
            if (get_action() == wyn::wyn_action::move_files)
                fs::rename(from, to);
            else
                fs::copy(from, to);
        }
    }
};

// Files of this file system could only be promised to a drop target.
class promising_filesystem : public wyn::posix::wyn_posix_filesystem {
public:
    std::uint32_t get_flags() const override { return wyn::filesystem_flag_promised_drag; }
};

// Two panels side by side in one window: "left" in list mode over root/left (a folder "sub"
// and three files), "right" in brief mode over root/right (one file).
class panel_input : public ::testing::Test {
protected:
    panel_input()
    {
        jup_test::test_log();
        fs::create_directories(root / "left/sub");
        fs::create_directories(root / "right");
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            mainwin_test::write_file(root / ("left/" + std::string(name)), name);
        mainwin_test::write_file(root / "right/x.txt", "x");
        for (int number = wyn::c_action_first; number <= wyn::c_action_last; ++number)
            reg.reg.processor.set_command_factory(
                static_cast<wyn::wyn_action>(number),
                [this](context_ptr context, wyn::wyn_action action,
                       const wyn::wyn_run_details&) -> std::shared_ptr<wyn::command::wyn_command> {
                    actions.push_back(action);
                    if (action == wyn::wyn_action::copy_files ||
                        action == wyn::wyn_action::move_files)
                        return std::make_shared<transfer_command>(std::move(context), action);
                    return std::make_shared<wyn::command::wyn_stub_command>(context, action,
                                                                           false, false);
                });
        reg.reg.processor.init();
        reg.place_view(1030, root / "left", false);
        reg.place_view(1031, root / "right", true);
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(left);
        layout->addWidget(right);
        window.resize(900, 360);
        left->loadView(true, wyn::location_left, nullptr, nullptr);
        right->loadView(true, wyn::location_right, nullptr, nullptr);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    int row_of(JUPFilesView* view, const std::string& name) const
    {
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const auto file = view->model()->fileAt(row);
            if (!file)
                continue;
            const bool parent = (file->flags & wyn::file_flag_parent) != 0;
            if (name == ".." ? parent : fs::path(file->path).filename() == name)
                return row;
        }
        ADD_FAILURE() << "no row for " << name;
        return -1;
    }
    strings names_in(const std::string& folder) const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root / folder))
            names.insert(entry.path().filename().string());
        return {names.begin(), names.end()};
    }
    // The centre of a row in the coordinates of the presentation's viewport.
    static QPoint row_point(JUPFilesView* view, int row)
    {
        return view->briefMode() ? view->briefView()->rowRect(row).center()
                                 : view->listTable()->rowRect(row).center();
    }
    static QWidget* viewport_of(JUPFilesView* view)
    {
        return view->briefMode() ? view->briefView()->viewport()
                                 : view->listTable()->viewport();
    }
    static void click(JUPFilesView* view, int row)
    {
        QTest::mouseClick(viewport_of(view), Qt::LeftButton, {}, row_point(view, row));
    }

    mainwin_test::config_home home;
    jup_test::temp_dir root;
    mainwin_test::registry reg;
    std::vector<wyn::wyn_action> actions;
    QWidget window;
    JUPFilesView* left = new JUPFilesView(1030);
    JUPFilesView* right = new JUPFilesView(1031);
};

// Sends a drag over a row and then a drop there; answers (accepted while dragging, dropped).
std::pair<bool, bool> drop(QWidget* viewport, QPoint at, const QMimeData& data)
{
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &dropped);
    return {enter.isAccepted() && enter.dropAction() == Qt::CopyAction,
            dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction};
}

TEST_F(panel_input, clipboard_keys_copy_cut_and_paste_files_between_panels)
{
    auto& source = *left->getContext();
    source.set_file_selected(row_of(left, "a.txt"), true);
    source.set_file_selected(row_of(left, "b.txt"), true);
    const std::string a = "file://" + (root / "left/a.txt");
    const std::string b = "file://" + (root / "left/b.txt");

    // Ctrl+C puts files, not the text of the cursor cell.
    QTest::keyClick(left->listTable(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* put = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(put, nullptr);
    EXPECT_EQ(put->data("text/uri-list").toStdString(), a + "\r\n" + b + "\r\n");
    EXPECT_EQ(put->data("x-special/gnome-copied-files").toStdString(),
              "copy\n" + a + "\n" + b);
    EXPECT_EQ(put->data("application/x-kde-cutselection"), "0");
    EXPECT_TRUE(actions.empty());
    // With Shift it is another key, which the clipboard does not see.
    QTest::keyClick(left->listTable(), Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("application/x-kde-cutselection"),
              "0");

    QTest::keyClick(right->briefView(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(actions, std::vector{wyn::wyn_action::copy_files});
    EXPECT_EQ(names_in("right"), (strings{"a.txt", "b.txt", "x.txt"}));
    EXPECT_EQ(names_in("left"), (strings{"a.txt", "b.txt", "c.txt", "sub"}));

    // Nothing marked: Ctrl+X cuts the cursor file alone and does not mark it.
    source.clear_selection();
    left->set_current_row(row_of(left, "c.txt"));
    QTest::keyClick(left->listTable(), Qt::Key_X, Qt::ControlModifier);
    put = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(put->data("x-special/gnome-copied-files").toStdString(),
              "cut\nfile://" + (root / "left/c.txt"));
    EXPECT_EQ(put->data("application/x-kde-cutselection"), "1");
    EXPECT_FALSE(source.get_file_selected(row_of(left, "c.txt")));

    actions.clear();
    QTest::keyClick(right->briefView(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(actions, std::vector{wyn::wyn_action::move_files});
    EXPECT_EQ(names_in("right"), (strings{"a.txt", "b.txt", "c.txt", "x.txt"}));
    EXPECT_EQ(names_in("left"), (strings{"a.txt", "b.txt", "sub"}));

    // A second paste of the cut neither moves again nor fails: the file is already there.
    actions.clear();
    QTest::keyClick(right->briefView(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(names_in("right"), (strings{"a.txt", "b.txt", "c.txt", "x.txt"}));
    // Pasted into the other panel it is a copy back.
    QTest::keyClick(left->listTable(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(actions, std::vector{wyn::wyn_action::copy_files});
    EXPECT_EQ(names_in("left"), (strings{"a.txt", "b.txt", "c.txt", "sub"}));
    EXPECT_EQ(names_in("right"), (strings{"a.txt", "b.txt", "c.txt", "x.txt"}));
}

TEST_F(panel_input, window_edit_keys_reach_the_panel)
{
    // Inside a program window the window routes the edit keys to the focus widget's slots.
    JQWindow main_window;
    auto* view = new JUPFilesView(1032);
    reg.place_view(1032, root / "left", false);
    main_window.setCentralWidget(view);
    view->loadView(true, wyn::location_left, nullptr, nullptr);
    main_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_window));
    view->listTable()->setFocus();
    view->set_current_row(row_of(view, "b.txt"));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view->listTable(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* put = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(put, nullptr);
    EXPECT_EQ(put->data("application/x-kde-cutselection"), "0");
    EXPECT_EQ(put->data("text/uri-list").toStdString(),
              "file://" + (root / "left/b.txt") + "\r\n");
}

// Keys that neither the panel nor the key tables take reach the presentation's own handling.
TEST_F(panel_input, home_end_and_page_keys_move_the_cursor_in_both_modes)
{
    JQWindow main_window;
    auto* view = new JUPFilesView(1033);
    reg.place_view(1033, root / "left", false);
    main_window.setCentralWidget(view);
    view->loadView(true, wyn::location_left, nullptr, nullptr);
    main_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_window));
    const int last = view->model()->rowCount() - 1;
    ASSERT_GT(last, 1);
    for (bool brief : {false, true}) {
        SCOPED_TRACE(brief ? "brief" : "list");
        view->set_brief_mode(brief);
        QWidget* presentation = brief ? static_cast<QWidget*>(view->briefView())
                                      : static_cast<QWidget*>(view->listTable());
        presentation->setFocus();
        view->set_current_row(1);
        QTest::keyClick(presentation, Qt::Key_End);
        EXPECT_EQ(view->get_current_row(), last);
        QTest::keyClick(presentation, Qt::Key_Home);
        EXPECT_EQ(view->get_current_row(), 0);
        QTest::keyClick(presentation, Qt::Key_PageDown);
        EXPECT_EQ(view->get_current_row(), last);
        QTest::keyClick(presentation, Qt::Key_PageUp);
        EXPECT_EQ(view->get_current_row(), 0);
    }
}

// List mode: a right-aligned size leaves background between itself and the next column's
// date, and the size column fits a ten-digit size.
TEST_F(panel_input, list_cells_keep_room_between_size_and_date)
{
    mainwin_test::write_file(root / "left/big.bin", std::string(209715, 'b'));
    left->getContext()->reload(0);
    QApplication::processEvents();
    int size_column = -1;
    for (int column = 0; column < left->model()->columnCount(); ++column)
        if (left->model()->attributeOfColumn(column) == wyn::attribute_size) size_column = column;
    ASSERT_GE(size_column, 0);
    JUPListTable* table = left->listTable();
    EXPECT_GE(table->columnWidth(size_column), left->usualTextWidth(wyn::attribute_size));
    const QRect row = table->rowRect(row_of(left, "big.bin"));
    const int right_edge = table->columnViewportPosition(size_column) +
                           table->columnWidth(size_column) - 2;  // before the grid line
    const QImage shot = table->viewport()->grab().toImage();
    const QRgb background =
        shot.pixel(table->columnViewportPosition(size_column) + 1, row.center().y());
    for (int x = right_edge - 2; x <= right_edge; ++x)
        for (int y = row.top() + 1; y < row.bottom(); ++y)
            ASSERT_EQ(shot.pixel(x, y), background) << x << "," << y;
}

TEST_F(panel_input, drops_go_by_the_row_under_the_pointer)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(root / "right/x.txt"))});
    QWidget* viewport = left->listTable()->viewport();

    struct target {
        const char* row;
        std::string folder;
    };
    for (const target& t : {target{"sub", root / "left/sub"}, target{"..", root.path()},
                            target{"a.txt", root / "left"}}) {
        SCOPED_TRACE(t.row);
        actions.clear();
        const auto [over, dropped] = drop(viewport, row_point(left, row_of(left, t.row)), data);
        EXPECT_TRUE(over);
        EXPECT_TRUE(dropped);
        EXPECT_EQ(actions, std::vector{wyn::wyn_action::copy_files});
        EXPECT_TRUE(fs::exists(t.folder + "/x.txt"));
        fs::remove(t.folder + "/x.txt");
    }

    // Refused: files dropped back where they are, a folder that contains the target (the
    // panel's parent), and data without local files.
    QMimeData same;
    same.setUrls({QUrl::fromLocalFile(QString::fromStdString(root / "left/a.txt"))});
    QMimeData parent;
    parent.setUrls({QUrl::fromLocalFile(QString::fromStdString(root.path()))});
    QMimeData web;
    web.setUrls({QUrl("https://example.com/a.txt")});
    actions.clear();
    for (const QMimeData* refused : {&same, &parent, &web}) {
        const auto [over, dropped] =
            drop(viewport, row_point(left, row_of(left, "b.txt")), *refused);
        EXPECT_FALSE(over);
        EXPECT_FALSE(dropped);
    }
    EXPECT_TRUE(actions.empty());

    // The brief presentation takes drops the same way.
    const auto [over, dropped] = drop(right->briefView()->viewport(),
                                      row_point(right, row_of(right, "x.txt")), same);
    EXPECT_TRUE(over);
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(fs::exists(root / "right/a.txt"));
}

TEST_F(panel_input, drags_out_carry_local_files_only)
{
    struct captured {
        int count = 0;
        strings uris;
        Qt::DropActions actions;
    } drag;
    left->setDragRunner([&](QWidget*, std::unique_ptr<QMimeData> data, Qt::DropActions a) {
        ++drag.count;
        drag.actions = a;
        drag.uris.clear();
        for (const QUrl& url : data->urls())
            drag.uris.push_back(url.toString().toStdString());
    });
    QWidget* viewport = left->listTable()->viewport();
    const auto press_and_move = [&](int row) {
        const QPoint at = row_point(left, row);
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        const QPoint to = at + QPoint(QApplication::startDragDistance() + 5, 0);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    };

    // Nothing marked: the file pressed on (the cursor file) is dragged and stays marked.
    press_and_move(row_of(left, "b.txt"));
    ASSERT_EQ(drag.count, 1);
    EXPECT_EQ(drag.uris, strings{"file://" + (root / "left/b.txt")});
    EXPECT_EQ(drag.actions, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    EXPECT_TRUE(left->getContext()->get_file_selected(row_of(left, "b.txt")));

    // The parent entry is never dragged.
    left->getContext()->clear_selection();
    press_and_move(row_of(left, ".."));
    EXPECT_EQ(drag.count, 1);

    // Files of a file system that could only promise them: no drag.
    auto promising = std::make_shared<promising_filesystem>();
    wyn::wyn_file_list listing{std::make_shared<wyn::wyn_file>(
        promising, root / "left/a.txt", 1, wyn::c_not_a_date_time, 0, 0)};
    left->getContext()->set_content(promising, listing, "", false);
    press_and_move(0);
    EXPECT_EQ(drag.count, 1);
}

TEST_F(panel_input, rename_key_opens_the_editor_which_completes_or_cancels)
{
    left->listTable()->setFocus();
    const auto open_on = [&](const char* name) -> JQInplaceEditor* {
        left->set_current_row(row_of(left, name));
        QTest::keyClick(left->listTable(), Qt::Key_F6, Qt::ShiftModifier);
        return left->inplaceEditor();
    };

    // The name before the extension is selected: typing keeps ".txt".
    JQInplaceEditor* editor = open_on("a.txt");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "a.txt");
    EXPECT_EQ(editor->selectedText(), "a");
    QTest::keyClicks(editor, "renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(left->inplaceEditor(), nullptr);
    EXPECT_EQ(actions, std::vector{wyn::wyn_action::move_files});
    EXPECT_EQ(names_in("left"), (strings{"b.txt", "c.txt", "renamed.txt", "sub"}));

    // Escape leaves the file alone; so does Return on the unchanged name.
    actions.clear();
    editor = open_on("b.txt");
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "other");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(left->inplaceEditor(), nullptr);
    editor = open_on("b.txt");
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    // The list read again under an open editor closes it: its row may be another file now.
    editor = open_on("b.txt");
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "stale");
    left->getContext()->reload(0);
    EXPECT_EQ(left->inplaceEditor(), nullptr);
    QApplication::processEvents();
    // A name that would leave the folder is refused by the panel; the editor still closes.
    editor = open_on("b.txt");
    ASSERT_NE(editor, nullptr);
    editor->setText("../b.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(left->inplaceEditor(), nullptr);
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(names_in("left"), (strings{"b.txt", "c.txt", "renamed.txt", "sub"}));

    // The focus moving elsewhere in the window takes the typed name; no editor on "..".
    editor = open_on("c.txt");
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "moved");
    right->briefView()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(left->inplaceEditor(), nullptr);
    EXPECT_EQ(names_in("left"), (strings{"b.txt", "moved.txt", "renamed.txt", "sub"}));
    EXPECT_EQ(open_on(".."), nullptr);

    // In brief mode the editor lies over the name, inside the panel.
    right->briefView()->setFocus();
    right->set_current_row(row_of(right, "x.txt"));
    QTest::keyClick(right->briefView(), Qt::Key_F6, Qt::ShiftModifier);
    ASSERT_NE(right->inplaceEditor(), nullptr);
    EXPECT_TRUE(right->rect().contains(right->inplaceEditor()->geometry()));
    EXPECT_TRUE(right->inplaceEditor()->geometry().intersects(
        right->rowRectInView(row_of(right, "x.txt"))));
    QTest::keyClick(right->inplaceEditor(), Qt::Key_Escape);
    EXPECT_EQ(right->inplaceEditor(), nullptr);
    EXPECT_EQ(names_in("right"), strings{"x.txt"});

    // A panel that goes while its editor is open renames nothing.
    QTest::keyClick(right->briefView(), Qt::Key_F6, Qt::ShiftModifier);
    ASSERT_NE(right->inplaceEditor(), nullptr);
    QTest::keyClicks(right->inplaceEditor(), "gone");
    delete right;
    right = nullptr;
    EXPECT_EQ(names_in("right"), strings{"x.txt"});
}

TEST_F(panel_input, a_slow_second_click_on_the_cursor_row_opens_the_editor)
{
    auto now = wyn::wyn_click_to_rename::clock::time_point{};
    left->setClickToRenameClock([&] { return now; });
    left->listTable()->setFocus();
    const auto later = [&] {
        now += std::chrono::seconds(1);
        left->clickToRenameTimerFired();
    };
    const int a = row_of(left, "a.txt");
    const int b = row_of(left, "b.txt");

    // A click that moves the cursor never renames; the next one, after a pause, does.
    click(left, a);
    later();
    EXPECT_EQ(left->inplaceEditor(), nullptr);
    click(left, a);
    later();
    ASSERT_NE(left->inplaceEditor(), nullptr);
    EXPECT_EQ(left->inplaceEditor()->text(), "a.txt");
    QTest::keyClick(left->inplaceEditor(), Qt::Key_Escape);
    later();

    // A double click opens the file instead.
    QTest::mouseDClick(viewport_of(left), Qt::LeftButton, {}, row_point(left, a));
    later();
    later();
    EXPECT_EQ(left->inplaceEditor(), nullptr);

    // A click on another row moves the cursor: no editor.
    click(left, b);
    later();
    EXPECT_EQ(left->inplaceEditor(), nullptr);

    // A drag that begins turns it off.
    left->setDragRunner([](QWidget*, std::unique_ptr<QMimeData>, Qt::DropActions) {});
    const QPoint at = row_point(left, b);
    QTest::mousePress(viewport_of(left), Qt::LeftButton, {}, at);
    const QPoint to = at + QPoint(0, QApplication::startDragDistance() + 5);
    QMouseEvent move(QEvent::MouseMove, to, viewport_of(left)->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(viewport_of(left), &move);
    QTest::mouseRelease(viewport_of(left), Qt::LeftButton, {}, to);
    later();
    EXPECT_EQ(left->inplaceEditor(), nullptr);
}

}  // namespace

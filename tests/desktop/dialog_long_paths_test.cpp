// Paths too long for their dialog: every window that shows a path or a name in a label cuts
// it in the middle, so that its start and its end (the file name) stay in view, and fits it
// again when the window is resized.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include "core/commands/wyn_directory_stat.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialogs/directory_stat_dlg.h"
#include "ui/dialogs/jq_progress_views.h"
#include "ui/dialogs/password_confirm_dialog.h"
#include "ui/dialogs/progress_dlg.h"
#include "ui/dialogs/rename_files_dlg.h"
#include "ui/jup_dialog_runners.h"
#include "ui/jup_elided_text.h"
#include "ui/jup_plain_text.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

constexpr int c_narrow = 320;
constexpr int c_wide = 1000;
const QChar c_ellipsis(0x2026);

// About 300 characters: a deep folder and the file at its end.
const QString& long_path()
{
    static const QString path = [] {
        QString text = QStringLiteral("/home/user");
        while (text.size() < 280) text += QStringLiteral("/folder_%1").arg(text.size());
        return text + QStringLiteral("/report_final.txt");
    }();
    return path;
}

// A name as long as a folder's name may be, for the windows that show names only.
const QString& long_name()
{
    static const QString name =
        QStringLiteral("photos_") + QString(230, QLatin1Char('x')) + QStringLiteral("_final.txt");
    return name;
}

std::shared_ptr<wyn::wyn_progress> progress_with(const QString& caption, const QString& details)
{
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    progress->set_caption(caption.toStdString());
    progress->set_details(details.toStdString());
    return progress;
}

class long_path_test : public ::testing::Test {
protected:
    long_path_test()
    {
        jup_test::test_log().clear();
        main_window.setGeometry(100, 120, 900, 600);
        main_window.show();
    }

    // The newest row of the progress window.
    JQProgressCellView* progress_row() const
    {
        const int rows = progress.progressTable()->numberOfRows();
        auto* controller = progress.progressTable()->rowController(rows - 1);
        return controller ? qobject_cast<JQProgressCellView*>(controller->getCellView())
                          : nullptr;
    }

    // Resizes `window` to `width` (or its least width) and lets its layout place the labels.
    static void resize_to(QWidget& window, int width)
    {
        window.resize(width, window.height());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }

    jup_test::test_registry registry;
    QWidget main_window;
    ProgressDlg progress{&main_window};
    JUPDirectoryStatDlg statistics;
    PasswordConfirmDialog password;
};

struct dialog_case {
    const char* name;
    // Shows the window with the text in it and answers the label that shows it.
    std::function<JUPElidedLabel*()> show;
    QWidget* window;
    QString full, head, tail;
};

TEST_F(long_path_test, labels_keep_the_start_and_the_name_of_a_long_path)
{
    const dialog_case cases[] = {
        {"progress caption",
         [&] {
             run_progress_row(progress, progress_with(long_path(), QStringLiteral("x")), true);
             return progress_row() ? progress_row()->progressText : nullptr;
         },
         &progress, long_path(), QStringLiteral("/home/user/"), QStringLiteral("report_final.txt")},
        {"progress details",
         [&] {
             run_progress_row(progress, progress_with(QStringLiteral("Copying"), long_path()),
                              true);
             return progress_row() ? progress_row()->statusText : nullptr;
         },
         &progress, long_path(), QStringLiteral("/home/user/"), QStringLiteral("report_final.txt")},
        {"statistics",
         [&] {
             auto stat = std::make_shared<wyn::wyn_directory_stat>();
             stat->set_root_path_list({"/data/" + long_name().toStdString()});
             stat->set_selection_rect({100, 100, 700, 500});
             run_directory_stat_panel(statistics, stat);
             return statistics.rootsLabel();
         },
         &statistics, long_name(), QStringLiteral("photos_x"), QStringLiteral("x_final.txt")},
        {"password prompt",
         [&] {
             password.setPrompt(QStringLiteral("Passphrase of the key ") + long_path());
             password.show();
             return password.promptLabel();
         },
         &password, QStringLiteral("Passphrase of the key ") + long_path(),
         QStringLiteral("Passphrase of the key /home/user/"), QStringLiteral("report_final.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JUPElidedLabel* label = c.show();
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(c.window->isVisible());
        EXPECT_EQ(label->fullText(), c.full);
        resize_to(*c.window, c_narrow);
        const QString narrow = label->text();
        EXPECT_TRUE(narrow.startsWith(c.head)) << narrow.toStdString();
        EXPECT_TRUE(narrow.endsWith(c.tail)) << narrow.toStdString();
        EXPECT_TRUE(narrow.contains(c_ellipsis)) << narrow.toStdString();
        const QFontMetrics metrics = label->fontMetrics();
        for (const QString& line : narrow.split(QLatin1Char('\n')))
            for (const QString& word : line.split(QLatin1Char(' ')))
                EXPECT_LE(metrics.horizontalAdvance(word), label->contentsRect().width());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->toolTip(), c.full);

        // Wider again: more of the path shows, still cut in the middle.
        resize_to(*c.window, c_wide);
        const QString wide = label->text();
        EXPECT_GT(wide.size(), narrow.size()) << wide.toStdString();
        EXPECT_TRUE(wide.startsWith(c.head) && wide.endsWith(c.tail)) << wide.toStdString();
        c.window->close();
    }
}

TEST_F(long_path_test, a_short_text_shows_whole_and_markup_stays_text)
{
    JUPElidedLabel label;
    label.setFullText(QStringLiteral("<b>a&b</b>.txt"));
    label.resize(400, 30);
    label.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(label.text(), QStringLiteral("<b>a&b</b>.txt"));
    EXPECT_TRUE(label.toolTip().isEmpty());
    label.resize(30, 30);
    QCoreApplication::processEvents();
    // Cut, its tool tip shows the whole text as it is, not as markup.
    EXPECT_TRUE(label.text().contains(c_ellipsis));
    EXPECT_EQ(label.toolTip(), plain_tool_tip(QStringLiteral("<b>a&b</b>.txt")));
    EXPECT_TRUE(label.toolTip().contains(QStringLiteral("&lt;b&gt;")));
}

// Message boxes (error alerts, the delete confirmation, the settings notice) cannot be made
// narrower than their text: a word too long for a line is cut in the middle there.
TEST_F(long_path_test, alerts_cut_a_long_path_and_stay_on_the_screen)
{
    const QString message = QStringLiteral("Cannot open\n") + long_path();
    std::unique_ptr<QMessageBox> box(make_alert(nullptr, QStringLiteral("Error"), message));
    const QString shown = box->text();
    const QStringList lines = shown.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Cannot open"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("/home/user/"))) << shown.toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("report_final.txt"))) << shown.toStdString();
    EXPECT_TRUE(lines[1].contains(c_ellipsis));
    EXPECT_EQ(box->toolTip(), message);
    box->show();
    QCoreApplication::processEvents();
    EXPECT_LE(box->width(), box->screen()->availableGeometry().width());

    std::unique_ptr<QMessageBox> plain(make_alert(nullptr, QStringLiteral("Error"),
                                                  QStringLiteral("No room on /mnt/usb")));
    EXPECT_EQ(plain->text(), QStringLiteral("No room on /mnt/usb"));
    EXPECT_TRUE(plain->toolTip().isEmpty());
}

// The rename dialog's sample names are cells of a table: cut in the middle, whole on hover.
TEST_F(long_path_test, rename_samples_cut_long_names_in_the_middle)
{
    RenameFilesDlg rename;
    const auto* table = rename.findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->textElideMode(), Qt::ElideMiddle);
}

}  // namespace

// File icons: the choice by file kind, flags and file system, the batch through the traverse
// queue, the pictures of drives and connections, and the looks of panel rows.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/image_extractor.h"
#include "ui/jup_row_looks.h"
#include "wyn_file.h"

namespace {

// Checks how icons are picked for files, drives and panel rows, and how local files get their real
// icon later. A lookup in the cache answers at once with a shared placeholder and notes local
// files as pending. Scheduling then puts a job on the registry's traverse queue, which the tests
// run by hand with process_idle before letting Qt deliver the repaints. Icons are compared by
// cache key where the very same icon is expected, and by rendered pixels where two separately made
// icons should look alike.
[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

// An entry of a file system of the given type.
class typed_file : public wyn::wyn_file {
public:
    // Lets a test claim any file system type without having that file system: the first base
    // argument is null and the modification time starts out unset.
    typed_file(std::string path, std::uint32_t flags, int type)
        : wyn_file(nullptr, std::move(path), 0, wyn::c_not_a_date_time, flags, 0), type_(type)
    {
    }
    int get_file_type() const override { return type_; }

private:
    int type_;
};

std::shared_ptr<wyn::wyn_file> file(std::string path, std::uint32_t flags, int type)
{
    return std::make_shared<typed_file>(std::move(path), flags, type);
}

// The common pixel format matters because QImage's comparison also looks at the format, so equal
// pictures from different sources could otherwise differ.
QImage render(const QIcon& icon, int size)
{
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// An icon can be non-null and still draw nothing; one pixel that is not fully transparent is
// enough here.
bool has_paint(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// Counts its paint events.
class counting_view : public QWidget {
public:
    // Tests set this back to zero before a step, so that only repaints caused by that step are
    // counted.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

constexpr auto dir = wyn::file_flag_directory;
// The parent entry carries the directory flag too, so code that picks an icon has to test for the
// parent before it settles for a plain directory.
constexpr auto parent = wyn::file_flag_directory | wyn::file_flag_parent;

TEST(icons, own_pictures_exist_and_draw)
{
    for (const char* name :
         {"parent_folder.png", "network.png", "archive.png", "folder_history.png",
          "drive_ftp.png", "drive_sftp.png", "drive_ipod.png", "folder.png", "document.png",
          "status_terminal.png", "status_terminal2.png", "status_selection.png",
          "status_selection2.png", "status_file.png", "status_file2.png", "status_drive.png",
          "status_drive2.png"}) {
        const QIcon icon = named_image(QString::fromLatin1(name));
        ASSERT_FALSE(icon.isNull()) << name;
        EXPECT_TRUE(has_paint(render(icon, 16))) << name;
        // QIcon may hand out a smaller pixmap than asked for but does not enlarge one, so this
        // shows that the picture has enough pixels for 32 by 32.
        EXPECT_EQ(render(icon, 32).size(), QSize(32, 32)) << name;
    }
    EXPECT_TRUE(named_image(QStringLiteral("no_such_picture.png")).isNull());
    // No picture of the social network ships with this program.
    EXPECT_TRUE(named_image(QStringLiteral("drive_fb.png")).isNull());
}

TEST(icons, drive_pictures_by_path)
{
    const std::pair<std::string, const char*> cases[] = {
        {"ftp://host/dir", "drive_ftp.png"},
        {"FTP://HOST", "drive_ftp.png"},
        {"ssh://host", "drive_sftp.png"},
        {"SFtp://host/a", "drive_sftp.png"},
        {"ios://device-1/", "drive_ipod.png"},
        {"zip://home/a.zip/in", "archive.png"},
        {"7Z://a.7z", "archive.png"},
        {"tar://a.tar", "archive.png"},
        {"ftps://host", ""},
        {"http://host/page", ""},
        {"azip://a", ""},
        {"/media/usb", ""},
        {"zip:/x.zip:/a", ""},
        {"", ""},
    };
    for (const auto& [path, picture] : cases)
        EXPECT_EQ(drive_picture_name(path).toStdString(), picture) << path;

    // Mixed case again, this time through the function that returns the icon itself; pixels are
    // compared because the two icons come from separate calls.
    EXPECT_EQ(render(get_image_by_path("Ftp://h"), 32),
              render(named_image(QStringLiteral("drive_ftp.png")), 32));
    EXPECT_EQ(render(get_image_by_path("zip://a.zip"), 32),
              render(named_image(QStringLiteral("archive.png")), 32));
    // Paths without a picture of their own still get an icon.
    for (const std::string path : {"ftps://host", "/", "/no/such/volume"}) {
        const QIcon icon = get_image_by_path(path);
        EXPECT_TRUE(has_paint(render(icon, 32))) << path;
        // Guards against a fallback that draws something but picks a connection's picture for a
        // path that has none.
        EXPECT_NE(render(icon, 32), render(named_image(QStringLiteral("drive_ftp.png")), 32));
    }
}

// One lookup and the icon it should give. The flag is true for a row in the file list and false
// for a tab, and expected holds a keyword that the loop turns into one of the cache's shared
// icons.
struct choice_case {
    const char* name;
    std::shared_ptr<wyn::wyn_file> file;
    bool for_list;
    const char* expected;
};

TEST(icons, choice_by_kind_flags_and_file_system)
{
    jup_test::test_registry registry;
    auto cache = ImageExtractor::create();
    // The pairs that differ only in the flag carry the point: a directory on a network or in an
    // archive looks like a plain folder in the list but shows its file system on a tab. A network
    // file stays a document in both places, and the parent entry keeps its own icon everywhere.
    const choice_case cases[] = {
        {"no_file", nullptr, true, "dir"},
        {"parent_local", file("/a/..", parent, wyn::file_type_local), true, "parent"},
        {"parent_ftp", file("ftp://h/..", parent, wyn::file_type_network), true, "parent"},
        {"parent_archive_tab", file("zip://a/..", parent, wyn::file_type_archive), false,
         "parent"},
        {"ftp_file", file("ftp://h/a", 0, wyn::file_type_network), true, "document"},
        {"ftp_file_tab", file("ftp://h/a", 0, wyn::file_type_network), false, "document"},
        {"ftp_dir_row", file("ftp://h/d", dir, wyn::file_type_network), true, "dir"},
        {"ftp_dir_tab", file("ftp://h/d", dir, wyn::file_type_network), false, "network"},
        {"archive_dir_tab", file("zip://a/d", dir, wyn::file_type_archive), false, "archive"},
        {"archive_dir_row", file("zip://a/d", dir, wyn::file_type_archive), true, "dir"},
        {"other_dir_tab", file("ios://d/x", dir, wyn::file_type_plain), false, "dir"},
        {"local_file", file("/no/such/a.txt", 0, wyn::file_type_local), true, "document"},
        {"local_dir", file("/no/such/d", dir, wyn::file_type_local), false, "dir"},
    };
    for (const auto& c : cases) {
        // No view is passed, so a lookup must also work when there is nothing to repaint.
        const QIcon icon = cache->getImage(c.file, nullptr, c.for_list);
        const std::string expected = c.expected;
        // Any keyword not named in this chain, such as "document", stands for the default file
        // icon.
        const QIcon& want = expected == "dir"       ? cache->imageDefaultDir()
                            : expected == "parent"  ? cache->imageParentDir()
                            : expected == "network" ? cache->imageNetwork()
                            : expected == "archive" ? cache->imageArchive()
                                                    : cache->imageDefault();
        // Copies of a QIcon share their cache key, so equal keys mean the cache returned its
        // shared icon and not a lookalike.
        EXPECT_EQ(icon.cacheKey(), want.cacheKey()) << c.name;
    }
    EXPECT_EQ(render(cache->imageParentDir(), 16),
              render(named_image(QStringLiteral("parent_folder.png")), 16));
    EXPECT_EQ(render(cache->imageNetwork(), 16),
              render(named_image(QStringLiteral("network.png")), 16));
    // Only the two local files wait for their icons.
    EXPECT_TRUE(cache->hasPending());
}

TEST(icons, local_icons_resolve_in_one_batch_through_the_traverse_queue)
{
    // Declared before the cache, so the queue is still there for as long as the cache exists.
    jup_test::test_registry registry;
    jup_test::temp_dir folder;
    // These files really exist, since the desktop's icon is looked up by path.
    jup_test::write_file(folder / "notes.txt", "text\n");
    jup_test::write_file(folder / "page.html", "<html><body>x</body></html>\n");
    const auto notes = file(folder / "notes.txt", 0, wyn::file_type_local);
    const auto page = file(folder / "page.html", 0, wyn::file_type_local);
    const auto sub = file(folder.path(), dir, wyn::file_type_local);

    auto cache = ImageExtractor::create();
    counting_view view;
    view.resize(50, 50);
    view.show();
    // Showing the view causes a first paint of its own; handling it now keeps it out of the count
    // taken later.
    QApplication::processEvents();

    // First drawing: placeholders at once, nothing looked up yet.
    EXPECT_EQ(cache->getImage(notes, &view).cacheKey(), cache->imageDefault().cacheKey());
    EXPECT_EQ(cache->getImage(page, &view).cacheKey(), cache->imageDefault().cacheKey());
    EXPECT_EQ(cache->getImage(sub, &view).cacheKey(), cache->imageDefaultDir().cacheKey());
    // Scheduling only queues the work, so the icons are still pending afterwards.
    cache->scheduleResolving();
    EXPECT_TRUE(cache->hasPending());

    // The job holds the cache although the panel let it go.
    std::weak_ptr<ImageExtractor> watch = cache;
    auto keep = cache;
    cache.reset();
    EXPECT_FALSE(watch.expired());

    view.paints = 0;
    // Runs the queued job here and now. The repaint it asks for arrives as an event, which is why
    // the event loop has to turn before the count is read.
    registry.traverse_queue.process_idle();
    QApplication::processEvents();
    EXPECT_FALSE(keep->hasPending());
    EXPECT_GT(view.paints, 0);

    // Resolved: the desktop's icon, or the placeholder kept where the desktop has none.
    const auto expect_resolved = [&](const std::shared_ptr<wyn::wyn_file>& f,
                                     const QIcon& placeholder) {
        // Asks the desktop the same question as the cache should have asked, so the test passes
        // with whatever icon theme is installed, or with none.
        const QIcon desktop = workspace_icon_for_path(f->path);
        const QIcon now = keep->getImage(f, &view);
        if (desktop.isNull())
            EXPECT_EQ(now.cacheKey(), placeholder.cacheKey()) << f->path;
        else
            EXPECT_EQ(render(now, 16), render(desktop, 16)) << f->path;
    };
    expect_resolved(notes, keep->imageDefault());
    expect_resolved(page, keep->imageDefault());
    expect_resolved(sub, keep->imageDefaultDir());

    // A second drawing finds every icon and schedules nothing.
    EXPECT_FALSE(keep->hasPending());
    // With nothing pending this must not lead to another repaint, or drawing, scheduling and
    // repainting would chase each other for ever.
    keep->scheduleResolving();
    view.paints = 0;
    registry.traverse_queue.process_idle();
    QApplication::processEvents();
    EXPECT_EQ(view.paints, 0);

    // This was the test's last strong reference, so an expired watch shows that neither the queue
    // nor the finished job still holds the cache.
    keep.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(icons, batch_after_the_view_is_gone_does_no_harm)
{
    jup_test::test_registry registry;
    auto cache = ImageExtractor::create();
    {
        QWidget view;
        // The view's address is handed over, but the view dies at the end of this block, before
        // the job has run.
        cache->getImage(file("/no/such/file", 0, wyn::file_type_local), &view);
        cache->scheduleResolving();
    }
    cache.reset();
    // The job now runs with the view destroyed and the test's own reference to the cache given up.
    // Getting past this line without a crash is the whole check.
    registry.traverse_queue.process_idle();
    SUCCEED();
}

struct look_case {
    const char* name;
    std::uint32_t flags;
    int hours_ago;  // negative: no time
    row_font_kind font;
    row_colour_kind colour;
};

TEST(row_looks, font_and_colour_follow_flags_and_age)
{
    // Several rows settle which rule wins. A hidden directory keeps the directory font but takes
    // the hidden colour, and hidden also beats recent for something changed an hour ago. A package
    // does not get the directory font despite its directory flag. The rows at 71 and 73 hours
    // enclose a limit of three days.
    const look_case cases[] = {
        {"plain_old_file", 0, 100, row_font_kind::normal, row_colour_kind::standard},
        {"directory", wyn::file_flag_directory, -1, row_font_kind::directory,
         row_colour_kind::standard},
        {"hidden_directory", wyn::file_flag_directory | wyn::file_flag_hidden, 1,
         row_font_kind::directory, row_colour_kind::hidden},
        {"hidden_file", wyn::file_flag_hidden, 1, row_font_kind::hidden,
         row_colour_kind::hidden},
        {"package", wyn::file_flag_directory | wyn::file_flag_package, -1,
         row_font_kind::normal, row_colour_kind::standard},
        {"changed_71_hours_ago", 0, 71, row_font_kind::normal, row_colour_kind::recent},
        {"changed_73_hours_ago", 0, 73, row_font_kind::normal, row_colour_kind::standard},
        {"locked_link", wyn::file_flag_locked | wyn::file_flag_link, -1,
         row_font_kind::normal, row_colour_kind::standard},
    };
    // Cutting to whole seconds and the time the loop takes shift the ages by very little, and the
    // cases near the limit keep an hour's distance from it.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    for (const auto& c : cases) {
        auto f = file("/x", c.flags, wyn::file_type_local);
        // For a negative value the time stays unset, and such a file must not count as recent.
        if (c.hours_ago >= 0)
            f->modification_time = now - std::chrono::hours(c.hours_ago);
        EXPECT_EQ(row_font_for(*f), c.font) << c.name;
        EXPECT_EQ(row_colour_for(f), c.colour) << c.name;
    }

    const QFont base(QStringLiteral("DejaVu Sans"), 11);
    EXPECT_TRUE(make_row_font(base, row_font_kind::directory).bold());
    EXPECT_TRUE(make_row_font(base, row_font_kind::hidden).italic());
    EXPECT_EQ(make_row_font(base, row_font_kind::normal), base);
    QPalette palette;
    // An unlikely colour, so the last check can pass only if the standard colour is taken from the
    // palette and is not a fixed black.
    palette.setColor(QPalette::Text, QColor(1, 2, 3));
    EXPECT_EQ(row_text_colour(row_colour_kind::hidden, palette), QColor(Qt::darkGray));
    EXPECT_EQ(row_text_colour(row_colour_kind::recent, palette), QColor(Qt::blue));
    EXPECT_EQ(row_text_colour(row_colour_kind::standard, palette), QColor(1, 2, 3));
}

}  // namespace

// The status bar's widgets: each segment with its texts, switching segments, the free-space
// pie's colours and shares (probed in grabs of the bar), and the buttons of the segments.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include <QImage>
#include <QPushButton>
#include <QTest>

#include "core/commands/wyn_stub_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "core/panel/wyn_status_bar_context.h"
#include "core/panel/wyn_volume_info_reader.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/jup_status_bar.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using namespace std::chrono_literals;
constexpr std::uint64_t c_gb = 1024ull * 1024 * 1024;

// The local file system with volume figures from the test.
class scripted_volume_filesystem : public wyn::posix::wyn_posix_filesystem {
public:
    bool get_volume_stat(const std::string&, wyn::wyn_volume_stat& out,
                         wyn::wyn_error_handler&) override
    {
        std::lock_guard lock(mutex);
        if (!known)
            return false;
        out = stat;
        return true;
    }
    bool can_unmount_volume(const std::string&, wyn::wyn_error_handler&) override
    {
        std::lock_guard lock(mutex);
        return can_unmount;
    }

    std::mutex mutex;
    wyn::wyn_volume_stat stat{"Data", "EXT4", "Local disk", 30 * c_gb, 100 * c_gb, false};
    bool known = true;
    bool can_unmount = false;
};

using jup_test::cursor_view;

bool is_red(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}
bool is_dark_grey(QRgb pixel)
{
    return qGray(pixel) < 125 && std::abs(qRed(pixel) - qBlue(pixel)) < 12;
}

class status_bar_ui : public ::testing::Test {
protected:
    status_bar_ui()
    {
        jup_test::write_file(dir / "a.txt", std::string(1500, 'a'));
        jup_test::write_file(dir / "b.txt", "b");
        jup_test::write_file(dir / "bad\xff.txt", "x");
        panel.init(&view, nullptr);
        panel.set_current_path(dir.path(), 0);
        // A fresh volume reader each filling: every case sees the figures it scripted.
        bar.setDataSource([this](wyn::wyn_status_segment segment,
                                 wyn::wyn_status_bar_context& out) {
            if (segment != wyn::status_segment_volume)
                return wyn::wyn_status_bar_data_source().get_context(segment, out);
            wyn::wyn_volume_info_reader reader;
            reader.set_first_wait(10s);
            return out.volume_info().update(&panel, &reader);
        });
        bar.setFadeDuration(0);
        bar.resize(900, 30);
        bar.awakeFromNib();
        bar.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }
    void cursor_on(const std::string& name)
    {
        for (int row = 0; row < panel.get_file_count(true); ++row)
            if (panel.get_file(row)->path == dir / name || (name == ".." && row == 0))
                view.current = row;
    }
    void show_volume(const wyn::wyn_volume_stat& stat, bool known, bool can_unmount)
    {
        {
            std::lock_guard lock(volumes->mutex);
            volumes->stat = stat;
            volumes->known = known;
            volumes->can_unmount = can_unmount;
        }
        bar.setActiveSegment(wyn::status_segment_volume);
    }
    // The pixel of a grab of the whole bar at a point of the pie, from its centre.
    QRgb pie_pixel(int dx, int dy)
    {
        const QImage image = bar.grab().toImage();
        JUPVolumeSizeIndicator* pie = bar.volumeIndicator();
        const QPoint centre = pie->mapTo(&bar, pie->rect().center());
        return image.pixel(centre + QPoint(dx, dy));
    }
    std::string text(const char* key) { return reg.localize.load_string(key); }

    jup_test::temp_dir dir;
    std::shared_ptr<scripted_volume_filesystem> volumes =
        std::make_shared<scripted_volume_filesystem>();
    jup_test::test_registry reg{volumes};
    cursor_view view;
    wyn::wyn_context panel{wyn::location_left, true, 1020};
    JUPStatusBarController bar;
};

TEST_F(status_bar_ui, each_segment_shows_with_its_texts_and_the_model_sees_which)
{
    auto ui = bar.statusBarUI();
    EXPECT_EQ(reg.processor.get_status_bar()->get_ui(), ui);
    EXPECT_EQ(ui->get_active_segment(), wyn::status_segment_none);
    EXPECT_EQ(bar.activeSegment(), nullptr);

    cursor_on("a.txt");
    ui->set_active_segment(wyn::status_segment_file);
    EXPECT_EQ(ui->get_active_segment(), wyn::status_segment_file);
    EXPECT_EQ(bar.activeSegment(), bar.segmentView(2));
    EXPECT_TRUE(bar.segmentView(2)->isVisible());
    EXPECT_FALSE(bar.segmentView(3)->isVisible());
    EXPECT_EQ(bar.fieldText("fileName"), "a.txt");
    EXPECT_EQ(bar.fieldText("fileSize").toStdString(),
              text("IDS_STATUS_BAR_FILE_SIZE_PREFIX") + reg.localize.format_size(1500));

    cursor_on("bad\xff.txt");
    ui->set_active_segment(wyn::status_segment_file);  // the same segment: filled again
    EXPECT_EQ(bar.fieldText("fileName"), "<???>");

    panel.set_file_selected(1, true);
    panel.set_file_selected(2, true);
    int reported = 0;
    QObject::connect(&bar, &JUPStatusBarController::segmentActivated,
                     [&](int segment) { reported = segment; });
    bar.activateSelectionInfo();
    EXPECT_EQ(ui->get_active_segment(), wyn::status_segment_selection);
    EXPECT_EQ(reported, 4);
    EXPECT_TRUE(bar.segmentView(4)->isVisible());
    EXPECT_FALSE(bar.segmentView(2)->isVisible());
    EXPECT_EQ(bar.fieldText("selectionCount").toStdString(),
              "2" + text("IDS_STATUS_BAR_SELECTION_COUNT_DELIMITER") + "3" +
                  text("IDS_STATUS_BAR_SELCETION_COUNT_POSTFIX"));

    show_volume({"Data", "EXT4", "Local disk", 30 * c_gb, 100 * c_gb, false}, true, false);
    EXPECT_EQ(ui->get_active_segment(), wyn::status_segment_volume);
    EXPECT_EQ(bar.fieldText("driveLabel"), "Data");
    EXPECT_EQ(bar.fieldText("driveFileSystem"), "Local disk, EXT4");
    EXPECT_EQ(bar.fieldText("driveFreeSpace").toStdString(),
              reg.localize.format_size(30 * c_gb) +
                  text("IDS_STATUS_BAR_DRIVE_SPACE_DELIMITER") +
                  reg.localize.format_size(100 * c_gb) +
                  text("IDS_STATUS_BAR_DRIVE_SPACE_POSTFIX"));

    bar.activateCmdLine();
    EXPECT_EQ(ui->get_active_segment(), wyn::status_segment_cmd_line);
    EXPECT_TRUE(bar.cmdLinePlace()->isVisible());
}

TEST_F(status_bar_ui, the_pie_shows_the_used_share_red_from_80_percent_on_writable_volumes)
{
    struct pie_case {
        const char* what;
        std::uint64_t free_gb;
        bool read_only;
        bool known;
        int used;      // the indicator's share, -1 for none
        bool warning;  // red
    };
    const pie_case cases[] = {
        {"80 % used", 20, false, true, 80, true},
        {"79 % used", 21, false, true, 79, false},
        {"read-only and full", 0, true, true, 100, false},
        {"nothing used", 100, false, true, 0, false},
        {"figures unknown", 0, false, false, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show_volume({"V", "EXT4", "", c.free_gb * c_gb, 100 * c_gb, c.read_only}, c.known,
                    false);
        EXPECT_EQ(bar.volumeIndicator()->usedPercent(), c.used);
        EXPECT_EQ(bar.volumeIndicator()->isWarning(), c.warning);
        EXPECT_EQ(bar.volumeIndicator()->volumeIsReadOnly(), c.read_only);
        // Three o'clock is inside the slice from 25 % used on; nine o'clock from 75 %.
        const QRgb left = pie_pixel(-3, 0);
        const QRgb right = pie_pixel(3, 0);
        if (c.used >= 75) {
            EXPECT_TRUE(c.warning ? is_red(left) : is_dark_grey(left)) << std::hex << left;
            EXPECT_TRUE(c.warning ? is_red(right) : is_dark_grey(right)) << std::hex << right;
        } else {
            // No share at all: the inside shows the bar's background.
            EXPECT_GT(qGray(left), 130) << std::hex << left;
            EXPECT_GT(qGray(right), 130) << std::hex << right;
        }
        if (c.used < 0)
            EXPECT_EQ(bar.fieldText("driveFreeSpace").toStdString(),
                      text("IDS_STATUS_BAR_DRIVE_SPACE_NA"));
        if (c.read_only)
            EXPECT_EQ(bar.fieldText("driveFreeSpace").toStdString(),
                      reg.localize.format_size(100 * c_gb) +
                          text("IDS_STATUS_BAR_DRIVE_SPACE_READ_ONLY"));
    }
}

TEST_F(status_bar_ui, the_unmount_button_shows_only_for_volumes_that_can_be_unmounted)
{
    std::vector<wyn::wyn_action> actions;
    for (auto action : {wyn::wyn_action::unmount_volume, wyn::wyn_action::select_single,
                        wyn::wyn_action::select_group, wyn::wyn_action::select_invert})
        reg.processor.set_command_factory(
            action, [&](auto context, wyn::wyn_action asked, const wyn::wyn_run_details&) {
                actions.push_back(asked);
                return std::make_shared<wyn::command::wyn_stub_command>(context, asked, false,
                                                                       false);
            });
    const wyn::wyn_volume_stat stat{"V", "EXT4", "", 50 * c_gb, 100 * c_gb, false};
    show_volume(stat, true, false);
    EXPECT_FALSE(bar.unmountButton()->isVisible());
    show_volume(stat, true, true);
    EXPECT_TRUE(bar.unmountButton()->isVisible());
    QTest::mouseClick(bar.unmountButton(), Qt::LeftButton);
    show_volume(stat, true, false);
    EXPECT_FALSE(bar.unmountButton()->isVisible());

    bar.activateSelectionInfo();
    QTest::mouseClick(bar.deselectButton(), Qt::LeftButton);
    QTest::mouseClick(bar.selectButton(), Qt::LeftButton);
    QTest::mouseClick(bar.invertButton(), Qt::LeftButton);
    EXPECT_EQ(actions, (std::vector<wyn::wyn_action>{
                           wyn::wyn_action::unmount_volume, wyn::wyn_action::select_single,
                           wyn::wyn_action::select_group, wyn::wyn_action::select_invert}));
}

TEST_F(status_bar_ui, a_grab_of_the_volume_segment_shows_its_texts_and_a_red_pie)
{
    show_volume({"Data", "EXT4", "", 10 * c_gb, 100 * c_gb, false}, true, true);
    const QImage image = bar.grab().toImage();
    ASSERT_EQ(image.size(), bar.size() * bar.devicePixelRatio());
    // Every text field that has a text has ink (dark pixels) where it sits.
    for (const char* name : {"driveLabel", "driveFileSystem", "driveFreeSpace"}) {
        SCOPED_TRACE(name);
        auto* field = bar.findChild<JQShadowTextField*>(name);
        ASSERT_NE(field, nullptr);
        const QRect area(field->mapTo(&bar, QPoint(0, 0)), field->size());
        int dark = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            for (int y = area.top(); y <= area.bottom(); ++y)
                dark += qGray(image.pixel(x, y)) < 80 ? 1 : 0;
        EXPECT_GT(dark, 5);
    }
    // 90 % used: the slice runs clockwise from twelve o'clock past nine o'clock and leaves
    // the wedge just left of twelve empty.
    EXPECT_TRUE(is_red(pie_pixel(-4, 0)));
    EXPECT_TRUE(is_red(pie_pixel(3, -4)));
    EXPECT_FALSE(is_red(pie_pixel(-1, -4)));
    // The top edge of the bar is the dark line, the body the lighter background.
    EXPECT_LT(qGray(image.pixel(5, 0)), 60);
    EXPECT_GT(qGray(image.pixel(bar.width() - 3, 15)), 120);
}

}  // namespace

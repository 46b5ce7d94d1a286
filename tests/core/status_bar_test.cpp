// The status-bar model over a real folder: which segment the active panel calls for, what each
// segment is filled with, and volume figures that come late or never.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "core/panel/wyn_status_bar.h"
#include "core/panel/wyn_status_bar_context.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/test_support.h"
#include "wyn_path_api.h"

namespace {

using namespace std::chrono_literals;
using wyn::wyn_status_segment;
using segments = std::vector<wyn_status_segment>;

constexpr std::uint64_t c_gb = 1024ull * 1024 * 1024;
// What a text that is not valid UTF-8 shows ("<???>").
const std::string c_placeholder = "<\?\?\?>";

// The local file system with volume figures from the test; a closed gate holds every volume
// read until it opens, as a hung network mount would.
class scripted_volume_filesystem : public wyn::posix::wyn_posix_filesystem {
public:
    bool get_volume_stat(const std::string&, wyn::wyn_volume_stat& out,
                         wyn::wyn_error_handler&) override
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        // Bounded, so that a model that waits for the read fails the test instead of hanging.
        gate_changed_.wait_for(lock, 30s, [this] { return gate_open_; });
        --waiting_;
        ++reads_;
        if (!known) return false;
        out = stat;
        return true;
    }
    bool can_unmount_volume(const std::string&, wyn::wyn_error_handler&) override
    {
        std::lock_guard lock(mutex_);
        return can_unmount;
    }

    void script(const wyn::wyn_volume_stat& figures, bool is_known, bool unmountable)
    {
        std::lock_guard lock(mutex_);
        stat = figures;
        known = is_known;
        can_unmount = unmountable;
    }
    void set_gate(bool open)
    {
        {
            std::lock_guard lock(mutex_);
            gate_open_ = open;
        }
        gate_changed_.notify_all();
    }
    int waiting() const
    {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    int reads() const
    {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    wyn::wyn_volume_stat stat{"Data", "EXT4", "Local disk", 30 * c_gb, 100 * c_gb, false};
    bool known = true;
    bool can_unmount = false;
    mutable std::mutex mutex_;
    std::condition_variable gate_changed_;
    bool gate_open_ = true;
    int waiting_ = 0;
    int reads_ = 0;
};

using jup_test::cursor_view;

// Shows and fills segments as the desktop's status bar does, and keeps what it showed.
class recording_status_bar : public wyn::wyn_status_bar_ui {
public:
    void set_active_segment(wyn_status_segment segment) override
    {
        shown.push_back(segment);
        current = segment;
        last = wyn::wyn_status_bar_context();
        last.set_active_segment(segment);
        filled = wyn::wyn_status_bar_data_source().get_context(segment, last);
    }
    wyn_status_segment get_active_segment() override { return current; }

    segments shown;
    wyn_status_segment current = wyn::status_segment_none;
    wyn::wyn_status_bar_context last;
    bool filled = false;
};

class status_bar_test : public ::testing::Test {
protected:
    status_bar_test()
    {
        std::filesystem::create_directory(dir / "sub");
        jup_test::write_file(dir / "a.txt", std::string(1000, 'a'));
        jup_test::write_file(dir / "b.txt", std::string(1000, 'b'));
        for (const char* name : {"c.txt", "d.txt", "e.txt", "f.txt", "g.txt", "h.txt"})
            jup_test::write_file(dir / name, "small");
        jup_test::write_file(dir / "bad\xff.txt", "x");
        panel.init(&view, nullptr);
        panel.set_current_path(dir.path(), 0);
        bar.set_ui(ui);
        bar.volume_reader().set_first_wait(60s);
    }
    ~status_bar_test() override { volumes->set_gate(true); }

    int row_of(const std::string& name)
    {
        for (int row = 0; row < panel.get_file_count(true); ++row) {
            std::string filename;
            wyn::path_api::split_path(panel.get_file(row)->path, nullptr, nullptr, nullptr,
                                      &filename);
            if (panel.get_file(row)->path == name || filename == name) return row;
        }
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    void cursor_on(const std::string& name) { view.current = row_of(name); }
    void idle() { fixture.processor.process_idle(); }
    std::string text(const char* key) { return fixture.localize.load_string(key); }
    std::string size(std::uint64_t bytes) { return fixture.localize.format_size(bytes); }

    jup_test::temp_dir dir;
    std::shared_ptr<scripted_volume_filesystem> volumes =
        std::make_shared<scripted_volume_filesystem>();
    jup_test::test_registry fixture{volumes};
    wyn::wyn_status_bar& bar =
        *dynamic_cast<wyn::wyn_status_bar*>(fixture.processor.get_status_bar());
    cursor_view view;
    wyn::wyn_context panel{wyn::location_left, true, 1};
    std::shared_ptr<recording_status_bar> ui = std::make_shared<recording_status_bar>();
};

// ------------------------------------------------------------------------------------------
// Segments

TEST_F(status_bar_test, the_segment_follows_the_cursor_and_the_selection)
{
    cursor_on("..");
    idle();
    EXPECT_EQ(ui->shown, (segments{wyn::status_segment_volume}));

    cursor_on("a.txt");
    idle();
    cursor_on("b.txt");  // another file: the segment is filled again
    idle();
    idle();  // nothing changed
    EXPECT_EQ(ui->shown, (segments{wyn::status_segment_volume, wyn::status_segment_file,
                                   wyn::status_segment_file}));
    EXPECT_EQ(ui->last.file_info().format_name(true), "b.txt");

    cursor_on("sub");
    idle();
    EXPECT_EQ(ui->current, wyn::status_segment_volume);

    panel.set_file_selected(row_of("a.txt"), true);
    idle();
    EXPECT_EQ(ui->current, wyn::status_segment_selection);
    EXPECT_EQ(ui->last.selection_info().selected_count(), 1u);

    cursor_on("b.txt");
    panel.set_file_selected(row_of("a.txt"), false);
    idle();
    EXPECT_EQ(ui->current, wyn::status_segment_file);
}

TEST_F(status_bar_test, segments_are_asked_for_directly_and_dropped_without_a_status_bar)
{
    // As the command line asks when typing starts it.
    fixture.processor.get_status_bar()->activate_segment(wyn::status_segment_cmd_line);
    EXPECT_EQ(ui->shown, (segments{wyn::status_segment_cmd_line}));
    EXPECT_FALSE(ui->filled);  // the command line has nothing to fill

    bar.set_ui(nullptr);
    bar.activate_segment(wyn::status_segment_file);
    cursor_on("a.txt");
    idle();
    EXPECT_EQ(ui->shown.size(), 1u);
}

TEST_F(status_bar_test, without_an_active_panel_the_volume_segment_is_chosen_and_nothing_fills)
{
    jup_test::test_registry bare;
    wyn::wyn_status_bar& other =
        *dynamic_cast<wyn::wyn_status_bar*>(bare.processor.get_status_bar());
    EXPECT_EQ(other.find_active_view_apropriate_segment(), wyn::status_segment_volume);
    wyn::wyn_status_bar_context context;
    EXPECT_FALSE(wyn::wyn_status_bar_data_source().get_context(wyn::status_segment_file, context));
}

// ------------------------------------------------------------------------------------------
// What the segments show

TEST_F(status_bar_test, file_part_describes_the_cursor_file_or_for_the_parent_entry_the_folder)
{
    wyn::wyn_status_bar_data_source source;
    wyn::wyn_status_bar_context context;
    cursor_on("a.txt");
    ASSERT_TRUE(source.get_context(wyn::status_segment_file, context));
    const auto& file = context.file_info();
    EXPECT_EQ(file.format_name(true), "a.txt");
    EXPECT_EQ(file.format_name(false), dir / "a.txt");
    EXPECT_EQ(file.size(), 1000u);
    EXPECT_EQ(file.format_size(), text("IDS_STATUS_BAR_FILE_SIZE_PREFIX") + size(1000));
    const auto native = std::any_cast<std::uint32_t>(
        panel.get_file(row_of("a.txt"))->get_property(wyn::property_native_attributes));
    EXPECT_EQ(file.format_attr(),
              text("IDS_STATUS_BAR_FILE_ATTRIBUTES_PREFIX") + volumes->print_attributes(native));
    wyn::wyn_file_stat stat;
    volumes->get_file_stat(dir / "a.txt", stat, wyn::silent_error_handler);
    EXPECT_EQ(file.format_extra(),
              text("IDS_STATUS_BAR_FILE_EXTRA_INFO_PREFIX") + stat.description);

    cursor_on("..");
    ASSERT_TRUE(source.get_context(wyn::status_segment_file, context));
    EXPECT_EQ(context.file_info().path(), dir.path());
}

TEST_F(status_bar_test, names_that_are_not_utf8_show_as_placeholder_but_paths_keep_their_bytes)
{
    cursor_on(dir / "bad\xff.txt");
    wyn::wyn_status_bar_context context;
    ASSERT_TRUE(context.file_info().update(&panel));
    EXPECT_EQ(context.file_info().format_name(true), c_placeholder);
    EXPECT_EQ(context.file_info().format_name(false), dir / "bad\xff.txt");

    const std::pair<std::string, std::string> texts[] = {
        {"h\xc3\xa9llo", "h\xc3\xa9llo"},  // é
        {"\xe2\x82\xac", "\xe2\x82\xac"},  // €
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xc3", c_placeholder},              // cut short
        {"\xc0\xaf", c_placeholder},          // overlong
        {"\xed\xa0\x80", c_placeholder},      // surrogate
        {"\xf4\x90\x80\x80", c_placeholder},  // past U+10FFFF
    };
    for (const auto& [in, out] : texts) EXPECT_EQ(wyn::status_display_text(in), out);
}

TEST_F(status_bar_test, selection_part_counts_selected_files_and_their_bytes)
{
    panel.set_file_selected(row_of("a.txt"), true);
    panel.set_file_selected(row_of("b.txt"), true);
    panel.set_file_selected(row_of(".."), true);  // never selected
    panel.set_file_selected(row_of("sub"), true);  // counted, with 0 bytes
    wyn::wyn_status_bar_context context;
    ASSERT_TRUE(
        wyn::wyn_status_bar_data_source().get_context(wyn::status_segment_selection, context));
    const auto& selection = context.selection_info();
    EXPECT_EQ(selection.selected_count(), 3u);
    EXPECT_EQ(selection.row_count(), 10);
    EXPECT_EQ(selection.selected_bytes(), 2000u);
    EXPECT_EQ(selection.format_count(), "3" + text("IDS_STATUS_BAR_SELECTION_COUNT_DELIMITER") +
                                            "10" + text("IDS_STATUS_BAR_SELCETION_COUNT_POSTFIX"));
    EXPECT_EQ(selection.format_size(), text("IDS_STATUS_BAR_SELECTION_SIZE_PREFIX") + size(2000));
}

TEST_F(status_bar_test, volume_part_space_text_share_and_pie_warning)
{
    constexpr std::uint64_t all_ones = wyn::c_volume_bytes_unknown;
    struct volume_case {
        const char* what;
        std::uint64_t free;
        std::uint64_t total;
        bool read_only;
        bool known;
        int percent;
        bool low;
        std::string space;
    };
    const std::string na = text("IDS_STATUS_BAR_DRIVE_SPACE_NA");
    const std::string ro = text("IDS_STATUS_BAR_DRIVE_SPACE_READ_ONLY");
    const auto free_of = [&](std::uint64_t free, std::uint64_t total) {
        return size(free) + text("IDS_STATUS_BAR_DRIVE_SPACE_DELIMITER") + size(total) +
               text("IDS_STATUS_BAR_DRIVE_SPACE_POSTFIX");
    };
    const volume_case cases[] = {
        {"80 % used", 20 * c_gb, 100 * c_gb, false, true, 20, true,
         free_of(20 * c_gb, 100 * c_gb)},
        {"79 % used", 21 * c_gb, 100 * c_gb, false, true, 21, false,
         free_of(21 * c_gb, 100 * c_gb)},
        {"read-only and full", 0, 100 * c_gb, true, true, 0, false, size(100 * c_gb) + ro},
        {"unknown figures", all_ones, all_ones, false, true, -1, false, na},
        {"unknown free only", all_ones, 100 * c_gb, false, true, -1, false, na},
        {"unknown and read-only", all_ones, all_ones, true, true, -1, false, na + ro},
        {"figures not read", 20, 100, false, false, -1, false, na},
        {"empty volume", 0, 0, false, true, 0, false, free_of(0, 0)},
        {"past 2^57 bytes", 1ull << 63, all_ones - 1, false, true, 50, false,
         free_of(1ull << 63, all_ones - 1)},
    };
    for (const auto& c : cases) {
        volumes->script({"Data", "EXT4", "Local disk", c.free, c.total, c.read_only}, c.known,
                        false);
        wyn::wyn_volume_info_reader reader;
        reader.set_first_wait(60s);
        wyn::wyn_status_bar_context context;
        ASSERT_TRUE(context.volume_info().update(&panel, &reader));
        const auto& volume = context.volume_info();
        EXPECT_EQ(volume.free_space_as_percent(), c.percent) << c.what;
        EXPECT_EQ(volume.is_space_known(), c.percent >= 0) << c.what;
        EXPECT_EQ(volume.is_space_low(), c.low) << c.what;
        EXPECT_EQ(volume.format_space(), c.space) << c.what;
        EXPECT_EQ(volume.is_read_only(), c.known && c.read_only) << c.what;
    }
}

TEST_F(status_bar_test, volume_part_names_the_volume_and_offers_unmount_only_where_possible)
{
    struct naming_case {
        wyn::wyn_volume_stat stat;
        bool can_unmount;
        std::string file_system;
        std::string label;
    };
    const naming_case cases[] = {
        {{"Data", "EXT4", "Local disk", 1, 2, false}, false, "Local disk, EXT4", "Data"},
        {{"Stick", "VFAT", "", 1, 2, false}, true, "VFAT", "Stick"},
        {{"Bad\xfe", "VFAT", "Removable disk", 1, 2, false},
         true,
         "Removable disk, VFAT",
         c_placeholder},
    };
    for (const auto& c : cases) {
        volumes->script(c.stat, true, c.can_unmount);
        wyn::wyn_volume_info_reader reader;
        reader.set_first_wait(60s);
        wyn::wyn_status_bar_context context;
        ASSERT_TRUE(context.volume_info().update(&panel, &reader));
        EXPECT_EQ(context.volume_info().can_unmount(), c.can_unmount) << c.label;
        EXPECT_EQ(context.volume_info().format_file_system(), c.file_system);
        EXPECT_EQ(context.volume_info().format_label(), c.label);
        EXPECT_EQ(context.volume_info().format_current_path(), dir.path());
    }
}

TEST_F(status_bar_test, records_compare_the_data_of_their_segment_only)
{
    wyn::wyn_status_bar_context a, b;
    a.set_active_segment(wyn::status_segment_cmd_line);
    b.set_active_segment(wyn::status_segment_cmd_line);
    cursor_on("a.txt");
    a.file_info().update(&panel);
    EXPECT_TRUE(a == b);

    a.set_active_segment(wyn::status_segment_file);
    b.set_active_segment(wyn::status_segment_file);
    EXPECT_FALSE(a == b);
    b.file_info().update(&panel);
    EXPECT_TRUE(a == b);

    a.set_active_segment(7);
    b.set_active_segment(7);
    EXPECT_FALSE(a == b);
}

// ------------------------------------------------------------------------------------------
// Volume figures off the main thread

TEST_F(status_bar_test, a_hung_volume_read_never_holds_up_the_idle_step)
{
    bar.volume_reader().set_first_wait(0ms);
    bar.volume_reader().set_refresh_age(0ms);
    volumes->set_gate(false);

    cursor_on("..");
    idle();  // shows the volume segment, whose read hangs
    ASSERT_EQ(ui->shown, (segments{wyn::status_segment_volume}));
    EXPECT_TRUE(ui->filled);
    EXPECT_FALSE(ui->last.volume_info().is_space_known());
    EXPECT_EQ(ui->last.volume_info().format_space(), text("IDS_STATUS_BAR_DRIVE_SPACE_NA"));
    ASSERT_TRUE(jup_test::pump_until(fixture, [&] { return volumes->waiting() == 1; }));

    // Further idle steps and fills neither wait nor pile up reads of the same path.
    idle();
    bar.activate_segment(wyn::status_segment_volume);
    EXPECT_EQ(bar.volume_reader().reads_under_way(), 1u);
    EXPECT_EQ(volumes->waiting(), 1);

    // Once the read comes back, the volume segment is filled again with its figures.
    volumes->set_gate(true);
    ASSERT_TRUE(jup_test::pump_until(fixture, [&] {
        idle();
        return ui->last.volume_info().is_space_known();
    }));
    EXPECT_EQ(ui->current, wyn::status_segment_volume);
    EXPECT_EQ(ui->last.volume_info().total_bytes(), 100 * c_gb);
    EXPECT_EQ(ui->last.volume_info().free_bytes(), 30 * c_gb);

    // A refresh that hangs shows the last figures known meanwhile.
    ASSERT_TRUE(jup_test::pump_until(fixture, [&] {
        idle();
        return bar.volume_reader().reads_under_way() == 0;
    }));
    volumes->set_gate(false);
    volumes->script({"Data", "EXT4", "Local disk", 10 * c_gb, 100 * c_gb, false}, true, false);
    bar.activate_segment(wyn::status_segment_volume);
    EXPECT_EQ(ui->last.volume_info().free_bytes(), 30 * c_gb);
    volumes->set_gate(true);
    EXPECT_TRUE(jup_test::pump_until(fixture, [&] {
        idle();
        return ui->last.volume_info().free_bytes() == 10 * c_gb;
    }));
}

TEST_F(status_bar_test, figures_of_another_path_do_not_refill_the_segment)
{
    bar.volume_reader().set_first_wait(0ms);
    volumes->set_gate(false);
    cursor_on("a.txt");
    idle();  // the file segment shows
    wyn::wyn_volume_info info;
    EXPECT_FALSE(bar.volume_reader().lookup(volumes, dir / "sub", info));
    volumes->set_gate(true);
    ASSERT_TRUE(jup_test::pump_until(fixture, [&] {
        idle();
        return bar.volume_reader().reads_under_way() == 0;
    }));
    EXPECT_EQ(ui->shown, (segments{wyn::status_segment_file}));
    EXPECT_TRUE(bar.volume_reader().lookup(volumes, dir / "sub", info));
    EXPECT_EQ(info.stat.total_bytes, 100 * c_gb);
}

}  // namespace

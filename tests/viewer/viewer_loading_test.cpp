// The viewer's entry and the loading of files: local files whole, other file systems up to
// the copy limit with the cut told, failures reported once, and no file that blocks.
#include <sys/stat.h>
#include <unistd.h>

#include "support/qt_test_app.h"
#include "support/viewer_fixture.h"
#include "viewer/window/jup_viewer_controller.h"
#include "viewer/core/wyn_viewer_stream.h"
#include "viewer/core/wyn_viewer_text_render.h"

namespace {

using jup_test::test_log;
using namespace wyn::viewer;

// Follows a path from view_file() to a window, then tests the stream underneath by itself. The
// stream either opens and serves byte ranges, from which the text render takes its rows, or fails
// with a report to the dialogs. Local files keep their full length; those of the other file
// system, mem, stop at a limit. Later tests shrink a file while it is open and read one stream
// from several threads. The Qt application is registered here, ahead of the tests, because windows
// need one.
const auto* const qt_app = jup_test::add_qt_application();

class viewer_loading : public jup_test::viewer_test {
protected:
    static std::size_t windows()
    {
        // The cast is unchecked: a UI must already be published, and it must be a cocoa_viewer_ui.
        return static_cast<cocoa_viewer_ui&>(**viewer_ui()).controllers().size();
    }
};

TEST_F(viewer_loading, entry_publishes_the_viewer_and_its_windows)
{
    test_log().clear();
    wyn::wyn_bundle_plugin_arg arg{&reg.registry, wyn::wyn_log::instance_ptr()};
    std::shared_ptr<wyn::wyn_viewer_plugin> out;
    EXPECT_EQ(create_viewer_plugin(&arg, out), 0);
    EXPECT_EQ(out, g_viewer);
    EXPECT_EQ(&viewer(), g_viewer.get());
    ASSERT_TRUE(*viewer_ui());
    EXPECT_TRUE(test_log().contains("Viewer plugin loaded"));

    // Idle before any window does nothing visible.
    test_log().clear();
    out->process_idle();
    EXPECT_TRUE(test_log().messages().empty());
}

TEST_F(viewer_loading, view_file_outcomes)
{
    sh("printf 'hello\\n' > a.txt && : > empty.txt && mkfifo pipe && mkdir folder");
    struct view_case {
        const char* name;
        std::string path;
        std::size_t reports;
        bool reaches_ui;
    };
    // A path that no file system takes fails without a report, while a file that cannot be loaded
    // gives exactly one. An empty file is no failure and gets its window.
    const view_case cases[] = {
        {"no file system takes the path", "nowhere:/x", 0, false},
        {"missing file", path("missing.txt"), 1, false},
        {"fifo", path("pipe"), 1, false},
        {"folder", path("folder"), 1, false},
        {"empty file", path("empty.txt"), 0, true},
        {"text file", path("a.txt"), 0, true},
        {"missing file of another file system", mem->path("none"), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reg.dialogs.reported.clear();
        test_log().clear();
        // Windows of earlier cases count too, so only the difference tells what this call did.
        const std::size_t before = windows();
        EXPECT_EQ(plugin->view_file(c.path, {}), c.reaches_ui);
        EXPECT_EQ(reg.dialogs.reported.size(), c.reports);
        EXPECT_EQ(windows() - before, c.reaches_ui ? 1u : 0u);
    }
}

TEST_F(viewer_loading, same_path_twice_reaches_the_ui_twice)
{
    sh("printf 'x' > a.txt");
    EXPECT_TRUE(plugin->view_file(path("a.txt"), {}));
    EXPECT_TRUE(plugin->view_file(path("a.txt"), {}));
    EXPECT_EQ(windows(), 2u);
}

TEST_F(viewer_loading, fifo_is_refused_at_once_with_a_file_system_error)
{
    // Nothing writes to this fifo, so an ordinary blocking open for reading would wait forever and
    // hang the test.
    sh("mkfifo pipe");
    wyn_viewer_stream stream;
    stream.set_file_name(path("pipe"));
    EXPECT_FALSE(stream.open());
    // The stream reports by itself. The fifo case of view_file() also expects one report, so
    // view_file() must not add a second.
    ASSERT_EQ(reg.dialogs.reported.size(), 1u);
    EXPECT_NE(reg.dialogs.reported[0].find("status_error_not_implemented"), std::string::npos);
}

TEST_F(viewer_loading, large_local_file_shows_its_last_row)
{
    // 20 MiB of numbered rows, then a last row of its own.
    sh("seq 1 2800000 > big.txt && printf 'the last row' >> big.txt");
    auto render = open(path("big.txt"), text_options());
    ASSERT_TRUE(render);
    const auto& stream = *render->get_stream();
    // The numbered rows take 21288896 bytes and the last row 12, which is above 20 MiB (20971520)
    // and about twice the limit for other file systems.
    EXPECT_GT(stream.get_length(), 20u << 20);
    EXPECT_FALSE(stream.is_truncated());
    // The last row has no line break after it and still counts.
    EXPECT_EQ(render->get_row_count(), 2800001);
    std::wstring text;
    EXPECT_TRUE(render->get_text(2800000, 1, text));
    EXPECT_EQ(text, L"the last row");
    EXPECT_TRUE(render->get_text(2799999, 1, text));
    EXPECT_EQ(text, L"2800000");
    // Column 0 holds the line number, counted from 1, so row index 2800000 shows 2800001.
    EXPECT_TRUE(render->get_text(2800000, 0, text));
    EXPECT_EQ(text, L"2800001");
}

TEST_F(viewer_loading, other_file_systems_stop_at_the_limit_and_say_so)
{
    struct size_case {
        std::uint64_t size;
        std::uint64_t loaded;
        bool truncated;
    };
    // The limit is 10 MiB. A file of exactly that size is whole, and one byte more makes it cut.
    const size_case cases[] = {
        {0, 0, false},
        {10485760, 10485760, false},
        {10485761, 10485760, true},
        {20u << 20, 10485760, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        mem->add_file(mem->path("f"), std::string(c.size, 'a'));
        wyn_viewer_stream stream;
        stream.set_file_name(mem->path("f"));
        ASSERT_TRUE(stream.open());
        EXPECT_EQ(stream.get_length(), c.loaded);
        EXPECT_EQ(stream.is_truncated(), c.truncated);
        EXPECT_EQ(stream.full_size(), std::optional<std::uint64_t>(c.size));
        EXPECT_FALSE(stream.is_local());
    }
}

TEST_F(viewer_loading, local_file_truncated_while_open_reads_empty_rows)
{
    sh("seq 1 200000 > shrinking.txt");
    auto render = open(path("shrinking.txt"), text_options());
    ASSERT_TRUE(render);
    ASSERT_EQ(render->get_row_count(), 200000);
    ASSERT_EQ(::truncate(path("shrinking.txt").c_str(), 0), 0);
    // Filled beforehand, so the check below proves that a failed read clears the string.
    std::wstring text = L"x";
    // Rows whose blocks were never read now read nothing.
    EXPECT_FALSE(render->get_text(199999, 1, text));
    EXPECT_TRUE(text.empty());
    ASSERT_EQ(::unlink(path("shrinking.txt").c_str()), 0);
    // Only that these calls return is checked, not what they give.
    for (std::int64_t row : {0, 100000, 199999}) render->get_text(row, 1, text);
    wyn::viewer::wyn_viewer_bytes bytes;
    // The file had 1288895 bytes when opened, so offset 1048576 lies within that length: the read
    // fails because the bytes are gone.
    EXPECT_FALSE(render->get_stream()->get_data(1 << 20, 10, bytes));
}

TEST_F(viewer_loading, get_data_refuses_ranges_past_the_end)
{
    sh("printf 'abcdef' > six");
    mem->add_file(mem->path("six"), "abcdef");
    for (const auto& file : {path("six"), mem->path("six")}) {
        SCOPED_TRACE(file);
        wyn_viewer_stream stream;
        stream.set_file_name(file);
        ASSERT_TRUE(stream.open());
        wyn_viewer_bytes bytes;
        // 4 + 3 is one past the six bytes, and the range is refused whole, not shortened.
        EXPECT_FALSE(stream.get_data(4, 3, bytes));
        // Offset plus count wraps around to 1 here, which a plain comparison of the sum with the
        // length would accept.
        EXPECT_FALSE(stream.get_data(~0ull, 2, bytes));
        ASSERT_TRUE(stream.get_data(2, 4, bytes));
        EXPECT_EQ(std::string(bytes.data(), bytes.size()), "cdef");
    }
}

TEST_F(viewer_loading, reads_across_cache_blocks_from_several_threads)
{
    // Bytes whose value tells their offset, over many 64 KiB blocks.
    std::string data(3 << 20, '\0');
    // The pattern does not repeat in step with the blocks: offset 0 holds 0 and offset 65536 holds
    // 175, so a block served in place of its neighbour shows up.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7) % 251);
    jup_test::write_file(path("blocks"), data);
    wyn_viewer_stream stream;
    stream.set_file_name(path("blocks"));
    ASSERT_TRUE(stream.open());
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            std::uint64_t offset = static_cast<std::uint64_t>(t) * 1000;
            for (int i = 0; i < 2000; ++i) {
                // Offsets stay 200000 short of the end and counts reach at most 150000, so each
                // range is valid and a refusal is an error. The longest can touch four blocks.
                offset = (offset * 6364136223846793005ull + 1442695040888963407ull) %
                         (data.size() - 200000);
                const std::uint64_t count = 1 + offset % 150000;
                wyn_viewer_bytes bytes;
                if (!stream.get_data(offset, count, bytes) ||
                    std::string_view(bytes.data(), bytes.size()) !=
                        std::string_view(data).substr(offset, count))
                    ++wrong;
            }
        });
    }
    // The threads use the stream, the data and the counter by reference, so they must end before
    // these are checked or destroyed.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

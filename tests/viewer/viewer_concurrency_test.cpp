// Enumeration, search and cell reads at once on one file: the run that ThreadSanitizer
// checks (see the README).
#include "support/viewer_fixture.h"
#include "viewer/core/wyn_viewer_search.h"

namespace {

using namespace wyn::viewer;

class viewer_concurrency : public jup_test::viewer_test {};

TEST_F(viewer_concurrency, enumeration_search_and_cell_reads_at_once)
{
    sh("seq 1 400000 > numbers");
    auto source = std::make_shared<wyn_viewer_data_source>();
    ASSERT_TRUE(source->construct_render(path("numbers"), text_options()));
    auto render = source->render();
    ASSERT_TRUE(render->start_enum(nullptr));

    // Cell reads of the counted rows on two threads while the enumeration runs.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t) {
        readers.emplace_back([&, t] {
            std::wstring text;
            std::uint64_t seed = 7 + static_cast<std::uint64_t>(t);
            while (!stop) {
                const auto rows = render->get_row_count();
                if (!rows) continue;
                seed = seed * 6364136223846793005ull + 1;
                const auto row =
                    static_cast<std::int64_t>((seed >> 33) % static_cast<std::uint64_t>(rows));
                if (!render->get_text(row, 1, text) || text != std::to_wstring(row + 1)) ++wrong;
            }
        });
    }
    wyn_viewer_search_engine engine;
    wyn_viewer_search_engine late;
    // Started before the enumeration is done: finds nothing, and says so.
    ASSERT_TRUE(late.start_search(render, 1, L"1", nullptr));
    wait_ready(*render);
    ASSERT_TRUE(engine.start_search(render, 1, L"99999", nullptr));
    for (int i = 0; i < 60000 && !engine.is_search_ready(); ++i) {
        // The main thread reads results while the search runs: they appear only when done.
        EXPECT_TRUE(engine.result_size() == 0 || engine.is_search_ready());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    for (auto& t : readers) t.join();
    ASSERT_TRUE(engine.is_search_ready());
    EXPECT_EQ(wrong.load(), 0);
    // 99999 and 199999, 299999, 399999; 99999x for x in 0..9 is past 400000.
    EXPECT_EQ(engine.result_size(), 4u);
    for (int i = 0; i < 60000 && !late.is_search_ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(late.is_search_ready());
}

}  // namespace

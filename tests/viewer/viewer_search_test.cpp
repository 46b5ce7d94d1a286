// The viewer's search: hits in a column, case ignored in any language, the hex column, the
// cap on stored hits, and the history shared with the find dialog.
#include "support/viewer_fixture.h"
#include "viewer/core/wyn_viewer_search.h"

namespace {

using namespace wyn::viewer;

// Runs the search engine over small files and compares the hits, as row and offset pairs, with
// lists worked out by hand. find() starts a search, waits for it and copies the hits; the tests
// then query the same engine for ranges, the active hit and the truncation flag. The engine and
// its callback are shared by the calls within a test, so a later search replaces the hits of an
// earlier one. The last test covers the search history and its stored option without using the
// engine.
class viewer_search : public jup_test::viewer_test {
protected:
    // Counts only the end of a search; the hits themselves are read from the engine.
    struct done_counter : search_engine_callback {
        void on_find_text_in_cell(std::int64_t, std::int32_t) override {}
        void on_find_text_done() override { ++done; }
        int done = 0;
    };

    // The hits of `needle` in `column` of the file, as {row, offset}.
    std::vector<std::pair<std::int64_t, std::int32_t>> find(
        const std::shared_ptr<wyn_viewer_render>& render, std::int32_t column,
        const std::wstring& needle)
    {
        // The hits are copied only after the wait, because the search goes on after start_search
        // has returned.
        EXPECT_TRUE(engine.start_search(render, column, needle, &callback));
        wait_search();
        std::vector<std::pair<std::int64_t, std::int32_t>> hits;
        for (auto hit = engine.result_begin(); hit != engine.result_end(); ++hit)
            hits.emplace_back(hit->row, hit->offset);
        return hits;
    }
    void wait_search()
    {
        // Gives up after 60000 sleeps of a millisecond, about a minute, so a search that hangs
        // fails the test instead of blocking it.
        for (int i = 0; i < 60000 && !engine.is_search_ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(engine.is_search_ready());
    }
    std::shared_ptr<wyn_viewer_render> text_file(const std::string& bytes)
    {
        jup_test::write_file(path("file"), bytes);
        return open(path("file"), text_options());
    }

    // Declared before the engine, so it is destroyed after it: the engine holds a plain pointer to
    // this callback.
    done_counter callback;
    wyn_viewer_search_engine engine;
};

using hits_t = std::vector<std::pair<std::int64_t, std::int32_t>>;

TEST_F(viewer_search, hits_in_text)
{
    struct search_case {
        const char* name;
        std::string file;
        std::int32_t column;
        std::wstring needle;
        hits_t hits;
    };
    // Offsets count characters of the shown cell and not bytes: the second umlaut in row 2 is at
    // 11, though it is byte 12 in UTF-8. A hit resumes the search behind itself, so "aaaa" holds
    // "aa" at 0 and 2 but not at 1. A tab is searched as the four spaces it shows. In the line
    // number column, "1" occurs in 1, 10, twice in 11, and in 12. A column that does not exist
    // gives no hits, yet the search still starts.
    const search_case cases[] = {
        {"case ignored", "xABxab\n", 1, L"ab", {{0, 1}, {0, 4}}},
        {"no overlaps", "aaaa\n", 1, L"aa", {{0, 0}, {0, 2}}},
        {"umlaut by capital",
         "Ärger\nmit\nÄpfeln und äpfeln\n",
         1,
         L"Ä",
         {{0, 0}, {2, 0}, {2, 11}}},
        {"cyrillic both ways", "Мир мир\n", 1, L"мИр", {{0, 0}, {0, 4}}},
        {"tab matched as spaces", "a\tb\n", 1, L"a  ", {{0, 0}}},
        {"line numbers column",
         "x\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\n",
         0,
         L"1",
         {{0, 0}, {9, 0}, {10, 0}, {10, 1}, {11, 0}}},
        {"nothing found", "abc\n", 1, L"zz", {}},
        {"column outside", "abc\n", 2, L"a", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto render = text_file(c.file);
        ASSERT_TRUE(render);
        EXPECT_EQ(find(render, c.column, c.needle), c.hits);
    }
}

TEST_F(viewer_search, hits_in_the_hex_column_stay_within_a_row)
{
    wyn_render_options hex;
    hex.set_render_type(render_type_hex);
    auto options = hex.hex_options();
    options.set_hex_width(hex_width_8);
    hex.set_hex_options(options);
    jup_test::write_file(path("bytes"),
                         std::string("\x01\xAB\xCD\x02\x03\x04\x05\xAB\xCD\xAB", 10));
    auto render = open(path("bytes"), hex);
    ASSERT_TRUE(render);
    // The second AB ends row 0 and its CD begins row 1: no hit spans rows.
    EXPECT_EQ(find(render, 1, L"ab cd"), (hits_t{{0, 3}}));
    // None of the ten bytes is printable, so each shows as a dot: eight hits in row 0 and two in
    // row 1.
    EXPECT_EQ(
        find(render, 2, L"."),
        (hits_t{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {1, 0}, {1, 1}}));
    // Row 1 starts at byte 8 and is labelled 00000008, where "08" stands at character 6.
    EXPECT_EQ(find(render, 0, L"08"), (hits_t{{1, 6}}));

    // A hidden column still has its text.
    options.set_show_hex(false);
    hex.set_hex_options(options);
    render = open(path("bytes"), hex);
    ASSERT_FALSE(render->is_column_visible(1));
    EXPECT_EQ(find(render, 1, L"cd ab"), (hits_t{{1, 0}}));
}

TEST_F(viewer_search, results_per_row_and_active_hit)
{
    auto render = text_file("ab ab\nnone\nab\n");
    find(render, 1, L"AB");
    EXPECT_EQ(engine.result_size(), 3u);
    // The search text keeps the case it was given, although matching ignores case.
    EXPECT_EQ(engine.get_search_text(), L"AB");
    wyn_viewer_search_engine::const_iterator first;
    wyn_viewer_search_engine::const_iterator last;
    ASSERT_TRUE(engine.get_result_range_for_row(0, 1, first, last));
    EXPECT_EQ(last - first, 2);
    // A row without hits sets both iterators to the end, so a caller that loops over the range
    // does nothing. The same refusal meets a row that has hits, but in another column.
    EXPECT_FALSE(engine.get_result_range_for_row(1, 1, first, last));
    EXPECT_TRUE(first == engine.result_end() && last == engine.result_end());
    EXPECT_FALSE(engine.get_result_range_for_row(0, 0, first, last));
    ASSERT_TRUE(engine.get_result_range_for_row(2, 1, first, last));
    const auto hit = engine.result(first);
    EXPECT_EQ(hit.row, 2);
    EXPECT_EQ(hit.column, 1);
    EXPECT_EQ(hit.offset, 0);
    EXPECT_EQ(hit.length, 2);

    // A finished search makes no hit active by itself; the caller has to choose one.
    EXPECT_TRUE(engine.get_active_result() == engine.result_end());
    engine.set_active_result(first);
    EXPECT_TRUE(engine.get_active_result() == first);
    EXPECT_EQ(engine.reverse_result_begin()->row, 2);

    // The end is told once, on the idle pass.
    EXPECT_EQ(callback.done, 0);
    // find() has already waited for the search to end, yet the count was still 0: the callback
    // runs from process_idle, and a second pass must not repeat it.
    engine.process_idle();
    engine.process_idle();
    EXPECT_EQ(callback.done, 1);
}

TEST_F(viewer_search, refusals_and_restarts)
{
    auto render = text_file("abc\n");
    // An empty text or a missing rendering is refused at the start.
    EXPECT_FALSE(engine.start_search(render, 1, L"", &callback));
    EXPECT_FALSE(engine.start_search(nullptr, 1, L"a", &callback));
    // Leaves one hit behind, so that the empty result of the next search proves the old hits were
    // dropped.
    find(render, 1, L"a");
    ASSERT_EQ(engine.result_size(), 1u);
    // A new search drops the old hits before it starts.
    ASSERT_TRUE(engine.start_search(render, 1, L"zz", &callback));
    wait_search();
    EXPECT_EQ(engine.result_size(), 0u);
    engine.terminate_search();
    // After termination the engine is not ready, and its search text is gone too.
    EXPECT_FALSE(engine.is_search_ready());
    EXPECT_TRUE(engine.get_search_text().empty());
}

TEST_F(viewer_search, stored_hits_stop_at_the_cap)
{
    // 1,100,000 hits of "a" on 11,000 rows.
    sh("yes \"$(head -c 100 /dev/zero | tr '\\0' a)\" | head -n 11000 > many");
    auto render = open(path("many"), text_options());
    ASSERT_TRUE(render);
    // Cleared so that the message checked below can only come from this search.
    jup_test::test_log().clear();
    find(render, 1, L"a");
    EXPECT_EQ(engine.result_size(), wyn_viewer_search_engine::c_max_hits);
    EXPECT_TRUE(engine.is_truncated());
    EXPECT_TRUE(jup_test::test_log().contains(
        "viewer search: more than 1000000 hits, the search stops there"));
    // At 100 hits a row the cap of 1,000,000 is reached after 10,000 rows, so the last stored hit
    // lies in row 9999.
    EXPECT_EQ((engine.result_end() - 1)->row, 9999);
}

TEST_F(viewer_search, history_under_find_textmasks)
{
    jup_test::config_home home;
    set_search_history({});
    // The history keeps 30 entries, newest first, so the 31st pushes out "text 1" and "text 2"
    // becomes the last. The empty text appended next is ignored and displaces nothing.
    for (int i = 1; i <= 31; ++i) append_search_history(L"text " + std::to_wstring(i));
    append_search_history(L"");
    std::list<std::wstring> history;
    get_search_history(history);
    ASSERT_EQ(history.size(), 30u);
    EXPECT_EQ(history.front(), L"text 31");
    EXPECT_EQ(history.back(), L"text 2");

    // A text already in the history moves to the front instead of being stored twice, so the size
    // stays at 30. The new entry after it pushes out the oldest.
    append_search_history(L"text 10");
    append_search_history(L"Grüße");
    history.clear();
    load_search_history(history);
    ASSERT_EQ(history.size(), 30u);
    EXPECT_EQ(*history.begin(), L"Grüße");
    EXPECT_EQ(*std::next(history.begin()), L"text 10");
    EXPECT_EQ(std::count(history.begin(), history.end(), L"text 10"), 1);

    std::list<std::string> stored;
    // The option holds the same list as narrow UTF-8 strings, again with the newest first.
    reg.options.get_values("find.textmasks", stored);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.front(), "Grüße");
}

}  // namespace

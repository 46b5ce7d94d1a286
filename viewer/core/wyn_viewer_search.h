// The search of a viewer window: every occurrence of a text in one column of a rendering,
// case ignored, found on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace wyn::viewer {

class wyn_viewer_render;

struct search_result_t {
    std::int64_t row = 0;
    std::int32_t column = 0;
    // Of the first matching character in the cell text.
    std::int32_t offset = 0;
    std::int32_t length = 0;
};

// One stored hit; its column and length are the search's.
struct search_hit_t {
    std::int64_t row = 0;
    std::int32_t offset = 0;
};

class search_engine_callback {
public:
    virtual ~search_engine_callback() = default;
    virtual void on_find_text_in_cell(std::int64_t row, std::int32_t column) = 0;
    virtual void on_find_text_done() = 0;
};

class wyn_viewer_search_engine {
public:
    // Hits beyond this many are not kept; the search stops there.
    static constexpr std::size_t c_max_hits = 1000000;
    using hit_list = std::vector<search_hit_t>;
    using const_iterator = hit_list::const_iterator;
    using const_reverse_iterator = hit_list::const_reverse_iterator;

    wyn_viewer_search_engine() = default;
    wyn_viewer_search_engine(const wyn_viewer_search_engine&) = delete;
    wyn_viewer_search_engine& operator=(const wyn_viewer_search_engine&) = delete;
    // Stops a running search first.
    virtual ~wyn_viewer_search_engine();
    // Main thread: tells the callback, once per search, that the search is done.
    virtual void process_idle();

    // False for an empty text or no rendering; otherwise ends the previous search (its hits
    // are dropped) and starts this one. Main thread.
    bool start_search(std::shared_ptr<wyn_viewer_render> render, std::int32_t column,
                      const std::wstring& text, search_engine_callback* callback);
    // Stops the search and waits for its thread; its hits are dropped.
    void terminate_search();
    void reset();

    // The hits, ascending by row and offset. They are there once the search is done and
    // empty before: a running search keeps its hits to itself.
    const_iterator result_begin() const { return hits().begin(); }
    const_iterator result_end() const { return hits().end(); }
    const_reverse_iterator reverse_result_begin() const { return hits().rbegin(); }
    const_reverse_iterator reverse_result_end() const { return hits().rend(); }
    std::size_t result_size() const { return hits().size(); }
    search_result_t result(const_iterator hit) const;
    // The hits of `row` as [first, last); false (both at the end) when `column` is not the
    // searched one or the row has none.
    bool get_result_range_for_row(std::int64_t row, std::int32_t column, const_iterator& first,
                                  const_iterator& last) const;
    void set_active_result(const_iterator hit);
    // The end when no hit is selected.
    const_iterator get_active_result() const;

    std::wstring get_search_text() const { return text_; }
    std::int32_t get_column() const { return column_; }
    bool is_search_ready() const { return done_.load(std::memory_order_acquire); }
    // The search stopped at `c_max_hits`.
    bool is_truncated() const { return is_search_ready() && truncated_; }

private:
    const hit_list& hits() const;
    void thread_routine();
    void search(const std::wstring& needle);

    std::shared_ptr<wyn_viewer_render> render_;
    std::wstring text_;
    std::int32_t column_ = 0;
    // Written by the search thread only until it sets the done flag.
    hit_list hits_;
    bool truncated_ = false;
    std::size_t active_ = SIZE_MAX;
    std::unique_ptr<std::thread> thread_;
    std::atomic<bool> stop_{false};
    search_engine_callback* callback_ = nullptr;
    std::atomic<bool> done_{false};
    bool reported_ = false;
};

// The search history under "find.textmasks": at most 30 texts, most recent first, shared
// by the viewer windows and the find dialog.
inline constexpr const char* SECTION_VIEWER_SEARCH_HISTORY = "find.textmasks";
inline constexpr unsigned c_search_history_size = 30;

// Appends the stored texts to `list`, in stored order.
void get_search_history(std::list<std::wstring>& list);
void load_search_history(std::list<std::wstring>& list);
void set_search_history(const std::list<std::wstring>& list);
// Moves `text` to the front (no duplicate); nothing for an empty text.
void append_search_history(const std::wstring& text);

}  // namespace wyn::viewer

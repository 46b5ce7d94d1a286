/*
 * Finds a text in one column of a rendering on a worker thread and keeps the hits as row and
 * offset pairs; also loads and stores the search history. Starting a search drops the old one,
 * copies the parameters into the object and launches the thread, which upper-cases the text and
 * walks the cells. Readers see an empty list until the done flag is set, and that flag hands the
 * hits over to the main thread without a lock. The main thread then has to call `process_idle` for
 * the callback to hear of the end.
 */
#include "viewer/core/wyn_viewer_search.h"

#include <QChar>

#include <algorithm>

#include "viewer/core/wyn_viewer_render.h"
#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_unicode.h"

namespace wyn::viewer {

namespace {

// Unicode's simple upper-case mapping, whatever the process locale: one character in, one
// out, so offsets stay cell positions.
void to_upper(std::wstring& text)
{
    for (auto& c : text) {
        if (c < 0x80) {
            if (c >= L'a' && c <= L'z') c -= L'a' - L'A';
        } else if (c <= 0x10FFFF) {
            // Simple mapping keeps the length: ß stays ß and does not become SS. Values above
            // 0x10FFFF are no Unicode characters and are left alone.
            c = static_cast<wchar_t>(QChar::toUpper(static_cast<char32_t>(c)));
        }
    }
}

// The longest piece of the (upper-cased) text whose characters match only themselves and
// are shown only for their own bytes: printable ASCII that is no letter, no space (a tab
// is shown as spaces) and not the stand-in for bytes that cannot be shown.
std::wstring literal_piece(const std::wstring& needle)
{
    // Letters end a run because other characters can map to them: ſ (U+017F) upper-cases to S. For
    // "AB12 C345" the runs are "12" at 2 and "345" at 6, so the result is "345"; of equally long
    // runs the first wins. A text of letters alone gives an empty piece.
    std::size_t best_at = 0;
    std::size_t best_size = 0;
    std::size_t run_at = 0;
    for (std::size_t i = 0; i <= needle.size(); ++i) {
        // The extra pass with 0 at the end counts as no literal and so closes a run that reaches
        // the end of the text.
        const wchar_t c = i < needle.size() ? needle[i] : 0;
        const bool literal = c > 0x20 && c < 0x7F && !(c >= L'A' && c <= L'Z') &&
                             !(c >= L'a' && c <= L'z') && WYN_WRONG_CHAR_REPLACE.find(c) ==
                                                              std::wstring::npos;
        if (literal) continue;
        if (i - run_at > best_size) {
            best_at = run_at;
            best_size = i - run_at;
        }
        run_at = i + 1;
    }
    return needle.substr(best_at, best_size);
}

const wyn_viewer_search_engine::hit_list c_no_hits;

}  // namespace

wyn_viewer_search_engine::~wyn_viewer_search_engine()
{
    terminate_search();
}

void wyn_viewer_search_engine::process_idle()
{
    if (is_search_ready() && !reported_) {
        // Set before the call: a callback that starts a new search clears the flag again, and
        // setting it afterwards would suppress that search's report.
        reported_ = true;
        if (callback_) callback_->on_find_text_done();
    }
}

bool wyn_viewer_search_engine::start_search(std::shared_ptr<wyn_viewer_render> render,
                                            std::int32_t column, const std::wstring& text,
                                            search_engine_callback* callback)
{
    // Checked before `reset`, so a refused call leaves the previous search and its hits in place.
    if (text.empty() || !render) return false;
    reset();
    render_ = std::move(render);
    column_ = column;
    text_ = text;
    callback_ = callback;
    // Started last, because the thread reads the fields set above without a lock.
    thread_ = std::make_unique<std::thread>([this] { thread_routine(); });
    return true;
}

void wyn_viewer_search_engine::terminate_search()
{
    if (!thread_) return;
    stop_ = true;
    thread_->join();
    thread_.reset();
    // `reset` and `terminate_search` call each other; this ends because `thread_` is empty by now,
    // so the inner call returns at once.
    reset();
}

void wyn_viewer_search_engine::reset()
{
    // The thread must be gone before the hits, the text and the rendering it uses are cleared.
    terminate_search();
    hits_.clear();
    hits_.shrink_to_fit();
    truncated_ = false;
    active_ = SIZE_MAX;
    column_ = 0;
    text_.clear();
    stop_ = false;
    done_ = false;
    reported_ = false;
    callback_ = nullptr;
    render_.reset();
}

const wyn_viewer_search_engine::hit_list& wyn_viewer_search_engine::hits() const
{
    return is_search_ready() ? hits_ : c_no_hits;
}

search_result_t wyn_viewer_search_engine::result(const_iterator hit) const
{
    return {hit->row, column_, hit->offset, static_cast<std::int32_t>(text_.size())};
}

bool wyn_viewer_search_engine::get_result_range_for_row(std::int64_t row, std::int32_t column,
                                                        const_iterator& first,
                                                        const_iterator& last) const
{
    const auto& list = hits();
    first = last = list.end();
    if (column != column_) return false;
    // The comparison looks at rows only, so the 0 offset in the key plays no part. Hits in rows 2,
    // 5, 5, 9 give positions 1 to 3 for row 5, the end excluded. It relies on the hits being
    // stored in row order.
    const auto range = std::equal_range(
        list.begin(), list.end(), search_hit_t{row, 0},
        [](const search_hit_t& a, const search_hit_t& b) { return a.row < b.row; });
    if (range.first == range.second) return false;
    first = range.first;
    last = range.second;
    return true;
}

void wyn_viewer_search_engine::set_active_result(const_iterator hit)
{
    const auto& list = hits();
    // Kept as an index, with SIZE_MAX for none, which `get_active_result` turns into the end
    // because it is beyond every list size.
    active_ = hit == list.end() ? SIZE_MAX : static_cast<std::size_t>(hit - list.begin());
}

wyn_viewer_search_engine::const_iterator wyn_viewer_search_engine::get_active_result() const
{
    const auto& list = hits();
    return active_ < list.size() ? list.begin() + static_cast<std::ptrdiff_t>(active_) : list.end();
}

void wyn_viewer_search_engine::thread_routine()
{
    try {
        const auto state = get_services()->system.create_thread_state();
        std::wstring needle = text_;
        to_upper(needle);
        search(needle);
    } catch (const wyn_exception& e) {
        process_wyn_exception_thread(e, false);
    } catch (const std::exception& e) {
        process_std_exception(e);
    }
    // Reached after an exception too, so the search still ends, with the hits found until then.
    // The release order pairs with the acquire in `is_search_ready` and makes the hits visible to
    // the reader.
    done_.store(true, std::memory_order_release);
}

void wyn_viewer_search_engine::search(const std::wstring& needle)
{
    // Before the enumeration is done the row count is not final, so the search ends without hits.
    // A column out of range ends the same way.
    if (!render_ || !render_->is_enum_done() || column_ < 0 ||
        column_ >= render_->get_column_count())
        return;
    std::wstring text;
    // Rows that cannot hold the literal piece's bytes need not be decoded at all.
    render_->for_each_cell_with(column_, literal_piece(needle), stop_, [&](std::int64_t row, const std::wstring& cell) {
        if (stop_.load(std::memory_order_relaxed)) return false;
        text = cell;
        to_upper(text);
        // Matches do not overlap: "aa" in "aaaaa" is found at 0 and 2. The needle is never empty,
        // as `start_search` refuses that, so each step moves forward.
        for (auto at = text.find(needle); at != std::wstring::npos;
             at = text.find(needle, at + needle.size())) {
            // Tested before storing, so exactly `c_max_hits` hits do not count as truncated; only
            // one more does.
            if (hits_.size() == c_max_hits) {
                truncated_ = true;
                WYN_LOG(0) << "viewer search: more than " << c_max_hits
                           << " hits, the search stops there";
                return false;
            }
            hits_.push_back({row, static_cast<std::int32_t>(at)});
            // Asked again for each hit, since one long cell can hold very many.
            if (stop_.load(std::memory_order_relaxed)) return false;
        }
        return true;
    });
}

void get_search_history(std::list<std::wstring>& list)
{
    std::list<std::string> values;
    get_services()->options.get_values(SECTION_VIEWER_SEARCH_HISTORY, values);
    for (const auto& value : values) list.push_back(wyn_to_unicode(value));
}

void load_search_history(std::list<std::wstring>& list)
{
    get_search_history(list);
}

void set_search_history(const std::list<std::wstring>& list)
{
    std::list<std::string> values;
    for (const auto& text : list) values.push_back(unicode_to_wyn(text));
    get_services()->options.set_values(SECTION_VIEWER_SEARCH_HISTORY, values,
                                       c_search_history_size);
}

void append_search_history(const std::wstring& text)
{
    if (text.empty()) return;
    std::list<std::wstring> list;
    load_search_history(list);
    // The comparison is exact, unlike the search: "Foo" and "foo" are separate entries.
    const auto found = std::find(list.begin(), list.end(), text);
    if (found != list.end()) list.erase(found);
    list.push_front(text);
    // The list can be one text too long here; the size limit is passed on with it when it is
    // stored.
    set_search_history(list);
}

}  // namespace wyn::viewer

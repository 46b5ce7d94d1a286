// A text view model over a fake window: every character is a 7 × 9 pixel glyph (a 7 × 14
// cell), the visible part and the focus are what the test sets, and scrolling is clamped the
// way the window clamps it.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

#include "viewer/core/wyn_viewer_text_view.h"

namespace jup_test {

class fake_text_view : public wyn::viewer::wyn_viewer_text_view {
public:
    using viewer_rect_t = wyn::viewer::viewer_rect_t;
    using viewer_size_t = wyn::viewer::viewer_size_t;
    using viewer_point_t = wyn::viewer::viewer_point_t;

    bool is_window_create() override { return true; }
    void invalidate_window(bool) override { ++invalidations; }
    void invalidate_rect(const viewer_rect_t&) override { ++invalidations; }
    bool is_focused() override { return focused; }
    viewer_size_t get_text_dimmension(const std::wstring& text, std::int32_t start,
                                      std::int32_t count) override
    {
        if (count < 0) count = static_cast<std::int32_t>(text.size()) - start;
        if (start < 0 || static_cast<std::size_t>(start) + count > text.size()) return {};
        return {7 * count, 9};
    }
    bool is_shift_pressed() override { return shift; }
    bool is_control_pressed() override { return false; }
    viewer_rect_t get_client_visible_rect() override { return {0, 0, visible.width, visible.height}; }
    viewer_point_t get_client_scroll_pos() override { return scroll; }
    void set_client_scroll_pos(const viewer_point_t& point) override
    {
        scroll = point;
        if (scroll.x + visible.width >= document.width) scroll.x = document.width - visible.width - 1;
        if (scroll.y + visible.height >= document.height)
            scroll.y = document.height - visible.height - 1;
        scroll.x = std::max<std::int64_t>(scroll.x, 0);
        scroll.y = std::max<std::int64_t>(scroll.y, 0);
    }
    viewer_size_t get_client_scroll_size() override { return document; }
    void set_client_scroll_size(const viewer_size_t& size) override { document = size; }

    // Idle passes until the rendering is ready and the search (if any) is done.
    void settle()
    {
        for (int i = 0; i < 60000; ++i) {
            process_idle();
            const bool searching = !search_engine().get_search_text().empty() &&
                                   !search_engine().is_search_ready();
            if (is_refresh_done() && !searching && !has_pending_search()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    viewer_size_t visible{700, 420};
    viewer_size_t document;
    viewer_point_t scroll;
    bool focused = true;
    bool shift = false;
    int invalidations = 0;
};

}  // namespace jup_test

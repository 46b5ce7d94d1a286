/*
 * Ties the enumeration and search of one file to the life of its window. Opening a file starts the
 * enumeration; the idle pass later notices that the rendering is ready and reports it through
 * on_render_ready, and searches are refused until then.
 */
#include "viewer/core/wyn_viewer_text_view.h"

namespace wyn::viewer {

// Search and enumeration were both given this object as their callback, so they are stopped before
// its members go.
wyn_viewer_view::~wyn_viewer_view()
{
    search_engine_.terminate_search();
    data_source_.cancel_render_enum();
}

void wyn_viewer_view::reset()
{
    refresh_done_ = false;
    refresh_success_ = false;
    search_engine_.reset();
    data_source_.reset();
}

bool wyn_viewer_view::open_file(const std::string& path, const wyn_render_options& options)
{
    reset();
    if (!data_source_.construct_render(path, options)) return false;
    // Set before the enumeration starts, so the hook is in place from its beginning.
    if (enum_hook_) data_source_.render()->set_enum_hook(enum_hook_);
    data_source_.start_render_enum(this);
    return true;
}

void wyn_viewer_view::process_idle()
{
    check_render_ready();
    search_engine_.process_idle();
}

void wyn_viewer_view::check_render_ready()
{
    // refresh_done_ limits the report to one per opened file. Readiness without a window is kept
    // back until notify_create_window or a later idle pass.
    if (refresh_done_ || !data_source_.render() || !data_source_.is_render_ready() ||
        !is_window_create())
        return;
    refresh_done_ = true;
    refresh_success_ = true;
    on_render_ready(true);
}

void wyn_viewer_view::notify_create_window()
{
    check_render_ready();
}

void wyn_viewer_view::notify_close_window()
{
    data_source_.cancel_render_enum();
}

bool wyn_viewer_view::start_text_search(std::int32_t column, const std::wstring& text)
{
    if (!refresh_done_) return false;
    return search_engine_.start_search(data_source_.render(), column, text, this);
}

void wyn_viewer_view::terminate_text_search()
{
    search_engine_.terminate_search();
}

bool wyn_viewer_view::get_render_options(wyn_render_options& options) const
{
    auto render = data_source_.render();
    if (!render) return false;
    options = render->get_render_options();
    return true;
}

bool wyn_viewer_view::set_render_options(const wyn_render_options& options)
{
    // Taken first, because open_file resets the data source that holds it.
    const std::string path = data_source_.get_path();
    return open_file(path, options);
}

void wyn_viewer_view::get_search_history(std::list<std::wstring>& list) const
{
    // The qualifier selects the namespace function; the bare name would call this method again.
    viewer::get_search_history(list);
}

void wyn_viewer_view::set_search_history(const std::list<std::wstring>& list)
{
    viewer::set_search_history(list);
}

void wyn_viewer_view::append_search_history(const std::wstring& text)
{
    viewer::append_search_history(text);
}

}  // namespace wyn::viewer

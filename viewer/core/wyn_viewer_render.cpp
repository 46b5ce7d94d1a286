/*
 * Runs a rendering's row enumeration on a worker thread, gives the default walk over the cells of
 * a column, and chooses between text and hex for a stream. The main thread starts and cancels the
 * work; the worker calls `do_enum` of the concrete rendering, then publishes the done flag and
 * tells the callback. The two threads share the stop flag, the done flag and the callback pointer.
 * The choice of rendering needs only a stream and reads a sample from its start.
 */
#include "viewer/core/wyn_viewer_render.h"

#include <algorithm>

#include "viewer/core/wyn_encoding_detector.h"
#include "viewer/core/wyn_encoding_guess.h"
#include "viewer/core/wyn_viewer_hex_render.h"
#include "viewer/core/wyn_viewer_stream.h"
#include "viewer/core/wyn_viewer_text_render.h"
#include "wyn_faces.h"

namespace wyn::viewer {

wyn_viewer_render::~wyn_viewer_render()
{
    cancel_enum();
}

void wyn_viewer_render::for_each_cell(std::int64_t first, std::int32_t column,
                                      const cell_visitor& visit) const
{
    std::wstring text;
    // The row count is asked for again on each pass, so a walk during an enumeration also reaches
    // rows published meanwhile. `text` is reused from row to row: a visitor that keeps it must
    // copy it.
    for (std::int64_t row = first; row < get_row_count(); ++row)
        if (get_text(row, column, text) && !visit(row, text)) return;
}

void wyn_viewer_render::for_each_cell_with(std::int32_t column, const std::wstring&,
                                           const std::atomic<bool>&,
                                           const cell_visitor& visit) const
{
    // Neither the literal nor the stop flag is looked at here: the walk ends early only when
    // `visit` answers false.
    for_each_cell(0, column, visit);
}

bool wyn_viewer_render::start_enum(render_enum_callback* callback)
{
    if (!stream_) return false;
    // The old thread must be joined before the fields below change, since it still reads the
    // callback and the stop flag.
    cancel_enum();
    callback_ = callback;
    stop_ = false;
    set_enum_done(false);
    thread_ = std::make_unique<std::thread>([this] { thread_routine(); });
    return true;
}

void wyn_viewer_render::cancel_enum()
{
    // A thread that has finished its work still has to be joined, so `thread_` stays set until
    // then.
    if (!thread_) return;
    stop_ = true;
    thread_->join();
    thread_.reset();
}

void wyn_viewer_render::thread_routine()
{
    bool result = false;
    try {
        const auto state = get_services()->system.create_thread_state();
        result = do_enum(stop_);
    } catch (const wyn_exception& e) {
        process_wyn_exception_thread(e, false);
    } catch (const std::exception& e) {
        process_std_exception(e);
    }
    // Set after a failure or a stop as well, and before the callback, which therefore finds the
    // enumeration done. The callback runs on this thread, so it must not call `cancel_enum`, which
    // would join the thread with itself.
    set_enum_done(true);
    if (callback_) callback_->on_render_enum_done(result);
}

wyn_render_type_t wyn_render_detector::operator()() const
{
    if (!stream_ || stream_->get_length() == 0) return render_type_hex;
    auto encoding = encoding_;
    auto bom_length = bom_length_;
    std::string charset = charset_outside_menu_;
    // Detection replaces all three values; a byte-order mark length given along with
    // `encoding_auto` is not used.
    if (encoding == encoding_auto) {
        wyn_encoding_detector detector(stream_);
        detector.detect();
        encoding = detector.encoding_type();
        bom_length = detector.bom_length();
        charset = detector.charset_outside_menu();
    }
    const std::uint64_t size =
        std::min(stream_->get_length(), wyn_encoding_detector::c_sample_size);
    wyn_viewer_bytes sample;
    if (!stream_->get_data(0, size, sample)) return render_type_hex;
    // When the sample ends before the file does, its last character may be incomplete.
    const bool cut = size < stream_->get_length();
    return reads_as_text(reinterpret_cast<const unsigned char*>(sample.data()), size, encoding,
                         bom_length, cut, charset)
               ? render_type_text
               : render_type_hex;
}

bool wyn_render_man::enum_render_types(std::vector<wyn_render_type_t>& list) const
{
    list = {render_type_text, render_type_hex};
    return true;
}

std::string wyn_render_man::get_render_name(wyn_render_type_t type) const
{
    if (type == render_type_text)
        return get_services()->localize.load_string("IDS_VIEWER_RENDER_TEXT");
    if (type == render_type_hex)
        return get_services()->localize.load_string("IDS_VIEWER_RENDER_HEX");
    return {};
}

wyn_render_type_t wyn_render_man::find_apropriate_render(
    std::shared_ptr<wyn_viewer_stream> stream) const
{
    return wyn_render_detector(std::move(stream))();
}

wyn_render_type_t wyn_render_man::find_apropriate_render(std::shared_ptr<wyn_viewer_stream> stream,
                                                         wyn_encoding_type_t encoding,
                                                         std::uint32_t bom_length,
                                                         std::string charset_outside_menu) const
{
    return wyn_render_detector(std::move(stream), encoding, bom_length,
                               std::move(charset_outside_menu))();
}

std::shared_ptr<wyn_viewer_render> wyn_render_man::create_render(wyn_render_type_t type) const
{
    // Each call makes a new rendering; `start_enum` refuses to run until it has been given a
    // stream.
    if (type == render_type_text) return std::make_shared<wyn_viewer_text_render>();
    if (type == render_type_hex) return std::make_shared<wyn_viewer_hex_render>();
    return nullptr;
}

}  // namespace wyn::viewer

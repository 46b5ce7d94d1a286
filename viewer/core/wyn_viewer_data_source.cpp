/*
 * Turns a path and the requested options into a rendering that is ready to enumerate.
 * construct_render opens a stream, lets the detector sample it, settles the render type and then
 * the encoding, and passes stream, decoder and final options to the new rendering. The enumeration
 * calls afterwards only forward to that rendering and have fixed answers when there is none.
 */
#include "viewer/core/wyn_viewer_data_source.h"

#include "viewer/core/wyn_encoding_detector.h"
#include "viewer/core/wyn_viewer.h"
#include "viewer/core/wyn_viewer_decoder.h"
#include "viewer/core/wyn_viewer_render.h"
#include "viewer/core/wyn_viewer_stream.h"

namespace wyn::viewer {

bool wyn_viewer_data_source::test_open_operation(const std::string& path)
{
    auto stream = std::make_shared<wyn_viewer_stream>();
    stream->set_file_name(path);
    return stream->open(true);
}

bool wyn_viewer_data_source::construct_render(const std::string& path,
                                              const wyn_render_options& options)
{
    wyn_render_options effective = options;
    path_ = path;
    auto stream = std::make_shared<wyn_viewer_stream>();
    stream->set_file_name(path);
    if (!stream->open()) return false;

    // The encoding is detected once per opened file: the choice of text or hex reads the
    // sample in it.
    auto type = effective.render_type();
    wyn_encoding_detector detector(stream);
    auto encoding = effective.text_options().decoder_type();
    std::string charset_outside_menu;
    // A rendering requested as hex needs no encoding, so detection is skipped. An encoding chosen
    // by the user is kept, but detection still runs for the line break and the mark length.
    if (type != render_type_hex) {
        detector.detect();
        if (encoding == encoding_auto) {
            encoding = detector.encoding_type();
            charset_outside_menu = detector.charset_outside_menu();
        }
    }
    // The choice comes after detection because it takes the encoding and mark length as input.
    if (type == render_type_auto)
        type = viewer().render_man().find_apropriate_render(stream, encoding, detector.bom_length(),
                                                            charset_outside_menu);
    auto render = viewer().render_man().create_render(type);
    if (!render) return false;
    effective.set_render_type(type);
    render->set_stream(stream);

    if (type == render_type_text) {
        auto decoder = viewer().decoder_man().create_decoder(encoding, detector.line_break());
        if (!decoder) return false;
        // A mark found by the detection is no text under any encoding.
        decoder->set_bom_length(detector.bom_length());
        auto text = effective.text_options();
        text.set_decoder_type(encoding);
        text.set_line_break(detector.line_break());
        effective.set_text_options(text);
        render->set_decoder(decoder);
    }
    render->set_render_options(effective);
    // Stored only once everything has succeeded, so a failed call leaves the previous rendering in
    // place.
    render_ = std::move(render);
    return true;
}

void wyn_viewer_data_source::reset()
{
    render_.reset();
    path_.clear();
}

bool wyn_viewer_data_source::start_render_enum(render_enum_callback* callback)
{
    return render_ ? render_->start_enum(callback) : true;
}

void wyn_viewer_data_source::cancel_render_enum()
{
    if (render_) render_->cancel_enum();
}

bool wyn_viewer_data_source::is_render_ready() const
{
    // Without a rendering this is false, although start_render_enum reports true in that case.
    return render_ && render_->is_enum_done();
}

}  // namespace wyn::viewer

// Opens a file for a view: chooses the rendering and, for text, the decoder.
#pragma once

#include <memory>
#include <string>

#include "viewer/core/wyn_viewer_options.h"

namespace wyn::viewer {

class wyn_viewer_render;
class render_enum_callback;

class wyn_viewer_data_source {
public:
    virtual ~wyn_viewer_data_source() = default;

    // Opens `path` and reads one chunk: whether the file can be viewed. Failures are
    // reported as `wyn_viewer_stream::open` does. Main thread.
    static bool test_open_operation(const std::string& path);

    // Opens the file and builds its rendering with `options` made concrete: the render type
    // (automatic choice), and for text the encoding (the detected one unless chosen) and the
    // detected line break. False when the file cannot be opened or has no decoder. Main
    // thread.
    bool construct_render(const std::string& path, const wyn_render_options& options);
    // Drops the rendering (which stops its enumeration) and the path.
    void reset();
    const std::string& get_path() const { return path_; }

    // True without a rendering.
    bool start_render_enum(render_enum_callback* callback);
    void cancel_render_enum();
    bool is_render_ready() const;
    std::shared_ptr<wyn_viewer_render> render() { return render_; }
    std::shared_ptr<const wyn_viewer_render> render() const { return render_; }

private:
    std::shared_ptr<wyn_viewer_render> render_;
    std::string path_;
};

}  // namespace wyn::viewer

// Renderings: the grid of cells (columns, rows, texts) that a viewer window shows of a file,
// their catalogue and the automatic choice between text and hex.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "viewer/core/wyn_viewer_options.h"
#include "viewer/core/wyn_viewer_types.h"

namespace wyn::viewer {

class wyn_viewer_stream;
class wyn_viewer_decoder;

class render_enum_callback {
public:
    virtual ~render_enum_callback() = default;
    // On the enumeration thread, when the enumeration ends.
    virtual void on_render_enum_done(const bool& result) = 0;
};

// Rows are counted from 0 in 64 bits, columns from 0; widths are in display characters.
// `get_text` may be called from any thread, also while the enumeration runs, for the rows
// counted so far.
class wyn_viewer_render : public std::enable_shared_from_this<wyn_viewer_render> {
public:
    using cell_visitor = std::function<bool(std::int64_t row, const std::wstring& text)>;

    virtual ~wyn_viewer_render();

    virtual wyn_render_type_t get_render_type() const = 0;
    virtual std::int32_t get_column_count() const = 0;
    // The rows known so far; final once the enumeration is done.
    virtual std::int64_t get_row_count() const = 0;
    virtual std::int32_t get_column_max_width(std::int32_t column) const = 0;
    virtual std::int32_t get_frozen_column_count() const = 0;
    virtual bool is_column_visible(std::int32_t column) const = 0;
    virtual bool get_column_style(std::int32_t column, wyn_column_style_t& style) const = 0;
    // Empties `out` and fills it with the cell's text; false for a cell that does not exist
    // or cannot be read (the caller shows it empty).
    virtual bool get_text(std::int64_t row, std::int32_t column, std::wstring& out) const = 0;
    // Calls `visit` with the text of `column` in each row from `first` on, in order, until
    // it answers false or the rows end; a row whose text cannot be had is passed by.
    virtual void for_each_cell(std::int64_t first, std::int32_t column,
                               const cell_visitor& visit) const;
    // As `for_each_cell` from row 0, but a rendering that can look for the bytes of
    // `literal` passes by the rows that cannot hold it. `literal` is a piece of the text
    // looked for whose characters have no other case form and never stand for other bytes
    // (no space, no stand-in character). Returns early once `stop` is set.
    virtual void for_each_cell_with(std::int32_t column, const std::wstring& literal,
                                    const std::atomic<bool>& stop,
                                    const cell_visitor& visit) const;

    // Main thread. False without a stream; otherwise ends a running enumeration and starts
    // a new one on its own thread.
    virtual bool start_enum(render_enum_callback* callback);
    // Main thread: stops the enumeration and waits for its thread.
    virtual void cancel_enum();
    // The enumeration's work, on its thread; returns when done or when `stop` is set.
    virtual bool do_enum(const std::atomic<bool>& stop) = 0;

    void set_stream(std::shared_ptr<wyn_viewer_stream> stream) { stream_ = std::move(stream); }
    const std::shared_ptr<wyn_viewer_stream>& get_stream() const { return stream_; }
    void set_decoder(std::shared_ptr<wyn_viewer_decoder> decoder) { decoder_ = std::move(decoder); }
    const std::shared_ptr<wyn_viewer_decoder>& get_decoder() const { return decoder_; }
    const wyn_render_options& get_render_options() const { return options_; }
    void set_render_options(const wyn_render_options& options) { options_ = options; }
    bool is_enum_done() const { return done_.load(std::memory_order_acquire); }
    void set_enum_done(bool done) { done_.store(done, std::memory_order_release); }
    bool is_terminated() const { return stop_.load(); }
    // For tests: called on the enumeration thread each time the published rows pass a
    // multiple of 65,536, with their count, so that a test can hold a scan half-way.
    using enum_hook = std::function<void(std::uint64_t rows)>;
    void set_enum_hook(enum_hook hook) { enum_hook_ = std::move(hook); }
    void thread_routine();

protected:
    std::shared_ptr<wyn_viewer_stream> stream_;
    std::shared_ptr<wyn_viewer_decoder> decoder_;
    wyn_render_options options_;
    enum_hook enum_hook_;

private:
    std::unique_ptr<std::thread> thread_;
    std::atomic<bool> stop_{false};
    render_enum_callback* callback_ = nullptr;
    std::atomic<bool> done_{false};
};

// Text when the first 1,024 bytes read as text in the file's encoding (few invalid or control
// characters, no NUL byte outside UTF-16 and UTF-32), else hex. The encoding is detected on
// the stream unless given.
class wyn_render_detector {
public:
    explicit wyn_render_detector(std::shared_ptr<wyn_viewer_stream> stream,
                                 wyn_encoding_type_t encoding = encoding_auto,
                                 std::uint32_t bom_length = 0,
                                 std::string charset_outside_menu = {})
        : stream_(std::move(stream)),
          encoding_(encoding),
          bom_length_(bom_length),
          charset_outside_menu_(std::move(charset_outside_menu))
    {
    }
    wyn_render_type_t operator()() const;

private:
    std::shared_ptr<wyn_viewer_stream> stream_;
    wyn_encoding_type_t encoding_;
    std::uint32_t bom_length_;
    std::string charset_outside_menu_;
};

class wyn_render_man : public std::enable_shared_from_this<wyn_render_man> {
public:
    bool enum_render_types(std::vector<wyn_render_type_t>& list) const;
    // The translated name of the rendering; empty for other values.
    std::string get_render_name(wyn_render_type_t type) const;
    wyn_render_type_t find_apropriate_render(std::shared_ptr<wyn_viewer_stream> stream) const;
    // The same for a file whose encoding (and byte-order mark, and a detected charset the menu
    // lacks) is already known.
    wyn_render_type_t find_apropriate_render(std::shared_ptr<wyn_viewer_stream> stream,
                                             wyn_encoding_type_t encoding, std::uint32_t bom_length,
                                             std::string charset_outside_menu = {}) const;
    // Empty for types without a rendering.
    std::shared_ptr<wyn_viewer_render> create_render(wyn_render_type_t type) const;
};

}  // namespace wyn::viewer

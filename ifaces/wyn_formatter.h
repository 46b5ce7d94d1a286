// Column attributes, sort orders and the column formatter interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wyn_file.h"

namespace wyn {

// A panel column, and the attribute a panel sorts by.
enum wyn_attribute : std::uint32_t {
    attribute_name = 1,
    attribute_ext = 2,
    attribute_filename = 3,
    attribute_size = 4,
    attribute_attributes = 5,
    attribute_date = 6,
    attribute_compression = 7,
};

// 1 is descending; every other value sorts ascending.
enum wyn_sorting_order : std::int32_t { sorting_ascending = 0, sorting_descending = 1 };

// One column: its caption, the text of a file in it, its geometry and its order. Owned by the
// formatter manager for the whole run; main thread.
class wyn_formatter {
public:
    virtual wyn_attribute get_id() const = 0;
    virtual std::string get_text(std::shared_ptr<wyn_file> file) = 0;
    // The translated caption.
    virtual std::string get_caption() = 0;
    // Whether `a` goes before `b` in this column; equal keys answer false in both orders.
    // By default compares the lower-cased texts.
    virtual bool compare(std::shared_ptr<wyn_file> a, std::shared_ptr<wyn_file> b,
                         wyn_sorting_order order);
    // 0 left, 1 right.
    virtual int get_align() const { return 0; }
    virtual int get_default_width() const { return 100; }

protected:
    ~wyn_formatter() = default;
};

}  // namespace wyn

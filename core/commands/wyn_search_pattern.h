// What the find window asks for: a file mask and, optionally, a text in the files.
#pragma once

#include <string>

namespace wyn::command {

enum wyn_content_options : unsigned {
    // Compare the text case-sensitively; clear: ASCII letters match either case.
    content_case_sensitive = 1,
    // The text must stand as a whole word.
    content_whole_words = 2,
};

// Shared between the find window, which fills it, and the worker, which reads it.
class wyn_search_pattern {
public:
    // Prepares the typed mask; no content condition.
    explicit wyn_search_pattern(const std::string& typed_mask);

    // The typed mask with "*" appended, and ".*" too when it holds no '.': a typed report
    // finds report*.*, an empty mask finds everything.
    static std::string prepare_path(const std::string& mask);

    std::string mask;
    // Search the files' contents for `text`; an empty text sets no condition.
    bool enable_content = false;
    std::string text;
    // `wyn_content_options` bits.
    unsigned content_options = 0;
    // Descend into archives and other plug-in roots.
    bool scan_archives = false;
};

}  // namespace wyn::command

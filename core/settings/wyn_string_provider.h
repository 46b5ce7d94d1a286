// The translated texts of one strings file, read once and kept for the whole run.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace wyn {

// Entries of a strings file: `KEY = "text"` pairs separated by white space; an apostrophe
// where a key would start ends the file. Lookups may come from any thread.
class wyn_string_provider {
public:
    explicit wyn_string_provider(std::string path);

    // Reads and parses the file on the first call; later calls do nothing. A file that
    // cannot be read leaves no entries; a file that fails to parse keeps the entries before
    // the fault. Both are logged, never thrown, so that start-up goes on with what there is.
    void init();
    // The text of `key` after `init`; empty when there is none.
    std::string get_string(const char* key);

    const std::string& path() const { return path_; }

    // Parses `text` into `entries` (a later key replaces an earlier one). Returns the error
    // text of the first fault, with the entries stored before it left in place.
    static std::optional<std::string> parse(const std::string& text,
                                            std::map<std::string, std::string>& entries);

private:
    void load();

    std::string path_;
    std::map<std::string, std::string> entries_;
    std::once_flag loaded_;
};

}  // namespace wyn

// Zip archives written by the tests themselves, for shapes the standard tools make slowly or
// not at all: names tens of thousands of folders deep, a million entries. Stored (not
// compressed) items; zip64 records when there are more than 65,535 of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jup_test {

struct zip_item {
    // The stored name; a folder's ends with '/'.
    std::string name;
    std::string data;
    std::uint32_t mode = 0100644;
};

// Writes `items` to `path` as a zip archive; throws std::runtime_error when it cannot.
void write_zip(const std::string& path, const std::vector<zip_item>& items);

// "d/" repeated `levels` times: the folders of an item `levels` deep.
std::string deep_folders(unsigned levels);

}  // namespace jup_test

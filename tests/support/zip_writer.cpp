/*
 * Builds a whole zip archive in memory and writes it in one go. Each item adds a local header with
 * its data to one string and a matching directory record to another, and the end records then tie
 * the two together. The put helpers append integers low byte first, as the format requires,
 * whatever the machine's byte order. Limits are checked before the output file is opened, so an
 * archive that is too large leaves an existing file alone.
 */
#include "support/zip_writer.h"

#include <array>
#include <fstream>
#include <stdexcept>

namespace jup_test {

namespace {

std::uint32_t crc32_of(const std::string& data)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Table-driven CRC-32 with the reflected polynomial: each step shifts right and folds
            // the polynomial in when the bit shifted out was 1.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(std::string& out, std::uint64_t value)
{
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

// 1 January 2020, 00:00.
constexpr std::uint32_t c_dos_time = 0;
// Years count from 1980 in the upper bits, then month and day: 40 << 9 | 1 << 5 | 1 is 0x5021.
constexpr std::uint32_t c_dos_date = ((2020 - 1980) << 9) | (1 << 5) | 1;

}  // namespace

void write_zip(const std::string& path, const std::vector<zip_item>& items)
{
    std::string body;
    std::string central;
    for (const auto& item : items) {
        if (item.name.size() > 0xFFFF) throw std::runtime_error("zip name too long");
        const std::uint32_t crc = crc32_of(item.data);
        // Taken before the header is appended, because the directory record must point at the
        // header. A first item "a" holding "hi" takes 30 + 1 + 2 bytes, so the second starts at
        // 33.
        const std::uint64_t offset = body.size();
        put32(body, 0x04034b50);
        put16(body, 20);
        put16(body, 0);
        put16(body, 0);
        put16(body, c_dos_time);
        put16(body, c_dos_date);
        put32(body, crc);
        put32(body, static_cast<std::uint32_t>(item.data.size()));
        put32(body, static_cast<std::uint32_t>(item.data.size()));
        put16(body, static_cast<std::uint32_t>(item.name.size()));
        put16(body, 0);
        body += item.name;
        body += item.data;

        const bool folder = !item.name.empty() && item.name.back() == '/';
        put32(central, 0x02014b50);
        put16(central, 0x031E);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, c_dos_time);
        put16(central, c_dos_date);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(item.data.size()));
        put32(central, static_cast<std::uint32_t>(item.data.size()));
        put16(central, static_cast<std::uint32_t>(item.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The Unix mode sits in the upper 16 bits and the DOS folder flag in the lower ones: a
        // file of mode 0100644 gives 0x81A40000.
        put32(central, (item.mode << 16) | (folder ? 0x10u : 0u));
        put32(central, static_cast<std::uint32_t>(offset));
        central += item.name;
    }
    // Sizes and offsets were narrowed to 32 bits in the loop. One that did not fit also makes the
    // body exceed this limit, so no truncated value reaches the disk.
    if (body.size() + central.size() > 0xFFFFFFFFull)
        throw std::runtime_error("zip too large for this writer");
    const std::uint64_t central_at = body.size();
    std::string end;
    // The 16-bit count 0xFFFF tells readers to look in the zip64 record, so 65,534 items are the
    // most that do without it.
    const bool zip64 = items.size() > 0xFFFE;
    if (zip64) {
        const std::uint64_t record_at = central_at + central.size();
        put32(end, 0x06064b50);
        // The record's size leaves out its own first 12 bytes: 56 - 12 = 44.
        put64(end, 44);
        put16(end, 45);
        put16(end, 45);
        put32(end, 0);
        put32(end, 0);
        put64(end, items.size());
        put64(end, items.size());
        put64(end, central.size());
        put64(end, central_at);
        put32(end, 0x07064b50);
        put32(end, 0);
        // The locator gives the position of the zip64 record, which directly follows the central
        // directory.
        put64(end, record_at);
        put32(end, 1);
    }
    const std::uint32_t count = zip64 ? 0xFFFF : static_cast<std::uint32_t>(items.size());
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, count);
    put16(end, count);
    put32(end, static_cast<std::uint32_t>(central.size()));
    put32(end, static_cast<std::uint32_t>(central_at));
    put16(end, 0);

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << body << central << end;
    // The flush brings out write errors still held in the buffer; a failed open shows up here too.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

std::string deep_folders(unsigned levels)
{
    std::string folders;
    folders.reserve(levels * 2);
    // Two characters a level: write_zip's name limit of 65,535 allows 32,767 levels and a
    // one-character file name.
    for (unsigned i = 0; i < levels; ++i) folders += "d/";
    return folders;
}

}  // namespace jup_test

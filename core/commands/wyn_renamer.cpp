/*
 * Computes the new paths of a batch from the files' current paths and modification times.
 * `preview` picks `re_enumerate` or `by_date`, each of which appends one entry per file in list
 * order, and then `mark_clashes` matches files and entries by position. `generate_names` runs the
 * same preview but returns bare paths and turns a number that is too large into an exception;
 * clashes show only in the preview.
 */
#include "core/commands/wyn_renamer.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>

#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_path_api.h"

namespace wyn::command {

namespace {

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the run of ASCII digits that ends `name`.
std::size_t trailing_digits(const std::string& name)
{
    // The name img007 gives 3; a name that does not end in a digit gives 0.
    std::size_t count = 0;
    while (count < name.size() && is_ascii_digit(name[name.size() - 1 - count])) ++count;
    return count;
}

// The run read as a decimal 32-bit signed integer; false when it does not fit.
bool read_number(const std::string& digits, long long& out)
{
    out = 0;
    for (char c : digits) {
        // Checking after each digit keeps `out` small enough for the next step, at most 2147483647
        // * 10 + 9. So 2147483647 is read and 2147483648 refused; an empty run reads as 0.
        out = out * 10 + (c - '0');
        if (out > std::numeric_limits<std::int32_t>::max()) return false;
    }
    return true;
}

std::string date_folder(wyn_time time)
{
    // 5 March 2024 gives 20240305; the day is cut from the time point as it stands, with no time
    // zone applied.
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(time)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

void re_enumerate(const wyn_file_list& files, std::vector<wyn_renamed_path>& out)
{
    WYN_LOG(2) << "rename: re-enumarete";
    // The longest run in the batch, leading zeros included, sets the width: img7 and img012 give 3
    // and become img007 and img012.
    std::size_t width = 0;
    for (const auto& file : files) {
        std::string name;
        path_api::split_path(file->path, nullptr, &name, nullptr, nullptr);
        width = std::max(width, trailing_digits(name));
    }
    for (const auto& file : files) {
        std::string dir, name, ext;
        path_api::split_path(file->path, &dir, &name, &ext, nullptr);
        const std::size_t run = trailing_digits(name);
        const std::string prefix = name.substr(0, name.size() - run);
        long long number = 0;
        if (!read_number(name.substr(prefix.size()), number)) {
            // The entry keeps the old path, so `mark_clashes` treats this file as one that stays
            // where it is.
            out.push_back({file->path, true, false});
            continue;
        }
        // The conversion drops leading zeros and the padding puts them back. A name with no
        // trailing digits reads as 0, so at width 3 note becomes note000.
        std::string digits = std::to_string(number);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        out.push_back({path_api::build_path(dir, prefix + digits, ext), false, false});
    }
}

void by_date(const wyn_file_list& files, std::vector<wyn_renamed_path>& out)
{
    for (const auto& file : files) {
        std::string dir, name, ext;
        path_api::split_path(file->path, &dir, &name, &ext, nullptr);
        const std::string folder =
            path_api::append_path(dir, date_folder(file->modification_time), "");
        out.push_back({path_api::build_path(folder, name, ext), false, false});
    }
}

// Marks every path that two files of the batch would share, and every path that one file
// would take while another, still to be renamed, holds it: the outcome would depend on the
// order of the renames, and the file system would offer to overwrite a file of the batch.
void mark_clashes(const wyn_file_list& files, std::vector<wyn_renamed_path>& paths)
{
    // Example: d/x.txt moves to d/20240305/x.txt while a file of the batch at that path moves one
    // folder deeper. The path has a single new owner, but `moving_old_paths` holds it too, so both
    // files are marked.
    std::map<std::string, std::vector<std::size_t>> by_new_path;
    std::map<std::string, std::size_t> moving_old_paths;
    std::size_t index = 0;
    for (auto it = files.begin(); it != files.end(); ++it, ++index) {
        by_new_path[paths[index].path].push_back(index);
        // A file that keeps its path is left out here: it already owns that path in `by_new_path`
        // and would otherwise clash with itself.
        if (paths[index].path != (*it)->path) moving_old_paths[(*it)->path] = index;
    }
    for (const auto& [path, owners] : by_new_path) {
        auto moving = moving_old_paths.find(path);
        const bool taken = moving != moving_old_paths.end();
        if (owners.size() < 2 && !taken) continue;
        for (std::size_t owner : owners) paths[owner].clash = true;
        if (taken) paths[moving->second].clash = true;
    }
}

}  // namespace

std::string wyn_renamer::get_algo_text(wyn_renaming_action action) const
{
    switch (action) {
        case renaming_re_enumerate:
            return get_services()->localize.load_string("IDS_RENAMING_ACTION_REENUMERATE");
        case renaming_by_date:
            return get_services()->localize.load_string("IDS_RENAMING_ACTION_DIR_BY_DATE");
    }
    return "???";
}

std::string wyn_renamer::get_algo_descr(wyn_renaming_action action) const
{
    switch (action) {
        case renaming_re_enumerate:
            return get_services()->localize.load_string("IDS_RENAMING_ACTION_REENUMERATE_DESCR");
        case renaming_by_date:
            return get_services()->localize.load_string("IDS_RENAMING_ACTION_DIR_BY_DATE_DESCR");
    }
    return "???";
}

std::vector<wyn_renamed_path> wyn_renamer::preview(wyn_renaming_action action,
                                                   const wyn_file_list& files) const
{
    std::vector<wyn_renamed_path> out;
    out.reserve(files.size());
    if (action == renaming_re_enumerate)
        re_enumerate(files, out);
    else if (action == renaming_by_date)
        by_date(files, out);
    else
        for (const auto& file : files) out.push_back({file->path, false, false});
    mark_clashes(files, out);
    return out;
}

void wyn_renamer::generate_names(wyn_renaming_action action, const wyn_file_list& files,
                                 std::list<std::string>& names) const
{
    const auto paths = preview(action, files);
    // The whole batch is checked before the first append, so `names` is unchanged when this
    // throws.
    for (const auto& renamed : paths) {
        if (renamed.number_too_large)
            throw std::out_of_range("rename: the number in " + renamed.path + " is too large");
    }
    for (const auto& renamed : paths) names.push_back(renamed.path);
}

}  // namespace wyn::command

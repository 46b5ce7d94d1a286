// Decides whether one file belongs to a search result: by name and extension masks and,
// optionally, by a text in its contents.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/commands/wyn_search_pattern.h"
#include "wyn_file.h"
#include "wyn_progress.h"

namespace wyn::command {

class wyn_file_matcher {
public:
    // Without a pattern every entry matches (directories too, unless `files_only`). With
    // `files_only`, directories other than packages never match. A content search checks
    // `progress`'s cancel flag once per chunk it reads and then throws status 1
    // "enumerate files".
    wyn_file_matcher(std::shared_ptr<wyn_search_pattern> pattern, bool files_only,
                     std::shared_ptr<wyn_progress> progress = {});

    // On the walking thread. Content is searched in files whose file system says they hold
    // data (`wyn_filesystem::has_contents`), in the whole file.
    bool match(const std::shared_ptr<wyn_file>& file) const;

    // With a pattern the name alone turns most entries away: a walk can then list by names
    // and look closely only at those `match_name` accepts.
    bool has_pattern() const { return has_pattern_; }
    bool files_only() const { return files_only_; }
    // Whether a match also needs the text in the file's contents.
    bool searches_text() const { return search_text_; }
    // The name and extension masks alone, on the name part of `path` (true without a
    // pattern).
    bool match_name(std::string_view path) const;
    // Whether the file `path` of `filesystem` holds the text (true without one); false when
    // it cannot be opened or read. Reads no further than the first occurrence. `listed_plain`:
    // its folder's listing gave it as a plain file (`wyn_filesystem::open_listed_file`). Any
    // thread, several at once.
    bool contains_text(wyn_filesystem& filesystem, const std::string& path,
                       bool listed_plain = false) const;

    // Wildcards as the shell has them: '*' any run of characters (also none), '?' any one
    // character, everything else itself, case-sensitive.
    static bool match_wildcards(std::string_view text, std::string_view mask);

private:
    bool has_pattern_ = false;
    bool files_only_ = false;
    // Pairs of name mask and extension mask.
    std::list<std::pair<std::string, std::string>> masks_;
    bool search_text_ = false;
    // Lower-cased unless the search is case-sensitive.
    std::string text_;
    // The prefix function of `text_`.
    std::vector<int> failure_;
    bool case_sensitive_ = true;
    bool whole_words_ = false;
    std::shared_ptr<wyn_progress> progress_;
};

}  // namespace wyn::command

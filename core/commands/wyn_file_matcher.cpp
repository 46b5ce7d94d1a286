#include "core/commands/wyn_file_matcher.h"

#include <sys/stat.h>

#include "wyn_exception.h"
#include "wyn_path_api.h"

namespace wyn::command {

namespace {

char fold_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes of UTF-8 sequences count as letters, so a word boundary is never found inside a
// non-ASCII word. -1 (before the first or after the last byte) is no word byte.
bool is_word_byte(int c)
{
    if (c < 0)
        return false;
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '_' || c >= 0x80;
}

// Knuth-Morris-Pratt over a file read chunk by chunk. The last bytes of what was read are
// carried into the next chunk, so a text that lies across a chunk border is found, and so
// is the byte before a match when whole words are asked for.
class text_scanner {
public:
    text_scanner(const std::string& text, const std::vector<int>& failure, bool fold,
                 bool whole_words)
        : text_(text), failure_(failure), fold_(fold), whole_words_(whole_words)
    {
    }

    // True once the text is found.
    bool feed(const std::string& chunk)
    {
        std::string buffer = carry_;
        buffer.reserve(carry_.size() + chunk.size());
        for (const char c : chunk)
            buffer.push_back(fold_ ? fold_ascii(c) : c);

        const std::size_t n = text_.size();
        std::size_t k = 0;
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            while (k > 0 && buffer[i] != text_[k])
                k = failure_[k - 1];
            if (buffer[i] == text_[k])
                ++k;
            if (k < n)
                continue;
            if (!whole_words_)
                return true;
            // The byte after this match comes with the next chunk: decide it then.
            if (i + 1 == buffer.size())
                break;
            const std::size_t start = i + 1 - n;
            const int before = start > 0 ? static_cast<unsigned char>(buffer[start - 1])
                                         : before_carry_;
            const int after = static_cast<unsigned char>(buffer[i + 1]);
            if (!is_word_byte(before) && !is_word_byte(after))
                return true;
            k = failure_[k - 1];
        }
        // A match that is not complete yet, or not decided yet, starts in the last n bytes.
        if (buffer.size() > n) {
            before_carry_ = static_cast<unsigned char>(buffer[buffer.size() - n - 1]);
            carry_ = buffer.substr(buffer.size() - n);
        } else {
            carry_ = std::move(buffer);
        }
        return false;
    }

    // The end of the file: a whole-word match at the very end is decided now.
    bool finish() const
    {
        return whole_words_ && carry_ == text_ && !is_word_byte(before_carry_);
    }

private:
    const std::string& text_;
    const std::vector<int>& failure_;
    const bool fold_;
    const bool whole_words_;
    std::string carry_;
    int before_carry_ = -1;
};

// A FIFO or a device would block the worker or never end: local content is read from
// regular files only. Local paths are the ones that begin with '/'.
bool is_readable_content(const wyn_file& file)
{
    if (file.flags & file_flag_directory)
        return false;
    if (file.path.empty() || file.path.front() != c_path_separator)
        return true;
    struct stat status {};
    return ::stat(file.path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

wyn_file_matcher::wyn_file_matcher(std::shared_ptr<wyn_search_pattern> pattern,
                                   bool files_only, std::shared_ptr<wyn_progress> progress)
    : files_only_(files_only), progress_(std::move(progress))
{
    if (!pattern)
        return;
    has_pattern_ = true;
    std::string name, ext;
    path_api::split_path(pattern->mask, nullptr, &name, &ext, nullptr);
    masks_.emplace_back(std::move(name), std::move(ext));

    // An empty text sets no condition: every file contains it.
    if (!pattern->enable_content || pattern->text.empty())
        return;
    search_text_ = true;
    case_sensitive_ = (pattern->content_options & content_case_sensitive) != 0;
    whole_words_ = (pattern->content_options & content_whole_words) != 0;
    text_ = pattern->text;
    if (!case_sensitive_)
        for (char& c : text_)
            c = fold_ascii(c);

    failure_.assign(text_.size(), 0);
    for (std::size_t i = 1; i < text_.size(); ++i) {
        int k = failure_[i - 1];
        while (k > 0 && text_[i] != text_[k])
            k = failure_[k - 1];
        failure_[i] = text_[i] == text_[k] ? k + 1 : k;
    }
}

bool wyn_file_matcher::match_wildcards(std::string_view text, std::string_view mask)
{
    return path_api::match_glob(text, mask, false);
}

bool wyn_file_matcher::match(const std::shared_ptr<wyn_file>& file)
{
    if (!file)
        return false;
    if (files_only_ && (file->flags & file_flag_directory) && !(file->flags & file_flag_package))
        return false;
    if (!has_pattern_)
        return true;

    std::string name, ext;
    path_api::split_path(file->path, nullptr, &name, &ext, nullptr);
    bool named = false;
    for (const auto& [name_mask, ext_mask] : masks_) {
        if (match_wildcards(name, name_mask) && match_wildcards(ext, ext_mask)) {
            named = true;
            break;
        }
    }
    if (!named)
        return false;
    return !search_text_ || contains_text(file);
}

bool wyn_file_matcher::contains_text(const std::shared_ptr<wyn_file>& file)
{
    if (!file->filesystem || !is_readable_content(*file))
        return false;
    try {
        auto stream = file->filesystem->create_stream(file->path, mode_read,
                                                      disposition_open_existing,
                                                      ignore_error_handler);
        if (!stream || !stream->is_valid())
            return false;
        text_scanner scanner(text_, failure_, !case_sensitive_, whole_words_);
        std::string chunk;
        for (;;) {
            if (progress_ && progress_->is_cancelled())
                throw wyn_exception(status_break_by_user, "enumerate files");
            stream->read(chunk, 0);
            if (chunk.empty())
                return scanner.finish();
            if (scanner.feed(chunk))
                return true;
        }
    } catch (const wyn_file_exception&) {
        // A file that cannot be read does not match; the walk goes on.
        return false;
    }
}

}  // namespace wyn::command

#include "core/commands/wyn_file_matcher.h"

#include <cstring>

#include "wyn_exception.h"
#include "wyn_path_api.h"

namespace wyn::command {

namespace {

char fold_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII capitals to small letters sixteen bytes at a time; every other byte stays.
void fold_ascii(std::string& bytes)
{
    using byte_vector = unsigned char __attribute__((vector_size(16)));
    char* const data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    for (; at + sizeof(byte_vector) <= size; at += sizeof(byte_vector)) {
        byte_vector block;
        std::memcpy(&block, data + at, sizeof block);
        const auto capital = reinterpret_cast<byte_vector>((block >= 'A') & (block <= 'Z'));
        block |= capital & 0x20;
        std::memcpy(data + at, &block, sizeof block);
    }
    for (; at < size; ++at) data[at] = fold_ascii(data[at]);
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

// Finds the text in a file read chunk by chunk: memmem per chunk for any occurrence, Knuth-
// Morris-Pratt for whole words (which must see every candidate). The bytes that an occurrence
// lying across a chunk border may begin with are carried into the next chunk, and so is the
// byte before a match when whole words are asked for.
class text_scanner {
public:
    text_scanner(const std::string& text, const std::vector<int>& failure, bool fold,
                 bool whole_words)
        : text_(text), failure_(failure), fold_(fold), whole_words_(whole_words)
    {
    }

    // True once the text is found. `chunk` may be changed (folded to lower case).
    bool feed(std::string& chunk)
    {
        if (fold_)
            fold_ascii(chunk);
        return whole_words_ ? feed_words(chunk) : feed_any(chunk);
    }

    // The end of the file: a whole-word match at the very end is decided now.
    bool finish() const
    {
        return whole_words_ && carry_ == text_ && !is_word_byte(before_carry_);
    }

private:
    static bool holds(std::string_view bytes, std::string_view text)
    {
        return ::memmem(bytes.data(), bytes.size(), text.data(), text.size()) != nullptr;
    }

    bool feed_any(const std::string& chunk)
    {
        const std::size_t keep = text_.size() - 1;
        // An occurrence across the border begins in the carry and ends in the chunk's first
        // `keep` bytes.
        if (!carry_.empty()) {
            border_.assign(carry_);
            border_.append(chunk, 0, keep);
            if (holds(border_, text_))
                return true;
        }
        if (holds(chunk, text_))
            return true;
        if (chunk.size() >= keep) {
            carry_.assign(chunk, chunk.size() - keep, keep);
        } else {
            carry_ += chunk;
            if (carry_.size() > keep)
                carry_.erase(0, carry_.size() - keep);
        }
        return false;
    }

    bool feed_words(const std::string& chunk)
    {
        std::string& buffer = border_;
        buffer.assign(carry_);
        buffer += chunk;
        const std::size_t n = text_.size();
        std::size_t k = 0;
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            while (k > 0 && buffer[i] != text_[k])
                k = failure_[k - 1];
            if (buffer[i] == text_[k])
                ++k;
            if (k < n)
                continue;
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
            carry_.assign(buffer, buffer.size() - n, n);
        } else {
            carry_.swap(buffer);
        }
        return false;
    }

    const std::string& text_;
    const std::vector<int>& failure_;
    const bool fold_;
    const bool whole_words_;
    std::string border_;
    std::string carry_;
    int before_carry_ = -1;
};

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

bool wyn_file_matcher::match_name(std::string_view path) const
{
    if (!has_pattern_)
        return true;
    std::string_view name, ext;
    path_api::split_name_ext(path, name, ext);
    for (const auto& [name_mask, ext_mask] : masks_)
        if (match_wildcards(name, name_mask) && match_wildcards(ext, ext_mask))
            return true;
    return false;
}

bool wyn_file_matcher::match(const std::shared_ptr<wyn_file>& file) const
{
    if (!file)
        return false;
    if (files_only_ && (file->flags & file_flag_directory) && !(file->flags & file_flag_package))
        return false;
    if (!match_name(file->path))
        return false;
    if (!search_text_)
        return true;
    return file->filesystem && file->filesystem->has_contents(*file) &&
           contains_text(*file->filesystem, file->path);
}

bool wyn_file_matcher::contains_text(wyn_filesystem& filesystem, const std::string& path,
                                     bool listed_plain) const
{
    if (!search_text_)
        return true;
    try {
        auto stream = listed_plain
                          ? filesystem.open_listed_file(path, ignore_error_handler)
                          : filesystem.create_stream(path, mode_read, disposition_open_existing,
                                                     ignore_error_handler);
        if (!stream || !stream->is_valid())
            return false;
        text_scanner scanner(text_, failure_, !case_sensitive_, whole_words_);
        std::string chunk;
        for (;;) {
            if (progress_ && progress_->is_cancelled())
                throw wyn_exception(status_break_by_user, "enumerate files");
            // The stream's own size: its largest (64 KiB for a local file).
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

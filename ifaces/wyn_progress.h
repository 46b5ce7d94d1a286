// Lock-guarded progress of one operation, shared by a worker and the progress window.
#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <mutex>
#include <string>

namespace wyn {

enum wyn_progress_type : std::int32_t { progress_command = 0, progress_network = 1 };

enum wyn_progress_entry_type : std::int32_t {
    progress_entry_open = 0,
    progress_entry_command = 3,
    progress_entry_reply = 4,
};

struct wyn_progress_entry {
    // Local time of second resolution; 0 stands for "no time".
    std::time_t time = 0;
    std::string text;
    wyn_progress_entry_type type = progress_entry_open;
};

// Every operation takes the mutex for its whole duration; texts are handed out as copies.
class wyn_progress {
public:
    explicit wyn_progress(wyn_progress_type type);

    // Stores the percentage (state 1), then throws wyn_exception(status 1,
    // "break of execution") when the user has cancelled. Workers call it regularly.
    void set_progress(unsigned percent);
    void set_caption(const std::string& text);
    void set_details(const std::string& text);
    // Called by the progress window's cancel button.
    void set_cancelled();
    bool is_cancelled() const;

    int get_state() const;
    unsigned get_percent() const;
    std::string get_caption() const;
    std::string get_details() const;
    bool has_entries() const;
    std::list<wyn_progress_entry> get_entries() const;
    void add_entry(const std::string& text, wyn_progress_entry_type type);
    wyn_progress_type get_type() const { return type_; }

private:
    int state_ = 0;
    std::string caption_;
    std::string details_;
    unsigned percent_ = 0;
    bool cancelled_ = false;
    std::list<wyn_progress_entry> entries_;
    const wyn_progress_type type_;
    mutable std::mutex mutex_;
};

}  // namespace wyn

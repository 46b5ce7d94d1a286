// The process-wide log: a level, a list of loggers, and the line builder.
#pragma once

#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace wyn {

// A destination of finished log lines. Held by shared references that delete through the
// concrete type. `write` may be called from any thread.
class wyn_logger {
public:
    virtual ~wyn_logger() = default;
    virtual void write(const std::string& text) = 0;
};

// Writes each line to standard output unchanged, with one insertion, and flushes.
class wyn_logger_stdout final : public wyn_logger {
public:
    void write(const std::string& text) override;
};

// The process-wide log object. The constructor adds the standard-output logger, sets the
// level to 3 and publishes itself as `instance_ptr()`. Loggers are added at start-up only.
class wyn_log {
public:
    wyn_log();
    ~wyn_log();
    wyn_log(const wyn_log&) = delete;
    wyn_log& operator=(const wyn_log&) = delete;

    // Hands the finished line (ending in a newline) to every logger in list order.
    void write(const std::string& text);
    void add_logger(std::shared_ptr<wyn_logger> logger);
    int level() const { return level_; }

    // The process-wide log pointer; null before the log object exists. A plug-in sets its
    // own copy from its argument record.
    static wyn_log*& instance_ptr();

    // True when a message with threshold `threshold` is to be written.
    static bool enabled(int threshold);

private:
    std::vector<std::shared_ptr<wyn_logger>> loggers_;
    int level_ = 3;
};

// One line under construction: the constructor stamps the local time
// ("%d/%m/%y %H:%M:%S" and two spaces); the destructor adds a newline and writes the line.
class wyn_log_entry {
public:
    wyn_log_entry();
    ~wyn_log_entry();
    wyn_log_entry(const wyn_log_entry&) = delete;
    wyn_log_entry& operator=(const wyn_log_entry&) = delete;

    std::ostream& stream() { return stream_; }

    // The time stamp of the given moment, as it begins every line.
    static std::string format_stamp(std::time_t t);

private:
    std::ostringstream stream_;
};

}  // namespace wyn

// Writes one log line when the level is above `threshold`:
//   WYN_LOG(1) << "jUP is initialized";
#define WYN_LOG(threshold)                                                        \
    for (bool wyn_log_once_ = ::wyn::wyn_log::enabled(threshold); wyn_log_once_;  \
         wyn_log_once_ = false)                                                   \
    ::wyn::wyn_log_entry().stream()

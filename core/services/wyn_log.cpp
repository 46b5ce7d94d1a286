/*
 * Builds each log line in a wyn_log_entry, which starts it with a time stamp and, when destroyed,
 * passes it to every logger of the current wyn_log. The newest wyn_log becomes the current one;
 * without one the line is dropped.
 */
#include "wyn_log.h"

#include <ctime>
#include <iostream>

namespace wyn {

void wyn_logger_stdout::write(const std::string& text)
{
    std::cout << text << std::flush;
}

wyn_log::wyn_log()
{
    loggers_.push_back(std::make_shared<wyn_logger_stdout>());
    instance_ptr() = this;
}

wyn_log::~wyn_log()
{
    // Only the current log clears the pointer, so destroying an older one leaves its successor in
    // place.
    if (instance_ptr() == this)
        instance_ptr() = nullptr;
}

void wyn_log::write(const std::string& text)
{
    for (const auto& logger : loggers_)
        logger->write(text);
}

void wyn_log::add_logger(std::shared_ptr<wyn_logger> logger)
{
    loggers_.push_back(std::move(logger));
}

wyn_log*& wyn_log::instance_ptr()
{
    static wyn_log* instance = nullptr;
    return instance;
}

bool wyn_log::enabled(int threshold)
{
    const wyn_log* log = instance_ptr();
    // The comparison is strict: level 1 lets threshold 0 through but not 1.
    return log && log->level_ > threshold;
}

std::string wyn_log_entry::format_stamp(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[32];
    // Two-digit year: the century alone would print "20" for every year of this one.
    const auto n = std::strftime(buffer, sizeof buffer, "%d/%m/%y %H:%M:%S  ", &local);
    return std::string(buffer, n);
}

wyn_log_entry::wyn_log_entry()
{
    stream_ << format_stamp(std::time(nullptr));
}

wyn_log_entry::~wyn_log_entry()
{
    stream_ << '\n';
    if (wyn_log* log = wyn_log::instance_ptr())
        log->write(stream_.str());
}

}  // namespace wyn

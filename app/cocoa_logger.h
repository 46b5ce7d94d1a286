// The log file: one append-mode write per line, so lines of several threads never mix.
#pragma once

#include <string>

#include "wyn_log.h"

class cocoa_logger : public wyn::wyn_logger {
public:
    // Creates `folder` (and its parents, 0700) when missing, moves the previous run's
    // "jup.log" to "jup.0" and writes to a new "jup.log" (0600).
    explicit cocoa_logger(const std::string& folder);

    // Drops the line silently when the file cannot be opened.
    void write(const std::string& text) override;

    const std::string& path() const { return path_; }

    // The log folder of this user: the program's state folder + "/logs".
    static std::string default_folder();

private:
    std::string path_;
};

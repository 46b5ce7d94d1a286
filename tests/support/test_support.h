// Shared fixtures of the test programs: a temporary folder and a log that tests can read.
#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wyn_log.h"

namespace jup_test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at destruction.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const;

private:
    std::string path_;
};

// Keeps every line written to the process-wide log.
class capture_logger : public wyn::wyn_logger {
public:
    void write(const std::string& text) override;
    std::vector<std::string> lines() const;
    // The lines without their time stamp and newline.
    std::vector<std::string> messages() const;
    // True when some line contains `text`.
    bool contains(const std::string& text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The process-wide log of a test program (created on first use) and its capture.
capture_logger& test_log();

// Points XDG_CONFIG_HOME at a fresh folder while it lives.
class config_home {
public:
    config_home();
    ~config_home();
    config_home(const config_home&) = delete;
    config_home& operator=(const config_home&) = delete;
    const temp_dir& dir() const { return dir_; }

private:
    temp_dir dir_;
    std::optional<std::string> old_;
};

// Writes `content` to `path`, creating or truncating it.
void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);

// Whether process `pid` ("self" for this one) maps a file whose name begins with `name`
// ("libssl.so" for libssl.so.3), or, for a name ending in '/', a file in a folder of that
// name ("imageformats/").
bool maps_file(const std::string& name, const std::string& pid = "self");

// Makes a fixture tree under `root` in one line: {"a/b.txt", "text"} writes a file (its
// folders made first), {"empty/", ""} makes a folder.
void make_tree(const std::string& root,
               std::initializer_list<std::pair<std::string, std::string>> entries);

}  // namespace jup_test

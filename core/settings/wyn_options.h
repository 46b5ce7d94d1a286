// The options store: every persistent setting in one XML property tree.
#pragma once

#include <mutex>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "wyn_faces.h"

namespace wyn {

// Keys are dot-separated paths of child names; a list is a run of children named "values".
// Changes stay in memory until `process_idle` writes the whole tree back. Every operation,
// the file work included, holds the store's own mutex, so any thread may call it.
class wyn_options : public wyn_options_face {
public:
    // The file is chosen at `init` from the program's folders.
    wyn_options() = default;
    // Reads and writes `config_path` instead of choosing (tests, explicit set-ups).
    explicit wyn_options(std::string config_path);

    // Reads the file. A missing file leaves the tree empty; an unreadable one is logged and
    // never overwritten; a malformed user file is renamed aside and the tree starts empty.
    void init(bool user) override;
    // Writes the tree when something changed since the last write: into a temporary file
    // beside the target (mode 0600, synced), then renamed over it.
    void process_idle() override;

    bool get_value_bool(const std::string& key, bool def) override;
    int get_value_int(const std::string& key, int def) override;
    std::string get_string(const std::string& key, const std::string& def) override;
    // Clears `out`, then appends the value of every child of `key`.
    void get_values(const std::string& key, std::list<std::string>& out) override;

    void set_value_bool(const std::string& key, bool value) override;
    void set_value_int(const std::string& key, int value) override;
    void set_string(const std::string& key, const std::string& value) override;
    void set_values(const std::string& key, const std::list<std::string>& values,
                    unsigned long max) override;
    // Appends (without clearing) the names of the children of `key`.
    void get_entries(const std::string& key, std::list<std::string>& out) override;
    // Empties the node at `key` (value and children); the node itself stays.
    void delete_values(const std::string& key) override;

    // The file this store reads and writes; empty before `init`.
    std::string config_path();

private:
    using tree_type = boost::property_tree::ptree;

    void read();
    void write();
    void keep_malformed_aside(const std::string& problem);
    const tree_type* find(const std::string& key) const;
    tree_type* find(const std::string& key);
    tree_type& find_or_create(const std::string& key);

    tree_type tree_;
    bool dirty_ = false;
    std::string config_path_;
    std::string fixed_path_;
    bool user_ = false;
    // Set when the existing file could not be read or kept aside: it must not be replaced.
    bool write_blocked_ = false;
    std::mutex mutex_;
};

// The most-recently-used rule of the dialogs' history lists: `value` moves (or goes) to the
// front of the list under `key`, which keeps at most `max` entries.
void update_values_list(const std::string& key, const std::string& value, unsigned long max);

}  // namespace wyn

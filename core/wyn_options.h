// The options store.
#pragma once

#include <map>
#include <mutex>

#include "wyn_faces.h"

namespace wyn {

// Start-up form: values live in memory only.
class wyn_options : public wyn_options_face {
public:
    // Loads nothing, so the getters give their defaults until a setter has run.
    void init(bool user) override {}
    void process_idle() override {}
    bool get_value_bool(const std::string& key, bool def) override;
    int get_value_int(const std::string& key, int def) override;
    std::string get_string(const std::string& key, const std::string& def) override;
    void get_values(const std::string& key, std::list<std::string>& out) override;
    void set_value_bool(const std::string& key, bool value) override;
    void set_value_int(const std::string& key, int value) override;
    void set_string(const std::string& key, const std::string& value) override;
    void set_values(const std::string& key, const std::list<std::string>& values,
                    unsigned long max) override;
    // Leaves `out` as the caller passed it, while `get_values` replaces its content.
    void get_entries(const std::string& key, std::list<std::string>& out) override {}
    void delete_values(const std::string& key) override;

private:
    // Guards both maps for the length of one call; a read followed by a write takes it twice.
    std::mutex mutex_;
    // Integers are held as decimal digits and booleans as "true" or "false".
    std::map<std::string, std::string> values_;
    // In stored order, which `set_values` cuts from the end.
    std::map<std::string, std::list<std::string>> lists_;
};

}  // namespace wyn

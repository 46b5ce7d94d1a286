/*
 * Keeps single options as text in one map and lists in another, both under one mutex. The typed
 * setters turn a value into text and pass it to `set_string`; the getters convert it back, or
 * return the caller's default when the key is absent.
 */
#include "core/wyn_options.h"

namespace wyn {

bool wyn_options::get_value_bool(const std::string& key, bool def)
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // Only the exact text "true" is true: a stored "1" gives false, not `def`.
    return it == values_.end() ? def : it->second == "true";
}

int wyn_options::get_value_int(const std::string& key, int def)
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? def : std::stoi(it->second);
}

std::string wyn_options::get_string(const std::string& key, const std::string& def)
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second;
}

void wyn_options::get_values(const std::string& key, std::list<std::string>& out)
{
    std::lock_guard lock(mutex_);
    auto it = lists_.find(key);
    // An unknown key empties `out` instead of leaving its old content.
    out = it == lists_.end() ? std::list<std::string>{} : it->second;
}

void wyn_options::set_value_bool(const std::string& key, bool value)
{
    // No lock here: `set_string` takes `mutex_`, which is not recursive.
    set_string(key, value ? "true" : "false");
}

void wyn_options::set_value_int(const std::string& key, int value)
{
    set_string(key, std::to_string(value));
}

void wyn_options::set_string(const std::string& key, const std::string& value)
{
    std::lock_guard lock(mutex_);
    values_[key] = value;
}

void wyn_options::set_values(const std::string& key, const std::list<std::string>& values,
                             unsigned long max)
{
    std::lock_guard lock(mutex_);
    auto& list = lists_[key];
    list.clear();
    for (const auto& value : values) {
        // Keeps the front of the list: a, b, c with `max` 2 is stored as a, b; 0 stores an empty
        // list.
        if (list.size() >= max)
            break;
        list.push_back(value);
    }
}

void wyn_options::delete_values(const std::string& key)
{
    std::lock_guard lock(mutex_);
    // A key may hold both a value and a list; both go.
    values_.erase(key);
    lists_.erase(key);
}

}  // namespace wyn

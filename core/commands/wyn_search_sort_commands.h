// The quick-search commands (focus the panel's search field, add a typed character to the
// panel's filter) and the four sort commands.
#pragma once

#include <cstdint>

#include "core/commands/wyn_command.h"
#include "wyn_formatter.h"

namespace wyn::command {

// Gives the active panel's quick-search field the focus.
class wyn_search_activate_command : public wyn_command {
public:
    explicit wyn_search_activate_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::search_activate)
    {
    }
    void invoke() override;
};

// Appends the typed character, as UTF-8, to the active panel's filter; the search field
// shows the new text only when the panel accepts it. Surrogates and control characters are
// not typed text and change nothing.
class wyn_search_append_command : public wyn_command {
public:
    // `key` is a key code: the character in its low 16 bits, which are kept.
    wyn_search_append_command(std::shared_ptr<wyn_command_context> context, std::uint32_t key)
        : wyn_command(std::move(context), wyn_action::search_append),
          key_(static_cast<std::uint16_t>(key))
    {
    }
    void invoke() override;

private:
    std::uint16_t key_;
};

// Sorts the active panel by `attribute`, or reverses the order when it already sorts so. A
// panel in brief mode switches to list mode first for attributes that brief mode does not
// show.
class wyn_sort_command : public wyn_command {
public:
    wyn_sort_command(std::shared_ptr<wyn_command_context> context, wyn_action action,
                     wyn_attribute attribute)
        : wyn_command(std::move(context), action), attribute_(attribute)
    {
    }
    void invoke() override;
    virtual bool support_brief_mode() const = 0;

protected:
    wyn_attribute attribute_;
};

class wyn_sort_by_name_command : public wyn_sort_command {
public:
    explicit wyn_sort_by_name_command(std::shared_ptr<wyn_command_context> context)
        : wyn_sort_command(std::move(context), wyn_action::action_sort_by_name, attribute_filename)
    {
    }
    bool support_brief_mode() const override { return true; }
};

class wyn_sort_by_ext_command : public wyn_sort_command {
public:
    explicit wyn_sort_by_ext_command(std::shared_ptr<wyn_command_context> context)
        : wyn_sort_command(std::move(context), wyn_action::action_sort_by_ext, attribute_ext)
    {
    }
    bool support_brief_mode() const override { return true; }
};

class wyn_sort_by_size_command : public wyn_sort_command {
public:
    explicit wyn_sort_by_size_command(std::shared_ptr<wyn_command_context> context)
        : wyn_sort_command(std::move(context), wyn_action::action_sort_by_size, attribute_size)
    {
    }
    bool support_brief_mode() const override { return false; }
};

class wyn_sort_by_time_command : public wyn_sort_command {
public:
    explicit wyn_sort_by_time_command(std::shared_ptr<wyn_command_context> context)
        : wyn_sort_command(std::move(context), wyn_action::action_sort_by_time, attribute_date)
    {
    }
    bool support_brief_mode() const override { return false; }
};

}  // namespace wyn::command

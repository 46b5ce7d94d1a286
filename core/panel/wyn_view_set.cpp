/*
 * Saves and restores one side's tabs as a list of view ids plus the active id. Loading only asks
 * the dialogs service for tabs; their panels arrive through add_view, which stores again. The
 * options may thus be rewritten while load still runs, so it reads both values before it makes the
 * first tab.
 */
#include "core/panel/wyn_view_set.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <set>

#include "core/panel/wyn_context.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn {

namespace {

// A stored view id: an unsigned decimal number below 4294967295 (which marks no id).
std::optional<unsigned> parse_view_id(const std::string& text)
{
    unsigned long long value = 0;
    const char* end = text.data() + text.size();
    // No blanks are skipped and no sign is taken for an unsigned type, and the check on ptr
    // refuses trailing characters: "1020" passes, while " 1020", "-4" and "1020x" don't.
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end ||
        value >= std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<unsigned>(value);
}

}  // namespace

wyn_view_set::wyn_view_set(wyn_view_location location)
    : registry_(get_services()), location_(location)
{
}

std::string wyn_view_set::get_profile_entry() const
{
    return location_ == location_left ? "left_view_set" : "right_view_set";
}

void wyn_view_set::load()
{
    const std::string entry = get_profile_entry();
    std::list<std::string> stored;
    registry_->options.get_values(entry + ".entries", stored);
    const auto active =
        static_cast<unsigned>(registry_->options.get_value_int(entry + ".active", 0));

    // Two tabs with one id would share one set of panel options: the second is dropped.
    std::set<unsigned> seen;
    unsigned created = 0;
    for (const auto& text : stored) {
        const std::optional<unsigned> id = parse_view_id(text);
        // An id of 0 asks for a new one, so it may appear more than once.
        if (!id || (*id != 0 && !seen.insert(*id).second)) {
            WYN_LOG(2) << "load tab config: skip invalid index for "
                       << print::print_location(location_);
            continue;
        }
        if (registry_->dialogs.create_tab(location_, *id, false) != 0) ++created;
    }
    // Has to follow the loop: each new tab becomes the selected one, so an earlier choice would be
    // lost.
    if (active != 0) registry_->dialogs.set_active_tab(location_, active);
    if (created == 0) registry_->dialogs.create_tab(location_, 0, false);
}

void wyn_view_set::store()
{
    const std::string entry = get_profile_entry();
    std::list<std::string> ids;
    for (const auto& view : views_) ids.push_back(std::to_string(view->get_view_id()));
    registry_->options.set_values(entry + ".entries", ids, ids.size());
    // The active id comes from the desktop, not from views_, so the selection must have changed
    // there before the change is reported here.
    registry_->options.set_value_int(
        entry + ".active", static_cast<int>(registry_->dialogs.get_active_tab(location_)));
}

void wyn_view_set::add_view(view_ptr view)
{
    // Must not be empty, as store asks each listed panel for its id.
    views_.push_back(std::move(view));
    store();
}

void wyn_view_set::remove_view(const view_ptr& view)
{
    if (!view) return;
    const unsigned id = view->get_view_id();
    const auto it = std::find_if(views_.begin(), views_.end(), [id](const view_ptr& listed) {
        return listed->get_view_id() == id;
    });
    if (it == views_.end()) return;
    views_.erase(it);
    store();
}

void wyn_view_set::notify_activate(const view_ptr&)
{
    store();
}

}  // namespace wyn

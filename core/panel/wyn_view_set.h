// The tabs of one side of the main window as the core records them.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "wyn_faces.h"

namespace wyn {

class wyn_context;

// Which panels a side holds, in tab order, restored at start-up from the user options and
// written back on every change. The tabs themselves are made by the desktop through the
// dialogs service; the main window reports each change here. Main thread only.
class wyn_view_set {
public:
    using view_ptr = std::shared_ptr<wyn_context>;

    explicit wyn_view_set(wyn_view_location location);

    // "left_view_set" or "right_view_set".
    std::string get_profile_entry() const;
    // Asks the desktop for a tab per stored view id, selects the stored active one, and makes
    // one tab with a new id when none was made. Ids that are not numbers, and ids listed
    // twice, are skipped with a log line.
    void load();
    // Writes the listed panels' view ids and the desktop's active tab.
    void store();
    // A tab was made: appends its panel and stores.
    void add_view(view_ptr view);
    // A tab was closed: removes the first panel with the same view id and stores; nothing
    // when none matches.
    void remove_view(const view_ptr& view);
    // A tab of this side became the selected one: stores, so the active id is current.
    void notify_activate(const view_ptr& view);

    wyn_view_location get_location() const { return location_; }
    const std::list<view_ptr>& get_views() const { return views_; }

private:
    wyn_service* registry_;
    wyn_view_location location_;
    std::list<view_ptr> views_;
};

}  // namespace wyn

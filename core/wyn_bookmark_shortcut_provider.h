// The bookmarks of the choose-drive list.
#pragma once

#include "wyn_faces.h"

namespace wyn {

// Start-up form: no bookmarks yet.
class wyn_bookmark_shortcut_provider : public wyn_shortcut_provider {
public:
    void load() {}
    void add_shortcuts(wyn_shortcut_list&) override {}
    int get_rank() const override { return 300; }
    unsigned get_flags() const override { return 1; }
    std::string get_name() const override { return "Bookmarks"; }
    int get_type() const override { return provider_bookmarks; }
};

}  // namespace wyn

// The shortcut registry: the providers of the choose-drive list, ordered by rank.
#pragma once

#include <string>
#include <vector>

#include "wyn_faces.h"

namespace wyn {

// A fixed place.
class wyn_shortcut : public wyn_shortcut_face {
public:
    wyn_shortcut(std::string path, std::string caption, wyn_shortcut_provider& provider);
    wyn_shortcut(std::string path, std::string caption, unsigned flags,
                 wyn_shortcut_provider& provider);
    std::string get_path() const override { return path_; }
    std::string get_caption() const override { return caption_; }
    unsigned get_flags() const override { return flags_; }

private:
    std::string path_;
    std::string caption_;
    unsigned flags_ = 0;
};

// The row of `paths` to preselect for a panel in `path`: the first of the longest paths that
// hold it (whole components, see `path_api::is_path_within`); -1 when none does.
int find_preselected(const std::vector<std::string>& paths, const std::string& path);

class wyn_shortcut_man : public wyn_shortcut_man_face {
public:
    void register_provider(std::shared_ptr<wyn_shortcut_provider> provider) override;
    void get_shortcuts(wyn_shortcut_list& out) override;
    wyn_shortcut_provider_list get_list() const override;

private:
    // Each provider with its rank as read at registration.
    std::list<std::pair<int, std::shared_ptr<wyn_shortcut_provider>>> providers_;
};

}  // namespace wyn

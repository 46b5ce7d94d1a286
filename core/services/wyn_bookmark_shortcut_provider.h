// The bookmarks of the choose-drive list: named folders kept in the user options under
// "bookmarks.0001.name", "bookmarks.0001.path", ... in the user's order. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wyn_faces.h"

namespace wyn {

// A named folder.
class wyn_bookmark {
public:
    wyn_bookmark() = default;
    wyn_bookmark(std::string name, std::string path)
        : name(std::move(name)), path(std::move(path))
    {
    }

    std::string name;
    std::string path;
};

class wyn_bookmark_shortcut : public wyn_shortcut_face {
public:
    explicit wyn_bookmark_shortcut(wyn_shortcut_provider& provider) : wyn_shortcut_face(provider)
    {
    }
    wyn_bookmark_shortcut(wyn_shortcut_provider& provider, wyn_bookmark bookmark)
        : wyn_shortcut_face(provider), bookmark_(std::move(bookmark))
    {
    }

    std::string get_path() const override { return bookmark_.path; }
    std::string get_caption() const override { return bookmark_.name; }
    // Editable and deletable; also not connected (22) when no file system finds the path.
    unsigned get_flags() const override;

    const wyn_bookmark& get_bookmark() const { return bookmark_; }
    void set_bookmark(const wyn_bookmark& bookmark) { bookmark_ = bookmark; }
    // Writes key + ".name" and key + ".path".
    void store(const std::string& key) const;
    // Reads them back; an absent value reads as "unknown". Always true.
    bool load(const std::string& key);

private:
    wyn_bookmark bookmark_;
};

class wyn_bookmark_shortcut_provider : public wyn_shortcut_provider {
public:
    // Replaces the list by the stored bookmarks, in stored order.
    void load();
    // Rewrites the section from scratch, numbering the bookmarks from 0001.
    void store();

    void add_shortcuts(wyn_shortcut_list& out) override;
    int get_rank() const override { return 300; }
    unsigned get_flags() const override { return 1; }
    std::string get_name() const override;
    int get_type() const override { return provider_bookmarks; }
    // Proposes the active panel's folder, named by its last component, in the bookmark
    // editor; stores and returns the confirmed bookmark, empty when cancelled.
    std::shared_ptr<wyn_shortcut_face> new_shortcut(void* parent_window,
                                                    const wyn_rect& rect) override;
    bool edit_shortcut(std::shared_ptr<wyn_shortcut_face> shortcut, void* parent_window,
                       const wyn_rect& rect) override;
    bool delete_shortcut(std::shared_ptr<wyn_shortcut_face> shortcut) override;

    // The active panel's folder; empty without an active panel. A server address comes
    // without its password, which a bookmark never stores.
    std::string get_active_path() const;

private:
    std::vector<std::shared_ptr<wyn_bookmark_shortcut>> bookmarks_;
};

}  // namespace wyn

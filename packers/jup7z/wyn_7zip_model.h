// The folder tree of an archive's items, kept small: one fixed-size record per item or
// folder, the names (never whole paths) in one block, children found through one hash
// index. Built in time and memory linear in the total length of the names, whatever the
// depth; whole paths are made only for the entries handed out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wyn_defs.h"

namespace wyn::zip {

class wyn_7zip_model {
public:
    using node_id = std::uint32_t;
    static constexpr node_id c_root = 0;
    static constexpr node_id c_none = 0xFFFFFFFF;
    static constexpr std::uint32_t c_synthesised = 0xFFFFFFFF;
    // The packed size of an item that has none of its own (one of a solid block, or a format
    // that gives none).
    static constexpr std::uint64_t c_packed_unknown = ~std::uint64_t{0};

    struct node {
        std::uint64_t size = 0;
        std::uint64_t packed = 0;
        std::int64_t time = 0;
        std::uint64_t name_at = 0;
        std::uint32_t name_length = 0;
        node_id parent = c_none;
        // The item's index in the archive; c_synthesised for a folder the archive does not
        // list itself.
        std::uint32_t item_index = c_synthesised;
        std::uint32_t mode = 0;
        std::uint32_t flags = 0;
        // Position in the listing order: items as the archive lists them, a synthesised
        // folder right after the first item that needed it.
        std::uint32_t order = 0;
    };

    // `folder_time` is given to synthesised folders.
    explicit wyn_7zip_model(wyn_time folder_time);

    // Room for `items` records, so that a large archive's list is not copied as it grows.
    void reserve(std::size_t items);

    // Adds an item under `name` (normalised: no leading '/', no empty, "." or ".." parts;
    // not empty). Folders on the way that no item names yet are synthesised; a folder item
    // takes the place of the synthesised folder of its name.
    node_id add_item(std::string_view name, std::uint32_t item_index, std::uint64_t size,
                     std::uint64_t packed, wyn_time time, std::uint32_t flags, std::uint32_t mode);
    // Ends the build: children in listing order.
    void finish();

    // The folder at `relative` ("" for the root); c_none when there is none.
    node_id find_folder(std::string_view relative) const;
    // The entry at `relative`, a folder or not; c_none when there is none.
    node_id find(std::string_view relative) const;

    const node& at(node_id id) const { return nodes_[id]; }
    std::string_view name(node_id id) const
    {
        return std::string_view(names_).substr(nodes_[id].name_at, nodes_[id].name_length);
    }
    // The path below the root, "a/b/c".
    std::string relative_path(node_id id) const;
    // The children of a folder, in listing order (after `finish`).
    const node_id* children_begin(node_id id) const;
    const node_id* children_end(node_id id) const;
    // Every entry but the root, in listing order.
    std::vector<node_id> in_order() const;
    std::size_t size() const { return nodes_.size() - 1; }

    void set_packed_unknown(node_id id) { nodes_[id].packed = c_packed_unknown; }

    void set_link(node_id id, std::string text) { links_[id] = std::move(text); }
    std::string link(node_id id) const;
    // A hard link's target: the item name of the entry whose data it shares (tar).
    void set_hard_link(node_id id, std::string target) { hard_links_[id] = std::move(target); }
    std::string hard_link(node_id id) const;

    // Bytes held, for the benchmarks.
    std::size_t memory_used() const;

private:
    node_id child(node_id parent, std::string_view name, bool folder_only) const;
    node_id make_node(node_id parent, std::string_view name, bool folder);
    void index_node(node_id id);
    void grow_index();
    std::size_t hash_of(node_id parent, std::string_view name) const;

    std::int64_t folder_time_;
    std::vector<node> nodes_;
    std::string names_;
    // Open addressing over node ids, c_none for an empty slot; at most half full.
    std::vector<node_id> index_;
    std::vector<node_id> child_start_;
    std::vector<node_id> children_;
    std::uint32_t next_order_ = 0;
    std::unordered_map<node_id, std::string> links_;
    std::unordered_map<node_id, std::string> hard_links_;
};

}  // namespace wyn::zip

/*
 * Turns an archive's flat item list into a folder tree and answers lookups by path. add_item
 * splits a name at its slashes, walks the known folders through the hash index and creates the
 * records still lacking; a record knows its parent's id and where its name lies in the shared name
 * block. Ids are positions in the record list and stay valid, since records are never removed.
 * Lookups, relative_path and in_order work at any time, but child ranges come from finish, which
 * must run after the last add_item.
 */
#include "packers/jup7z/wyn_7zip_model.h"

#include <algorithm>
#include <functional>

namespace wyn::zip {

namespace {

constexpr std::uint32_t c_folder_flag = 1;

// The next '/'-separated part of `text` from `at`; `at` moves past it.
std::string_view next_part(std::string_view text, std::size_t& at)
{
    const std::size_t end = std::min(text.find('/', at), text.size());
    const std::string_view part = text.substr(at, end - at);
    // After the last part `at` is one beyond the size, which ends the callers' `at <= size` loops:
    // for "a/b" it goes 0, 2, 4.
    at = end + 1;
    return part;
}

}  // namespace

wyn_7zip_model::wyn_7zip_model(wyn_time folder_time)
    : folder_time_(folder_time.time_since_epoch().count())
{
    node root;
    root.flags = c_folder_flag;
    root.mode = 0644;
    nodes_.push_back(root);
    // The size must stay a power of two, because slots are picked with `size - 1` as a mask.
    index_.assign(64, c_none);
}

void wyn_7zip_model::reserve(std::size_t items)
{
    nodes_.reserve(items + 1);
}

std::size_t wyn_7zip_model::hash_of(node_id parent, std::string_view name) const
{
    return std::hash<std::string_view>{}(name) ^ (std::size_t{parent} * 0x9E3779B97F4A7C15ull);
}

void wyn_7zip_model::index_node(node_id id)
{
    // Only the first entry of a name is ever found (the first folder of a name, for the
    // folders): later ones stay out of the index, so that an archive of a million equal
    // names does not make one endless chain of them.
    const node& n = nodes_[id];
    // Only a folder can block a folder here, so one that follows a file of the same name is
    // indexed behind it: find meets the file first, find_folder passes over it.
    if (child(n.parent, name(id), n.flags & c_folder_flag) != c_none) return;
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hash_of(n.parent, name(id)) & mask;
    while (index_[slot] != c_none) slot = (slot + 1) & mask;
    index_[slot] = id;
}

void wyn_7zip_model::grow_index()
{
    index_.assign(index_.size() * 2, c_none);
    // Adding again in id order keeps the earliest entry of a name the one that is found. The root,
    // id 0, is left out.
    for (node_id id = 1; id < nodes_.size(); ++id) index_node(id);
}

wyn_7zip_model::node_id wyn_7zip_model::child(node_id parent, std::string_view wanted,
                                              bool folder_only) const
{
    const std::size_t mask = index_.size() - 1;
    // Linear probing: an empty slot ends the search. That holds because entries are never taken
    // out, and the table is at most half full, so there is such a slot.
    for (std::size_t slot = hash_of(parent, wanted) & mask; index_[slot] != c_none;
         slot = (slot + 1) & mask) {
        const node_id id = index_[slot];
        const node& n = nodes_[id];
        if (n.parent == parent && name(id) == wanted && (!folder_only || (n.flags & c_folder_flag)))
            return id;
    }
    return c_none;
}

wyn_7zip_model::node_id wyn_7zip_model::make_node(node_id parent, std::string_view part,
                                                  bool folder)
{
    node n;
    n.parent = parent;
    // The folder bit must be right before the node is indexed, because index_node and child read
    // it.
    n.flags = folder ? c_folder_flag : 0;
    n.name_at = names_.size();
    n.name_length = static_cast<std::uint32_t>(part.size());
    names_.append(part);
    nodes_.push_back(n);
    const auto id = static_cast<node_id>(nodes_.size() - 1);
    // The 33rd record, root included, gives 66 > 64 and doubles the table to 128. grow_index
    // covers the new record too, so index_node is not called as well.
    if (nodes_.size() * 2 > index_.size())
        grow_index();
    else
        index_node(id);
    return id;
}

wyn_7zip_model::node_id wyn_7zip_model::add_item(std::string_view name, std::uint32_t item_index,
                                                 std::uint64_t size, std::uint64_t packed,
                                                 wyn_time time, std::uint32_t flags,
                                                 std::uint32_t mode)
{
    const std::size_t last_slash = name.rfind('/');
    const std::string_view folders =
        last_slash == std::string_view::npos ? std::string_view() : name.substr(0, last_slash);
    const std::string_view leaf =
        last_slash == std::string_view::npos ? name : name.substr(last_slash + 1);

    // The folders that exist already, then the ones to synthesise.
    node_id parent = c_root;
    std::size_t at = 0;
    std::vector<std::string_view> missing;
    while (!folders.empty() && at <= folders.size()) {
        const std::string_view part = next_part(folders, at);
        // Below a missing folder nothing can exist yet, so the lookups stop at the first miss.
        if (missing.empty()) {
            const node_id found = child(parent, part, true);
            if (found != c_none) {
                parent = found;
                continue;
            }
        }
        missing.push_back(part);
    }
    // The item comes first in the listing order, then its new folders from the innermost out.
    const std::uint32_t base = next_order_;
    // With "a/b/c.txt" as the first item, the item takes 0, b takes 1, a takes 2, and the next
    // item starts at 3.
    next_order_ += static_cast<std::uint32_t>(missing.size()) + 1;
    for (std::size_t level = 0; level < missing.size(); ++level) {
        const node_id id = make_node(parent, missing[level], true);
        // Taken only after make_node, whose push_back may move the records.
        node& n = nodes_[id];
        n.flags = c_folder_flag;
        n.mode = 0644;
        n.time = folder_time_;
        n.order = base + static_cast<std::uint32_t>(missing.size() - level);
        parent = id;
    }

    node_id id = c_none;
    if ((flags & c_folder_flag) && missing.empty()) {
        const node_id existing = child(parent, leaf, true);
        // A folder that an item already lists is not taken over: the second one gets its own
        // record, which lookups do not reach because the first stays indexed.
        if (existing != c_none && nodes_[existing].item_index == c_synthesised) id = existing;
    }
    if (id == c_none) id = make_node(parent, leaf, flags & c_folder_flag);
    node& n = nodes_[id];
    n.item_index = item_index;
    n.size = size;
    n.packed = packed;
    n.time = time.time_since_epoch().count();
    n.flags = flags;
    n.mode = mode;
    // A folder that was synthesised earlier moves to the item's own place, and its former number
    // is left unused; finish and in_order skip such gaps.
    n.order = base;
    return id;
}

// A counting sort by parent: count the children, sum the counts into starts, then place the ids in
// listing order. The children of node i lie from child_start_[i] up to child_start_[i + 1]. With
// nodes 1 and 2 under the root and 3 under 1, the starts are 0, 2, 3, 3, 3.
void wyn_7zip_model::finish()
{
    const std::size_t count = nodes_.size();
    std::vector<node_id> by_order(next_order_, c_none);
    for (node_id id = 1; id < count; ++id) by_order[nodes_[id].order] = id;
    child_start_.assign(count + 1, 0);
    for (node_id id = 1; id < count; ++id) ++child_start_[nodes_[id].parent + 1];
    for (std::size_t i = 1; i <= count; ++i) child_start_[i] += child_start_[i - 1];
    children_.assign(count - 1, c_none);
    // Filled through the starts, which then hold the ends: shifted back after.
    for (const node_id id : by_order)
        if (id != c_none) children_[child_start_[nodes_[id].parent]++] = id;
    // Goes from the top down so that each end is read before it is overwritten: 2, 3, 3, 3, 3
    // becomes 0, 2, 3, 3, 3 again.
    for (std::size_t i = count; i > 0; --i) child_start_[i] = child_start_[i - 1];
    child_start_[0] = 0;
}

wyn_7zip_model::node_id wyn_7zip_model::find_folder(std::string_view relative) const
{
    node_id current = c_root;
    std::size_t at = 0;
    while (!relative.empty() && at <= relative.size()) {
        current = child(current, next_part(relative, at), true);
        if (current == c_none) return c_none;
    }
    return current;
}

wyn_7zip_model::node_id wyn_7zip_model::find(std::string_view relative) const
{
    const std::size_t last_slash = relative.rfind('/');
    if (relative.empty()) return c_none;
    node_id parent = c_root;
    if (last_slash != std::string_view::npos) {
        parent = find_folder(relative.substr(0, last_slash));
        if (parent == c_none) return c_none;
    }
    // Without a slash last_slash is npos, and adding 1 wraps it to 0, so the whole text is the
    // leaf.
    return child(parent, relative.substr(last_slash + 1), false);
}

// Walks up to the root twice: first to sum the lengths, then to fill the text from its end. For
// "a/b/c" the sum is 6, the text starts as 5 slashes, and c, b and a go to positions 4, 2 and 0.
std::string wyn_7zip_model::relative_path(node_id id) const
{
    std::size_t length = 0;
    for (node_id at = id; at != c_root && at != c_none; at = nodes_[at].parent)
        length += nodes_[at].name_length + 1;
    if (length == 0) return {};
    std::string path(length - 1, '/');
    std::size_t end = path.size();
    for (node_id at = id; at != c_root && at != c_none; at = nodes_[at].parent) {
        const std::string_view part = name(at);
        end -= part.size();
        path.replace(end, part.size(), part);
        if (end > 0) --end;
    }
    return path;
}

const wyn_7zip_model::node_id* wyn_7zip_model::children_begin(node_id id) const
{
    // Before `finish` both ends are null, which makes an empty range.
    return id + 1 < child_start_.size() ? children_.data() + child_start_[id] : nullptr;
}

const wyn_7zip_model::node_id* wyn_7zip_model::children_end(node_id id) const
{
    return id + 1 < child_start_.size() ? children_.data() + child_start_[id + 1] : nullptr;
}

std::vector<wyn_7zip_model::node_id> wyn_7zip_model::in_order() const
{
    std::vector<node_id> by_order(next_order_, c_none);
    for (node_id id = 1; id < nodes_.size(); ++id) by_order[nodes_[id].order] = id;
    std::vector<node_id> result;
    result.reserve(nodes_.size() - 1);
    for (const node_id id : by_order)
        if (id != c_none) result.push_back(id);
    return result;
}

std::string wyn_7zip_model::link(node_id id) const
{
    if (links_.empty()) return {};
    const auto found = links_.find(id);
    return found == links_.end() ? std::string() : found->second;
}

std::string wyn_7zip_model::hard_link(node_id id) const
{
    if (hard_links_.empty()) return {};
    const auto found = hard_links_.find(id);
    return found == hard_links_.end() ? std::string() : found->second;
}

std::size_t wyn_7zip_model::memory_used() const
{
    // Counts reserved capacity, not used size; the link maps are not included.
    return nodes_.capacity() * sizeof(node) + names_.capacity() +
           (index_.capacity() + child_start_.capacity() + children_.capacity()) * sizeof(node_id);
}

}  // namespace wyn::zip

// The model of one file panel (one tab of one side), independent of the desktop widgets.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "wyn_faces.h"
#include "wyn_view_ctrl.h"

namespace wyn {

// Reload flags of `reload` and `set_current_path`.
enum wyn_reload_flags : unsigned {
    reload_store_path = 1,
    reload_enter_directory = 2,
    reload_ignore_errors = 4,
    reload_keep_selection = 8,
};

// What a drag from a panel carries: the full paths of the files, or, for files of file
// systems that only copy through themselves (flag 8), a promise to create them wherever
// they are dropped, announced by their distinct extensions.
struct wyn_drag_contents {
    std::list<std::string> paths;
    bool promise = false;
    std::set<std::string> extensions;
};

// Flags of `append_files`.
enum wyn_append_flags : unsigned {
    append_sort = 1,
    append_columns_changed = 2,
    append_focus_path = 4,
    append_as_results = 8,
};

// Knows the panel's directory and its file system, the rows it shows, the selection, the
// filter, the sort and the brief mode; keeps its settings under "view<id>" in the user
// options and follows the files-changed notices. Main thread only.
class wyn_context {
public:
    using file_ptr = std::shared_ptr<wyn_file>;
    using file_vector = std::vector<file_ptr>;

    // An active panel (one of the main window) registers with the processor.
    wyn_context(wyn_view_location location, bool active, unsigned view_id);
    virtual ~wyn_context();
    wyn_context(const wyn_context&) = delete;
    wyn_context& operator=(const wyn_context&) = delete;

    // Keeps both (neither is owned); an active panel then follows change notices.
    void init(wyn_view_ctrl* view, wyn_search_ctrl* searcher);

    // Configuration
    void load_config();
    void copy_config(const wyn_context& other);
    void store_config() const;
    std::string get_options_entry_name() const;

    // Directory and contents
    const std::string& get_current_path() const { return current_path_; }
    std::string get_current_directory() const { return current_path_; }
    std::shared_ptr<wyn_filesystem> get_filesystem() const { return filesystem_; }
    // The file system's zero-terminated column list; null without a file system.
    const int* acceptable_attributes() const;
    unsigned get_view_id() const { return view_id_; }
    wyn_view_location get_view_location() const { return location_; }
    bool is_active() const { return active_; }
    wyn_search_ctrl* get_searcher() const { return searcher_; }
    std::string get_filter() const { return filter_; }

    // Reads the normalised `path` and only then makes it the current path. Failures
    // propagate and leave the current path as it was.
    void set_current_path(const std::string& path, const std::string& focus_path,
                          unsigned flags);
    void set_current_path(const std::string& path, unsigned flags);
    // As above; a failure is logged and the panel shows "/" instead, without storing "/".
    void set_current_path_safe(const std::string& path, const std::string& focus_path,
                               unsigned flags);
    void reload(const std::string& path, const std::string& focus_path, unsigned flags);
    void reload(unsigned flags);
    void set_content(std::shared_ptr<wyn_filesystem> fs, const wyn_file_list& files,
                     const std::string& focus_path, bool as_results);
    void append_files(const wyn_file_list& files, const std::string& focus_path,
                      unsigned flags);
    void reset_content();

    // The displayed row; empty for -1 or a row past the end.
    file_ptr get_file(int row) const;
    file_ptr get_current_file() const;
    file_ptr get_focused_file() const { return get_current_file(); }
    std::string get_selected_path() const;
    // Appends all directory rows in order (not the result rows).
    void get_files(wyn_file_list& out) const;
    int get_file_count(bool with_parent_entry) const;
    void notify_command_line();
    void on_files_changed(std::shared_ptr<notify::wyn_notify_info> info);
    // Records `path` (the current path when empty) as the newest visited directory.
    void store_visited_directory(const std::string& path);

    // Filter: shows the directory rows whose names begin with `prefix`.
    bool apply_filter(const std::string& prefix, bool force, bool unused = false);

    // Sorting and mode
    wyn_attribute get_sorting_attribute() const { return sort_attribute_; }
    wyn_sorting_order get_sorting_order() const;
    void switch_sorting(wyn_attribute attribute, wyn_sorting_order order);
    void toggle_sorting_attribute(wyn_attribute attribute);
    void asign_sorting_attribute(wyn_attribute attribute, wyn_sorting_order order);
    void reset_sort_to_default();
    void set_brief_mode(bool brief, bool store);
    bool is_brief_mode() const;

    // Activation
    void on_activate_ctrl();
    void on_activate_app();
    void set_focus();
    void get_bounds(wyn_rect& rect);

    // Selection; rows are displayed rows. The parent entry is never selected.
    void set_file_selected(int row, bool selected);
    bool get_file_selected(int row) const;
    bool is_file_selected(const file_ptr& file) const;
    void change_selection(wyn_select_mode mode);
    void clear_selection();
    // With `use_cursor_file` and nothing selected, first selects the cursor row. Appends the
    // selected files in the order of the directory rows, then those that only the result rows
    // hold (files a search found) in their order.
    void get_selected_files(wyn_file_list& out, bool use_cursor_file);
    std::size_t get_selection_count() const { return selection_.size(); }

    // Input. Keys are key codes: the character in bits 0-15 plus the modifier bits.
    // The active panel's keys: its own, then the keyboard manager's, then the command
    // line's. False when none used the key (and always for a panel that is not active).
    bool on_key_pressed(std::uint32_t key);
    // Cursor movement, marking and in-place rename; true when the key was used.
    bool process_view_key(std::uint32_t key);
    // A mouse press on `row` while the cursor is on `cursor_row`; marks with Shift or
    // Command. Always true; the desktop moves the cursor to `row` afterwards.
    bool process_row_click(int row, int cursor_row, std::uint32_t modifiers);
    // The end of the name editor: renames the cursor file through the move command. A name
    // that would leave the folder ("/" in it, "." or "..") is refused and reported.
    void complete_inplace_rename(const std::string& new_name);
    void cancel_inplace_rename();
    // Files dropped or pasted onto `row`: into the directory of a directory row, into the
    // parent for the ".." row, else into the current folder.
    bool on_drop_files(const std::list<std::string>& paths, int row, bool move,
                       bool check_only);
    // Copies (or moves) the files at `paths` into `target_dir` without dialog; with
    // `check_only` only says whether it would. False when nothing would be done: no file
    // found, the files' own folder, or a folder dropped into itself.
    bool on_drop_files(const std::list<std::string>& paths, const std::string& target_dir,
                       bool move, bool check_only);
    // What a drag of the marked files (the cursor file when none is marked; it stays marked)
    // carries; false when there is nothing to drag.
    bool get_drag_contents(wyn_drag_contents& out);
    // Creates promised files: copies the dragged files into `destination`. Returns their
    // file names.
    std::list<std::string> drop_promised_files(const std::string& destination);
    // What a cut or copy puts on the clipboard: the marked files, else the cursor file
    // alone (not marked, never the parent entry).
    void get_clipboard_files(wyn_file_list& out);

    // Expires when the panel is destroyed; holders of a raw pointer check it first.
    std::weak_ptr<const void> get_liveness() const { return alive_; }

private:
    const file_vector& displayed_rows() const;
    int current_row() const;
    void sort_rows();
    std::string focus_after_removal(const std::list<std::string>& removed) const;

    wyn_service* registry_;
    std::string current_path_;
    std::shared_ptr<wyn_filesystem> filesystem_;
    file_vector directory_rows_;
    std::shared_ptr<file_vector> result_rows_;
    std::set<file_ptr> selection_;
    wyn_attribute sort_attribute_ = attribute_filename;
    std::string filter_;
    wyn_view_ctrl* view_ = nullptr;
    wyn_search_ctrl* searcher_ = nullptr;
    unsigned view_id_;
    wyn_view_location location_;
    bool active_;
    std::array<wyn_sorting_order, 7> sort_orders_{};
    boost::signals2::connection change_subscription_;
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace wyn

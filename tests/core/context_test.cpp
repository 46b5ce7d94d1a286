// The panel model over a real folder: listings, the cursor, the selection, the filter, the
// settings it stores and the change notices it follows.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_context.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/test_support.h"
#include "wyn_path_api.h"

namespace {

namespace fs = std::filesystem;

class recording_searcher : public wyn::wyn_search_ctrl {
public:
    recording_searcher() : wyn_search_ctrl(nullptr) {}
    void set_text(const std::string& text) override { texts.push_back(text); }
    void set_focus() override {}
    std::vector<std::string> texts;
};

// Serves URLs as empty folders, like a network file system that is not reachable in tests.
class url_filesystem : public wyn::posix::wyn_posix_filesystem {
public:
    bool is_path_accepted(const std::string&) override { return true; }
    void read_directory(const std::string& path, wyn::wyn_file_list& out, wyn::wyn_call_type type,
                        wyn::wyn_error_handler& handler, wyn::wyn_shell_face* shell) override
    {
        if (!wyn::path_api::is_url_path(path))
            wyn_posix_filesystem::read_directory(path, out, type, handler, shell);
    }
};

using names = std::vector<std::string>;

class context_test : public ::testing::Test {
protected:
    context_test()
    {
        fs::create_directory(dir / "sub_a");
        fs::create_directory(dir / "sub_b");
        for (const char* name : {"a.txt", "b.txt", "c.txt", ".hidden"})
            jup_test::write_file(dir / name, name);
        notices_ = registry.subscribe_files_changed(
            [this](wyn::wyn_notify_ptr info) { notices.push_back(*info); });
    }
    ~context_test() override { notices_.disconnect(); }

    std::unique_ptr<wyn::wyn_context> panel(unsigned id = 1, bool active = true)
    {
        auto context = std::make_unique<wyn::wyn_context>(wyn::location_left, active, id);
        context->init(&view, &searcher);
        return context;
    }

    static names shown(const wyn::wyn_context& context)
    {
        names out;
        for (int row = 0; row < context.get_file_count(true); ++row) {
            std::string filename;
            wyn::path_api::split_path(context.get_file(row)->path, nullptr, nullptr, nullptr,
                                      &filename);
            out.push_back(filename);
        }
        return out;
    }

    void notify(wyn::notify::wyn_notify_kind kind, std::list<std::string> paths, unsigned id)
    {
        auto info = std::make_shared<wyn::notify::wyn_notify_info>();
        info->kind = kind;
        info->paths = std::move(paths);
        info->view_id = id;
        registry.notify_changed(info);
    }

    std::string option(const std::string& key)
    {
        return fixture.options.get_string(key, "<none>");
    }

    jup_test::temp_dir dir;
    jup_test::test_registry fixture{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    wyn::wyn_service& registry = fixture.registry;
    jup_test::cursor_view view;
    recording_searcher searcher;
    std::vector<wyn::notify::wyn_notify_info> notices;

private:
    boost::signals2::connection notices_;
};

TEST_F(context_test, new_panel_without_options_shows_root_by_file_name_in_brief_mode)
{
    auto p = panel(3);
    p->load_config();
    EXPECT_EQ(p->get_current_path(), "/");
    EXPECT_EQ(p->get_sorting_attribute(), wyn::attribute_filename);
    EXPECT_EQ(p->get_sorting_order(), wyn::sorting_ascending);
    EXPECT_TRUE(view.brief);
    ASSERT_GT(p->get_file_count(true), 0);
    EXPECT_NE(shown(*p).front(), "..");
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().kind, wyn::notify::notify_current_dir_changed);
    EXPECT_EQ(notices.back().paths, std::list<std::string>{"/"});
    EXPECT_EQ(notices.back().view_id, 3u);
    EXPECT_EQ(searcher.texts, names{"/"});
}

TEST_F(context_test, changing_directory_lists_parent_then_directories_then_visible_files)
{
    auto p = panel();
    p->set_current_path(dir.path() + "/./sub_a/..", wyn::reload_enter_directory);
    EXPECT_EQ(p->get_current_path(), dir.path());
    EXPECT_EQ(shown(*p), (names{"..", "sub_a", "sub_b", "a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(p->get_file_count(false), 5);
    EXPECT_EQ(view.changes.back(), (std::pair<int, int>{wyn::content_columns_changed, 0}));
    EXPECT_EQ(option("view1.path"), "<none>");

    fixture.preferences.set_show_hidden_files(true);
    p->reload(wyn::reload_store_path);
    EXPECT_EQ(shown(*p), (names{"..", "sub_a", "sub_b", ".hidden", "a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(view.changes.back().first, wyn::content_rows_changed);
    EXPECT_EQ(option("view1.path"), dir.path());
}

TEST_F(context_test, unreadable_folder_leaves_current_and_stored_path_alone)
{
    auto p = panel();
    p->set_current_path(dir.path(), wyn::reload_store_path);
    EXPECT_THROW(p->set_current_path(dir / "missing", 0), wyn::wyn_exception);
    EXPECT_EQ(p->get_current_path(), dir.path());
    EXPECT_EQ(shown(*p).size(), 6u);

    // At the next start the folder is gone for a moment: the panel shows the root but keeps
    // the folder it is meant to show.
    fixture.options.set_string("view1.path", dir / "missing");
    p->load_config();
    EXPECT_EQ(p->get_current_path(), "/");
    EXPECT_EQ(option("view1.path"), dir / "missing");
}

TEST_F(context_test, sorting_and_mode_are_stored_under_the_view_id)
{
    jup_test::write_file(dir / "a.txt", std::string(100, 'x'));
    jup_test::write_file(dir / "c.txt", std::string(50, 'x'));
    auto p = panel(4);
    p->set_current_path(dir.path(), 0);
    p->switch_sorting(wyn::attribute_size, wyn::sorting_descending);
    EXPECT_EQ(fixture.options.get_value_int("view4.sort_attribute", 0), 4);
    EXPECT_EQ(fixture.options.get_value_int("view4.sort_order", 0), 1);
    // The two folders have equal sizes: their order is not defined.
    const auto rows = shown(*p);
    EXPECT_EQ(names(rows.begin() + 3, rows.end()), (names{"a.txt", "c.txt", "b.txt"}));
    EXPECT_EQ(view.changes.back().first, wyn::content_sort_changed);

    p->toggle_sorting_attribute(wyn::attribute_size);
    EXPECT_EQ(p->get_sorting_order(), wyn::sorting_ascending);
    EXPECT_EQ(fixture.options.get_value_int("view4.sort_order", 9), 0);

    const auto changes = view.changes.size();
    p->switch_sorting(wyn::attribute_compression, wyn::sorting_descending);
    p->toggle_sorting_attribute(wyn::attribute_compression);
    EXPECT_EQ(p->get_sorting_attribute(), wyn::attribute_size);
    EXPECT_EQ(view.changes.size(), changes);

    // Brief mode shows names only: a sort by size falls back to file names.
    p->set_brief_mode(true, true);
    EXPECT_EQ(p->get_sorting_attribute(), wyn::attribute_filename);
    EXPECT_TRUE(fixture.options.get_value_bool("view4.brief_mode", false));
    EXPECT_EQ(fixture.options.get_value_int("view4.sort_attribute", 0), 4);

    fixture.options.set_value_int("view5.sort_attribute", 6);
    fixture.options.set_value_int("view5.sort_order", 1);
    fixture.options.set_value_bool("view5.brief_mode", false);
    fixture.options.set_string("view5.path", dir.path());
    auto restored = panel(5);
    restored->load_config();
    EXPECT_EQ(restored->get_sorting_attribute(), wyn::attribute_date);
    EXPECT_EQ(restored->get_sorting_order(), wyn::sorting_descending);
    EXPECT_FALSE(view.brief);
    EXPECT_EQ(restored->get_current_path(), dir.path());

    fixture.options.set_value_int("view6.sort_attribute", 7);
    auto ignored = panel(6);
    ignored->load_config();
    EXPECT_EQ(ignored->get_sorting_attribute(), wyn::attribute_filename);
}

TEST_F(context_test, visited_directories_newest_first_exact_case_capped_without_passwords)
{
    auto p = panel();
    for (int i = 0; i < 35; ++i)
        p->store_visited_directory("/v/" + std::to_string(i));
    p->store_visited_directory("/v/20");
    p->store_visited_directory("/tmp/A");
    p->store_visited_directory("/tmp/a");
    p->store_visited_directory("ftp://user:secret@host/pub");
    p->set_current_path(dir.path(), 0);
    p->store_visited_directory("");

    std::list<std::string> visited;
    fixture.options.get_values("history.visited_dirs", visited);
    ASSERT_EQ(visited.size(), 30u);
    const std::vector<std::string> front(visited.begin(), std::next(visited.begin(), 6));
    EXPECT_EQ(front, (names{dir.path(), "ftp://user@host/pub", "/tmp/a", "/tmp/A", "/v/20",
                            "/v/34"}));
    EXPECT_EQ(std::count(visited.begin(), visited.end(), "/v/20"), 1);
    for (const auto& entry : visited)
        EXPECT_EQ(entry.find("secret"), std::string::npos);
}

TEST_F(context_test, typed_url_is_stored_without_its_password)
{
    jup_test::test_registry network{std::make_shared<url_filesystem>()};
    wyn::wyn_context p(wyn::location_left, false, 2);
    p.init(&view, nullptr);
    p.set_current_path("ftp://user:secret@host/pub", wyn::reload_store_path);
    EXPECT_EQ(p.get_current_path(), "ftp://user:secret@host/pub");
    EXPECT_EQ(network.options.get_string("view2.path", ""), "ftp://user@host/pub");
}

TEST_F(context_test, selection_never_holds_the_parent_entry)
{
    auto p = panel();
    p->set_current_path(dir.path(), 0);
    p->change_selection(wyn::select_mode_all);
    EXPECT_EQ(p->get_selection_count(), 5u);
    EXPECT_FALSE(p->get_file_selected(0));
    p->change_selection(wyn::select_mode_invert);
    EXPECT_EQ(p->get_selection_count(), 0u);

    p->set_file_selected(4, true);
    p->set_file_selected(3, true);
    p->set_file_selected(0, true);
    p->set_file_selected(99, true);
    wyn::wyn_file_list files;
    p->get_selected_files(files, false);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.front()->path, dir / "a.txt");
    EXPECT_EQ(files.back()->path, dir / "b.txt");

    // A re-read keeps the selection by path only when asked to.
    p->reload(wyn::reload_keep_selection);
    EXPECT_TRUE(p->get_file_selected(3));
    EXPECT_TRUE(p->get_file_selected(4));
    p->reload(0);
    EXPECT_EQ(p->get_selection_count(), 0u);

    p->set_file_selected(1, true);
    view.current = 2;
    p->clear_selection();
    EXPECT_EQ(p->get_selection_count(), 0u);
    EXPECT_EQ(view.changes.back(), (std::pair<int, int>{wyn::content_redraw, 2}));
}

TEST_F(context_test, selected_files_fall_back_to_the_cursor_file)
{
    auto p = panel();
    p->set_current_path(dir.path(), 0);
    view.current = 5;
    wyn::wyn_file_list files;
    p->get_selected_files(files, true);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front()->path, dir / "c.txt");
    EXPECT_TRUE(p->get_file_selected(5));

    p->clear_selection();
    view.current = 0;
    files.clear();
    p->get_selected_files(files, true);
    EXPECT_TRUE(files.empty());
}

TEST_F(context_test, cursor_follows_the_focused_file_across_rereads)
{
    auto p = panel();
    p->set_current_path(dir.path(), dir / "b.txt", 0);
    EXPECT_EQ(view.current, 4);
    jup_test::write_file(dir / "aa.txt", "");
    p->reload(0);
    EXPECT_EQ(p->get_current_file()->path, dir / "b.txt");
    EXPECT_EQ(view.current, 5);
    p->set_current_path(dir.path(), dir / "gone.txt", 0);
    EXPECT_EQ(view.current, 0);
}

TEST_F(context_test, created_entries_focus_only_for_the_panel_that_made_them)
{
    auto p = panel(1);
    p->set_current_path(dir.path(), dir / "b.txt", 0);
    jup_test::write_file(dir / "d.txt", "");
    notify(wyn::notify::notify_created, {dir / "d.txt"}, 1);
    EXPECT_EQ(p->get_current_file()->path, dir / "d.txt");

    jup_test::write_file(dir / "0.txt", "");
    notify(wyn::notify::notify_created, {dir / "0.txt"}, 2);
    EXPECT_EQ(p->get_current_file()->path, dir / "d.txt");
    EXPECT_EQ(shown(*p)[3], "0.txt");

    const auto changes = view.changes.size();
    notify(wyn::notify::notify_created, {"/elsewhere/x.txt"}, 1);
    notify(wyn::notify::notify_current_dir_changed, {dir.path()}, 2);
    EXPECT_EQ(view.changes.size(), changes);
}

TEST_F(context_test, renamed_entry_is_shown_and_cursor_stays)
{
    auto p = panel(1);
    p->set_current_path(dir.path(), dir / "c.txt", 0);
    fs::rename(dir / "a.txt", dir / "z.txt");
    notify(wyn::notify::notify_changed, {dir / "a.txt", dir / "z.txt"}, 2);
    EXPECT_EQ(shown(*p), (names{"..", "sub_a", "sub_b", "b.txt", "c.txt", "z.txt"}));
    EXPECT_EQ(p->get_current_file()->path, dir / "c.txt");
}

TEST_F(context_test, removed_cursor_file_moves_cursor_below_or_above)
{
    auto p = panel(1);
    p->set_current_path(dir.path(), dir / "b.txt", 0);
    fs::remove(dir / "b.txt");
    notify(wyn::notify::notify_removed, {dir / "b.txt"}, 1);
    EXPECT_EQ(p->get_current_file()->path, dir / "c.txt");

    fs::remove(dir / "c.txt");
    notify(wyn::notify::notify_removed, {dir / "c.txt"}, 1);
    EXPECT_EQ(p->get_current_file()->path, dir / "a.txt");
}

TEST_F(context_test, removed_folder_moves_only_panels_inside_it)
{
    fs::create_directories(dir / "foobar/inner");
    fs::create_directory(dir / "foo");
    auto p = panel(1);
    p->set_current_path(dir / "foobar/inner", 0);
    const auto changes = view.changes.size();

    fs::remove(dir / "foo");
    notify(wyn::notify::notify_removed, {dir / "foo"}, 2);
    EXPECT_EQ(p->get_current_path(), dir / "foobar/inner");
    EXPECT_EQ(view.changes.size(), changes);

    fs::remove_all(dir / "foobar");
    notify(wyn::notify::notify_removed, {dir / "foobar"}, 2);
    EXPECT_EQ(p->get_current_path(), dir.path());
}

TEST_F(context_test, filter_shows_matching_names_and_keeps_the_parent_entry)
{
    auto p = panel();
    p->set_current_path(dir.path(), 0);
    p->set_file_selected(3, true);
    p->set_file_selected(4, true);

    EXPECT_TRUE(p->apply_filter("B", false));
    EXPECT_EQ(shown(*p), (names{"..", "b.txt"}));
    EXPECT_EQ(view.current, 1);
    EXPECT_EQ(p->get_filter(), "B");
    EXPECT_EQ(p->get_selection_count(), 1u);

    EXPECT_FALSE(p->apply_filter("q", false));
    EXPECT_EQ(shown(*p), (names{"..", "b.txt"}));
    EXPECT_EQ(p->get_filter(), "B");

    // While the filter is shown, a refresh does not re-read; entering the folder does.
    jup_test::write_file(dir / "bb.txt", "");
    p->reload(0);
    EXPECT_EQ(shown(*p), (names{"..", "b.txt"}));

    EXPECT_FALSE(p->apply_filter("q", true));
    EXPECT_EQ(shown(*p), names{".."});
    EXPECT_TRUE(p->apply_filter("", false));
    EXPECT_EQ(view.current, 0);
    EXPECT_EQ(shown(*p).size(), 6u);
    p->apply_filter("b", false);
    p->reload(wyn::reload_enter_directory);
    EXPECT_EQ(shown(*p).size(), 7u);
}

// Case is folded for every letter, not only ASCII; bytes that are not UTF-8 match as they are.
TEST_F(context_test, filter_folds_the_case_of_every_letter)
{
    for (const char* name : {"Документы", "ÉTÉ.txt", "x\xff\xfe", "x\xfe"})
        jup_test::write_file(dir / name, "");
    auto p = panel();
    p->set_current_path(dir.path(), 0);
    const struct {
        const char* prefix;
        names expected;
    } cases[] = {
        {"до", {"..", "Документы"}},
        {"ДОК", {"..", "Документы"}},
        {"été", {"..", "ÉTÉ.txt"}},
        {"X\xff", {"..", "x\xff\xfe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_TRUE(p->apply_filter(c.prefix, true));
        EXPECT_EQ(shown(*p), c.expected);
    }
}

TEST_F(context_test, found_files_become_result_rows)
{
    auto p = panel();
    p->set_current_path(dir.path(), 0);
    auto found = std::make_shared<wyn::wyn_file>(p->get_filesystem(), "/x/found.txt", 1,
                                                 wyn::c_not_a_date_time, 0, 0);
    p->append_files({found}, "", wyn::append_as_results);
    EXPECT_EQ(shown(*p), names{"found.txt"});
    wyn::wyn_file_list all;
    p->get_files(all);
    EXPECT_EQ(all.size(), 6u);
    p->reset_content();
    EXPECT_EQ(p->get_file_count(true), 0);
    EXPECT_EQ(p->acceptable_attributes(), nullptr);
}

// A panel filled with found files has no listing of its own: its selection is made of result
// rows, and commands get those very files.
TEST_F(context_test, selected_result_rows_are_the_files_commands_get)
{
    auto p = panel();
    p->set_current_path(dir.path(), 0);
    const auto fs = p->get_filesystem();
    const auto found = [&](const std::string& path) {
        return std::make_shared<wyn::wyn_file>(fs, path, 1, wyn::c_not_a_date_time, 0, 0);
    };
    const wyn::wyn_file_list files = {found(dir / "a/one.txt"), found(dir / "b/two.txt"),
                                      found(dir / "c/three.txt")};
    p->set_content(fs, files, "", true);
    ASSERT_EQ(p->get_file_count(true), 3);

    wyn::wyn_file_list cursor_only;
    view.set_current_row(1);
    p->get_selected_files(cursor_only, true);
    ASSERT_EQ(cursor_only.size(), 1u);
    EXPECT_EQ(cursor_only.front(), p->get_file(1));

    p->set_file_selected(2, true);
    wyn::wyn_file_list marked;
    p->get_selected_files(marked, false);
    EXPECT_EQ(marked, (wyn::wyn_file_list{p->get_file(1), p->get_file(2)}));

    // A filter's rows are listed rows: each is reported once, in the listing's order.
    p.reset();
    auto listed = panel(2);
    listed->set_current_path(dir.path(), 0);
    ASSERT_TRUE(listed->apply_filter("sub", true));
    listed->change_selection(wyn::select_mode_all);
    wyn::wyn_file_list filtered;
    listed->get_selected_files(filtered, false);
    names filtered_names;
    for (const auto& file : filtered)
        filtered_names.push_back(wyn::path_api::filename_of(file->path));
    EXPECT_EQ(filtered_names, (names{"sub_a", "sub_b"}));
}

}  // namespace

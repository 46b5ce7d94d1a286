// The command line: its keys, history, prompt and switch, and the lines it runs through the
// terminal service (folder changes, and commands started in the panel's folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/commands/wyn_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/cmdline/wyn_cmd_line.h"
#include "core/panel/wyn_context.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using strings = std::list<std::string>;
using context_ptr = std::shared_ptr<wyn::command::wyn_command_context>;

using jup_test::cursor_view;

// These tests drive the processor's own command line together with a panel on a temporary folder,
// and look at what comes out at the other end. A line given to execute ends in one of three
// places: a process recorded by the fake system service, a context caught in opened when it is a
// folder change, or a message in the fake dialogs. Prompt, inserted names and field text land in
// the recording class below. History and the terminal switch are checked through the options
// store, which a second command line object built on the same processor reads back like a
// restarted program.
class recording_cmd_line_ui : public wyn::wyn_cmd_line_ui {
public:
    void activate_cmd_line(const std::string& text) override { activated.push_back(text); }
    void set_path_text(const std::string& text) override { prompts.push_back(text); }
    void set_cmd_line_text(const std::string& text, bool append) override
    {
        // The parameter hides the member of the same name, hence this->. Appending puts one space
        // between the two texts: "typed" plus "x" gives "typed x". An empty field gets no leading
        // space.
        this->text = append && !this->text.empty() ? this->text + " " + text : text;
    }
    std::string get_cmd_line_text() override { return text; }
    bool is_focused() override { return false; }

    strings activated;
    strings prompts;
    // Starts non-empty, so a test that expects "" or another text sees a real write and not the
    // initial state.
    std::string text = "typed";
};

// Sets an environment variable for the life of the guard.
class env_var {
public:
    // The pointer is kept, not the characters, so the name must outlive the guard; a string
    // literal does.
    env_var(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may not
        // survive the change. getenv returns null for an unset variable, which leaves old_ empty.
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~env_var()
    {
        // A variable that was unset before is removed again, not left behind as an empty string.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Members are destroyed in reverse order: the panel goes before the view, the registry and the
// folder it works on. cmd_line is a reference into reg, so reg has to be declared above it.
class cmd_line_test : public ::testing::Test {
protected:
    cmd_line_test()
    {
        jup_test::test_log();
        fs::create_directory(dir / "My Files");
        fs::create_directory(dir / "R&D");
        fs::create_directory(dir / "sub");
        fs::create_directory(dir / "home");
        fs::create_directory(dir / "home/Music");
        // "make" is also the name of a command, and the last name holds spaces, a semicolon and a
        // tilde, which a shell would act on if they were not quoted.
        for (const char* name : {"report.txt", "make", "x; rm -rf ~"})
            jup_test::write_file(dir / name, name);
        // Opening a folder is recorded instead of carried out, so a folder change leaves the panel
        // where it was.
        reg.processor.set_command_factory(
            wyn::wyn_action::open_object,
            [this](context_ptr context, wyn::wyn_action action, const wyn::wyn_run_details&) {
                // The context is copied into the list before the next line moves it into the
                // command; the other way round a null pointer would be recorded.
                opened.push_back(context);
                return std::make_shared<noop_command>(std::move(context), action);
            });
        reg.processor.init();
        // The 4 comes back as view_id in the contexts of commands started from this panel.
        panel = std::make_unique<wyn::wyn_context>(wyn::location_left, true, 4);
        panel->init(&view, nullptr);
        panel->set_current_path(dir.path(), 0);
        // Set after the panel has its folder, since a newly set field is sent the current prompt
        // at once.
        cmd_line.set_ui(&ui);
    }

    struct noop_command : wyn::command::wyn_command {
        using wyn_command::wyn_command;
        void invoke() override {}
    };

    // Compares full paths. A name that no row has leaves the cursor where it was, without a
    // failure.
    void put_cursor_on(const std::string& name)
    {
        for (int row = 0; row < panel->get_file_count(true); ++row)
            if (panel->get_file(row)->path == dir / name)
                view.current = row;
    }

    // Reads the options store and not the command line object, so it shows what a restart would
    // find.
    strings stored_history()
    {
        strings out;
        reg.options.get_values("cmd_line.history", out);
        return out;
    }

    jup_test::temp_dir dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    wyn::wyn_cmd_line& cmd_line = dynamic_cast<wyn::wyn_cmd_line&>(*reg.processor.get_cmd_line());
    cursor_view view;
    recording_cmd_line_ui ui;
    std::unique_ptr<wyn::wyn_context> panel;
    std::vector<context_ptr> opened;
};

TEST_F(cmd_line_test, keys_that_reach_the_command_line)
{
    put_cursor_on("report.txt");
    struct key_case {
        std::uint32_t key;
        bool used;
        strings activated;
    };
    // The low bits are the key, the high ones the modifiers: 0x6000D is 0x40000 (Control) plus
    // 0x20000 (Shift) plus 0x0D (Return). A capital without the Shift bit can only come from caps
    // lock and is taken as a small letter, while the same capital with Shift is left alone.
    const key_case cases[] = {
        {0x4000D, true, {"report.txt"}},            // Control+Return: the name
        {0x6000D, true, {dir / "report.txt"}},      // Shift+Control+Return: the full path
        {'A', true, {"a"}},                         // caps lock: the small letter
        {'q', true, {"q"}},
        {'7', true, {"7"}},
        {'.', false, {}},
        {' ', false, {}},
        {0xE9, false, {}},                          // a letter beyond ASCII
        {0x40061, false, {}},                       // Control+a
        {0x20041, false, {}},                       // Shift+A
        {0x10000D, false, {}},                      // Command+Return
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ui.activated.clear();
        EXPECT_EQ(cmd_line.process_key(c.key, true), c.used);
        EXPECT_EQ(ui.activated, c.activated);
    }

    ui.text = "make all";
    EXPECT_TRUE(cmd_line.process_key(0x1B, true));
    EXPECT_EQ(ui.text, "");
}

// A name with shell characters is put in single quotes as a whole, and so is its full path: one
// pair around everything. A plain name such as report.txt goes in bare, as the test above shows.
TEST_F(cmd_line_test, inserted_names_stay_one_shell_word)
{
    put_cursor_on("x; rm -rf ~");
    ASSERT_TRUE(cmd_line.process_key(0x4000D, true));
    ASSERT_TRUE(cmd_line.process_key(0x6000D, true));
    EXPECT_EQ(ui.activated, (strings{"'x; rm -rf ~'", "'" + (dir / "x; rm -rf ~") + "'"}));

    // Without an active panel there is nothing to insert; the field still takes the focus.
    panel.reset();
    ui.activated.clear();
    EXPECT_TRUE(cmd_line.process_key(0x4000D, true));
    EXPECT_EQ(ui.activated, strings{""});
}

// Adding a command again moves it to the end: the second "make" replaces the first. Case counts,
// so "LS" and "ls" are two entries.
TEST_F(cmd_line_test, history_keeps_the_newest_commands_within_one_limit)
{
    cmd_line.add_cmd_to_history("LS");
    cmd_line.add_cmd_to_history("make");
    cmd_line.add_cmd_to_history("ls");
    cmd_line.add_cmd_to_history("make");
    EXPECT_EQ(stored_history(), (strings{"LS", "ls", "make"}));

    // Full history: the oldest entry goes, the new one is stored and survives a restart.
    strings full;
    for (int i = 1; i <= 200; ++i)
        full.push_back("cmd " + std::to_string(i));
    // Written straight to the options, so init has to load it before the next command is added.
    // With 200 entries loaded, "newest" makes 201; "cmd 1" is dropped and "cmd 2" leads.
    reg.options.set_values("cmd_line.history", full, 0xFFFFFFFF);
    cmd_line.init();
    cmd_line.add_cmd_to_history("newest");
    strings stored = stored_history();
    ASSERT_EQ(stored.size(), wyn::wyn_cmd_line::c_history_limit);
    EXPECT_EQ(stored.front(), "cmd 2");
    EXPECT_EQ(stored.back(), "newest");
    wyn::wyn_cmd_line restarted(reg.processor);
    restarted.init();
    strings after_restart;
    restarted.get_history(after_restart);
    EXPECT_EQ(after_restart, stored);

    // Setting a long history keeps its newest entries by the same limit.
    full.push_back("cmd 201");
    // Now 201 entries go in at once, and again only "cmd 1" is lost.
    cmd_line.set_history(full);
    stored = stored_history();
    ASSERT_EQ(stored.size(), wyn::wyn_cmd_line::c_history_limit);
    EXPECT_EQ(stored.front(), "cmd 2");
    EXPECT_EQ(stored.back(), "cmd 201");

    cmd_line.set_history({});
    EXPECT_TRUE(stored_history().empty());
}

// An empty history yields an empty string. After the newest entry the walk wraps round to the
// oldest. scroll_history shares its position with get_next_history_cmd: four steps ended on "one",
// so it gives "two", and it also puts that into the field.
TEST_F(cmd_line_test, history_cycles_from_oldest_to_newest)
{
    EXPECT_EQ(cmd_line.get_next_history_cmd(), "");
    cmd_line.set_history({"one", "two", "three"});
    strings walked;
    for (int i = 0; i < 4; ++i)
        walked.push_back(cmd_line.get_next_history_cmd());
    EXPECT_EQ(walked, (strings{"one", "two", "three", "one"}));

    EXPECT_EQ(cmd_line.scroll_history(), "two");
    EXPECT_EQ(ui.text, "two");
}

TEST_F(cmd_line_test, field_keys)
{
    using k = wyn::wyn_cmd_line_field_key;
    // Control+e may arrive with the letter (0x65) or with the control character (0x05), and both
    // scroll. The letter alone or with Shift is ordinary typing, and Return is not decided here.
    const std::pair<std::uint32_t, k> cases[] = {
        {0x1B, k::leave},          {0xF700, k::leave},          {0xF701, k::history_menu},
        {0x40065, k::scroll_history}, {0x40005, k::scroll_history}, {0x65, k::none},
        {0x0D, k::none},           {0x20065, k::none},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(wyn::cmd_line_field_key(key), expected) << key;
}

TEST_F(cmd_line_test, prompt_follows_directory_notices)
{
    EXPECT_EQ(cmd_line.get_prompt(), dir.path() + ">");
    EXPECT_EQ(ui.prompts.back(), dir.path() + ">");

    auto notice = std::make_shared<wyn::notify::wyn_notify_info>();
    notice->kind = wyn::notify::notify_current_dir_changed;
    notice->paths = {"/tmp"};
    reg.registry.notify_changed(notice);
    EXPECT_EQ(cmd_line.get_prompt(), "/tmp>");
    EXPECT_EQ(ui.prompts.back(), "/tmp>");

    auto changed = std::make_shared<wyn::notify::wyn_notify_info>();
    // Here notify_changed is a kind of notice; below it is the call that sends one of any kind.
    // This kind must not move the prompt even though it carries a path, and neither may a folder
    // notice without a path.
    changed->kind = wyn::notify::notify_changed;
    changed->paths = {"/usr"};
    reg.registry.notify_changed(changed);
    auto no_path = std::make_shared<wyn::notify::wyn_notify_info>();
    no_path->kind = wyn::notify::notify_current_dir_changed;
    reg.registry.notify_changed(no_path);
    EXPECT_EQ(cmd_line.get_prompt(), "/tmp>");

    recording_cmd_line_ui later;
    cmd_line.set_ui(&later);
    EXPECT_EQ(later.prompts, strings{"/tmp>"});
}

TEST_F(cmd_line_test, switch_is_stored_and_read_back)
{
    EXPECT_FALSE(cmd_line.is_run_in_terminal());
    cmd_line.set_run_in_terminal(true);
    wyn::wyn_cmd_line restarted(reg.processor);
    restarted.init();
    EXPECT_TRUE(restarted.is_run_in_terminal());
    std::string out;
    int start = 0, end = 0;
    EXPECT_FALSE(cmd_line.auto_complete_text("ma", out, start, end));

    // Setup may have focused the view already, so only the increase by one is checked.
    const int focused = view.focused;
    cmd_line.actvate_view();
    EXPECT_EQ(view.focused, focused + 1);
}

TEST_F(cmd_line_test, commands_run_unchanged_in_the_panels_folder)
{
    struct run_case {
        std::string line;
        bool in_terminal;
    };
    // Only the whole words cd and ls followed by a folder change the panel's folder. "lsof" and
    // "cdrecord" merely begin that way, "cd -" and "ls -la" name no folder, and "cd sub && make"
    // or "ls sub | wc -l" need a shell for the rest of the line.
    const run_case cases[] = {
        {"make", false},          // on PATH, not the file "make" of this folder
        {"make -j4 all", true},
        {"lsof", false},
        {"lsblk -f", false},
        {"cdrecord -v", false},
        {"ls -la", false},
        {"ls", false},
        {"cd", false},
        {"cd -", false},
        {"cd sub && make", false},
        {"ls *.txt", false},
        {"ls sub | wc -l", true},
        {"./build.sh --fast", true},
        {"/usr/bin/env", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        reg.system.processes.clear();
        cmd_line.set_run_in_terminal(c.in_terminal);
        EXPECT_TRUE(cmd_line.execute(c.line));
        ASSERT_EQ(reg.system.processes.size(), 1u);
        EXPECT_EQ(reg.system.processes[0].command, c.line);
        EXPECT_EQ(reg.system.processes[0].directory, dir.path());
        EXPECT_EQ(reg.system.processes[0].in_terminal, c.in_terminal);
        strings history;
        cmd_line.get_history(history);
        EXPECT_EQ(history.back(), c.line);
    }
    // Nothing clears these two lists inside the loop, so the checks cover all the lines above.
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(reg.dialogs.reported.empty());

    reg.system.processes.clear();
    EXPECT_FALSE(cmd_line.execute(""));
    EXPECT_FALSE(cmd_line.execute("   "));
    EXPECT_TRUE(reg.system.processes.empty());
}

TEST_F(cmd_line_test, folder_changes_open_the_folder_in_the_active_panel)
{
    // The command line was built before this guard, so ~ has to follow HOME as it stands when the
    // line runs.
    const env_var home("HOME", dir / "home");
    struct cd_case {
        std::string line;
        std::string target;
    };
    // As the recorded command does nothing, each line starts from the same folder: "cd .." gives
    // the parent of dir, not of the case before it. Quotes are removed, extra spaces are skipped,
    // and "ls sub" acts like "cd sub".
    const cd_case cases[] = {
        {"cd \"My Files\"", dir / "My Files"},
        {"cd 'My Files'", dir / "My Files"},
        {"cd 'R&D'", dir / "R&D"},
        {"  cd   sub  ", dir / "sub"},
        {"ls sub", dir / "sub"},
        {"cd ..", fs::path(dir.path()).parent_path().string()},
        {"cd ~/Music", dir / "home/Music"},
        {"cd ~", dir / "home"},
        {"cd " + (dir / "sub"), dir / "sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        opened.clear();
        EXPECT_TRUE(cmd_line.execute(c.line));
        ASSERT_EQ(opened.size(), 1u);
        ASSERT_NE(opened[0]->object, nullptr);
        EXPECT_EQ(opened[0]->object->path, c.target);
        EXPECT_EQ(opened[0]->active_view, panel.get());
        EXPECT_EQ(opened[0]->view_id, 4u);
    }
    EXPECT_TRUE(reg.system.processes.empty());
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(cmd_line_test, change_to_a_missing_folder_is_reported_and_not_remembered)
{
    // One known entry shows that the failed line was neither added nor pushed anything out.
    cmd_line.set_history({"make"});
    EXPECT_FALSE(cmd_line.execute("cd missing"));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(reg.system.processes.empty());
    EXPECT_EQ(reg.dialogs.reported.size(), 1u);
    EXPECT_EQ(stored_history(), strings{"make"});
}

TEST_F(cmd_line_test, process_command_needs_a_line_and_reports_what_fails)
{
    auto context = std::make_shared<wyn::command::wyn_command_context>();
    context->current_directory = dir.path();
    // Goes to the processor directly, past the command line's own check for empty lines, so the
    // command itself has to refuse.
    reg.processor.run_command(wyn::wyn_action::create_process, {}, context);
    EXPECT_TRUE(reg.system.processes.empty());
    ASSERT_EQ(reg.dialogs.reported.size(), 1u);
    EXPECT_EQ(reg.dialogs.reported[0], "no command line for create process command");

    // The folder it ran in becomes a visited folder.
    context->command_line = "make";
    context->active_view = panel.get();
    reg.processor.run_command(wyn::wyn_action::create_process, {}, context);
    ASSERT_EQ(reg.system.processes.size(), 1u);
    strings visited;
    reg.options.get_values("history.visited_dirs", visited);
    EXPECT_EQ(visited.front(), dir.path());
}

}  // namespace

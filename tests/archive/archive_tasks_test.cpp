// Archives through the program's commands and the file system's tasks: packing into new and
// existing archives, copying out, moving in, deleting inside and opening an entry.
#include <gtest/gtest.h>

#include "core/commands/wyn_copy_move_command.h"
#include "core/commands/wyn_delete_command.h"
#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_fixture.h"
#include "support/recording_handler.h"

namespace {

using jup_test::run_shell;
using jup_test::shell_output;
using wyn::command::wyn_copy_move_command;
using wyn::command::wyn_copy_move_files_arg;
using wyn::command::wyn_delete_command;

// Drives packing, copying, moving, deleting and opening through commands and tasks, and checks the
// outcome with unzip, 7z, tar and gzip rather than with the file system under test. A command test
// builds a context, prepares the dialog answer if one is needed, and lets run start the command
// and pump the registry until it ends. Task tests skip the commands and call create_task, add and
// run directly. Sources lie in src and archives in out, both made by SetUp for each test.
class archive_tasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        env.add(fs);
        ASSERT_EQ(run_shell(env.dir.path(), "mkdir -p src/d out && printf alpha > src/a.txt && "
                                            "printf gamma > src/d/c.txt && printf fff > f.txt"),
                  0);
    }

    // Turns names into file objects of the source file system. A name that yields no file is
    // skipped, so the context can hold fewer files than names.
    std::shared_ptr<wyn::command::wyn_command_context> context(
        const std::string& current, const std::vector<std::string>& names,
        const std::string& target, std::shared_ptr<wyn::wyn_filesystem> source)
    {
        auto made = std::make_shared<wyn::command::wyn_command_context>();
        made->current_directory = current;
        made->target_directory = target;
        made->source_filesystem = source;
        made->view_id = 3;
        for (const auto& name : names)
            if (auto file = source->create_file_by_path(current + "/" + name,
                                                        wyn::throw_error_handler))
                made->files.push_back(file);
        return made;
    }

    bool run(const std::shared_ptr<wyn::command::wyn_command>& command)
    {
        command->invoke();
        // The command may still be running when invoke returns, so the registry is pumped until it
        // reports its end. The result tells the caller whether that happened.
        const bool finished =
            jup_test::pump_until(*env.registry, [&] { return !command->is_running(); });
        // Idle work queued by the command is done here, before the caller looks at the results.
        env.registry->traverse_queue.process_idle();
        return finished;
    }

    // Packs `names` of `current` into `target` through the pack command and its dialog.
    bool pack(const std::string& current, const std::vector<std::string>& names,
              const std::string& target, wyn::wyn_action action = wyn::wyn_action::pack_files)
    {
        // The answer has to be in place before the command starts, because the dialog comes up
        // while it runs. It replaces the target folder from the context with the wanted archive
        // path.
        env.registry->dialogs.controller.answer_dialog<wyn_copy_move_files_arg>(
            0, [target](wyn_copy_move_files_arg& arg) { arg.target_path = target; });
        return run(std::make_shared<wyn_copy_move_command>(
            context(current, names, env.path("out"), env.local), action, true));
    }

    // The -A option lists dot files too, so a hidden leftover beside the archive would be noticed.
    std::string out() { return shell_output(env.path("out"), "ls -A | tr '\\n' ' '"); }

    jup_test::archive_env env;
    std::shared_ptr<wyn::zip::wyn_7zip_filesystem> fs;
};

TEST_F(archive_tasks, the_pack_command_makes_new_archives_of_each_kind)
{
    struct pack_case {
        const char* prefix;
        const char* name;
        std::vector<std::string> sources;
        const char* list_command;
        const char* listed;
    };
    // Expected names follow each tool: unzip and tar end a folder with a slash, 7z does not. For
    // 7z the first Path line is the archive itself, which tail drops.
    const pack_case cases[] = {
        {"zip", "a.zip", {"a.txt", "d"}, "unzip -Z1 a.zip | sort", "a.txt d/ d/c.txt "},
        {"7z", "a.7z", {"a.txt", "d"},
         "7z l -slt a.7z | sed -n 's/^Path = //p' | tail -n +2 | sort", "a.txt d d/c.txt "},
        {"tar", "a.tar", {"a.txt", "d"}, "tar tf a.tar | sort", "a.txt d/ d/c.txt "},
        // "gz:" names the format gzip: the file keeps its own name.
        {"gz", "f.txt.gz", {"a.txt"}, "gzip -lN f.txt.gz | awk 'NR==2{print $4}'", "a.txt "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        // For the first case this gives "zip:/" followed by the path of out/a.zip; the prefix
        // picks the format.
        const std::string target = std::string(c.prefix) + ":/" + env.path(std::string("out/") + c.name);
        ASSERT_TRUE(pack(env.path("src"), c.sources, target));
        EXPECT_TRUE(env.registry->dialogs.reported.empty());
        EXPECT_EQ(shell_output(env.path("out"), std::string(c.list_command) + " | tr '\\n' ' '"),
                  c.listed);
        // The only file made is the archive, complete.
        EXPECT_EQ(out(), std::string(c.name) + " ");
        EXPECT_EQ(run_shell(env.path("out"), std::string("7z t ") + c.name), 0);
        // Removed so that the next case again finds out holding nothing but its own archive.
        ASSERT_EQ(run_shell(env.path("out"), std::string("rm ") + c.name), 0);
    }
    // Packing must leave the sources in place, unlike a move.
    EXPECT_EQ(shell_output(env.path("src"), "cat a.txt d/c.txt"), "alphagamma");
}

TEST_F(archive_tasks, a_pack_onto_a_file_that_is_no_archive_makes_no_task)
{
    ASSERT_EQ(run_shell(env.path("out"), "printf 'plain text: no archive!' > x.zip"), 0);
    jup_test::recording_handler handler;
    // The refusal comes as an empty task after one question to the handler, not as an exception,
    // and before any file is added.
    EXPECT_FALSE(fs->create_task(wyn::verb_pack, "zip:/" + env.path("out/x.zip"), {}, nullptr,
                                 handler));
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].status, wyn::status_error_path_is_exist);
    // The existing file must keep its text; a pack may not overwrite what it cannot read as an
    // archive.
    EXPECT_EQ(shell_output(env.path("out"), "cat x.zip"), "plain text: no archive!");
}

TEST_F(archive_tasks, a_pack_with_a_password_encrypts_the_data)
{
    const std::string target = "7z:/" + env.path("out/s.7z");
    // The é takes two bytes in UTF-8, so a password passed on byte by byte would not match the one
    // 7z is given below.
    wyn::wyn_properties properties{{wyn::property_password, std::string("Sécret")}};
    auto task = fs->create_task(wyn::verb_pack, target, properties, nullptr,
                                wyn::throw_error_handler);
    ASSERT_TRUE(task);
    task->add(env.local->create_file_by_path(env.path("src/a.txt"), wyn::throw_error_handler),
              target + "/a.txt");
    task->run();
    // The list holds source paths, not the names inside the archive.
    EXPECT_EQ(task->transferred(), std::list<std::string>{env.path("src/a.txt")});
    // The password goes in decoded from UTF-8, as 7z takes it from the command line.
    EXPECT_EQ(shell_output(env.path("out"), "7z e -so -p'Sécret' s.7z a.txt"), "alpha");
    // A wrong password must make the test fail; if it passed, the data would have been stored in
    // the clear.
    EXPECT_NE(run_shell(env.path("out"), "7z t -pwrong s.7z"), 0);
}

TEST_F(archive_tasks, moving_into_an_archive_deletes_only_what_went_in)
{
    // The FIFO is made after the zip, as something that can be selected but has no content to
    // store.
    ASSERT_EQ(run_shell(env.dir.path(), "cd src && zip -q ../out/a.zip a.txt && mkfifo pipe"), 0);
    const std::string root = "zip:/" + env.path("out/a.zip");
    // The target is the folder d inside the archive and the source folder is also called d, hence
    // the entries under d/d/ below.
    env.registry->dialogs.controller.answer_dialog<wyn_copy_move_files_arg>(
        0, [root](wyn_copy_move_files_arg& arg) { arg.target_path = root + "/d"; });
    ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(
        context(env.path("src"), {"d", "pipe"}, env.path("out"), env.local),
        wyn::wyn_action::move_files, true)));
    EXPECT_EQ(shell_output(env.path("out"), "unzip -Z1 a.zip | sort | tr '\\n' ' '"),
              "a.txt d/d/ d/d/c.txt ");
    EXPECT_EQ(shell_output(env.path("out"), "unzip -p a.zip d/d/c.txt"), "gamma");
    // The folder went in and is gone; the FIFO was left out and stays.
    EXPECT_EQ(shell_output(env.path("src"), "ls -A | tr '\\n' ' '"), "a.txt pipe ");
}

TEST_F(archive_tasks, copying_out_and_deleting_inside_go_through_the_commands)
{
    // Entries are stored in the order a.txt, b.txt, d/, d/c.txt; the later listings are unsorted
    // and rely on it.
    ASSERT_EQ(run_shell(env.dir.path(), "cd src && printf beta > b.txt && zip -qr ../out/a.zip "
                                        "a.txt b.txt d"),
              0);
    const std::string root = "zip:/" + env.path("out/a.zip");
    // The source file system is fs here, since the files live inside the archive. No dialog answer
    // is prepared for this call, which passes false as its last argument.
    ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(
        context(root, {"a.txt", "d"}, env.path("dst"), fs), wyn::wyn_action::copy_files, false)));
    EXPECT_EQ(shell_output(env.path("dst"), "cat a.txt d/c.txt"), "alphagamma");
    // A move out deletes the entry once it has arrived.
    ASSERT_TRUE(run(std::make_shared<wyn_copy_move_command>(
        context(root, {"b.txt"}, env.path("dst"), fs), wyn::wyn_action::move_files, false)));
    EXPECT_EQ(shell_output(env.path("dst"), "cat b.txt"), "beta");
    // Only b.txt is gone: the copied entries stay, in their old order.
    EXPECT_EQ(shell_output(env.path("out"), "unzip -Z1 a.zip | tr '\\n' ' '"), "a.txt d/ d/c.txt ");

    // The delete command asks before it acts, so its answer is prepared first.
    env.registry->dialogs.controller.answer_dialog(0);
    ASSERT_TRUE(run(std::make_shared<wyn_delete_command>(context(root, {"d"}, root, fs))));
    EXPECT_TRUE(env.registry->dialogs.reported.empty());
    // Deleting the folder d takes d/c.txt with it.
    EXPECT_EQ(shell_output(env.path("out"), "unzip -Z1 a.zip | tr '\\n' ' '"), "a.txt ");
    EXPECT_EQ(env.list(root), (std::vector<std::string>{"..", "a.txt"}));
    // Two rewrites have taken place by now, and neither may leave a side file next to the archive.
    EXPECT_EQ(out(), "a.zip ");
}

TEST_F(archive_tasks, the_open_task_hands_a_private_copy_to_the_shell_never_to_run)
{
    // The execute bits are set before zipping so that the entry carries them; the flag checked
    // below must be false all the same.
    ASSERT_EQ(run_shell(env.dir.path(), "cd src && chmod 0755 a.txt && zip -q ../out/a.zip a.txt"),
              0);
    const std::string entry = "zip:/" + env.path("out/a.zip") + "/a.txt";
    auto task = fs->create_task(wyn::verb_open, entry, {}, nullptr, wyn::throw_error_handler);
    ASSERT_TRUE(task);
    task->run();
    ASSERT_EQ(env.registry->shell.executed.size(), 1u);
    const std::string copy = env.registry->shell.executed[0];
    // The shell gets a path inside the store's own folder, not the archive path.
    EXPECT_TRUE(copy.starts_with(fs->temp()->get_temp_dir() + "/")) << copy;
    EXPECT_EQ(shell_output("/", "cat '" + copy + "'"), "alpha");
    EXPECT_EQ(env.registry->shell.executable_flags, std::vector<bool>{false});

    // An entry that is gone, with an ignoring handler: nothing is opened.
    auto gone = fs->create_task(wyn::verb_open, entry + "x", {}, nullptr, wyn::ignore_error_handler);
    // A missing entry does not prevent the task from being made; it matters only when the task
    // runs.
    ASSERT_TRUE(gone);
    gone->run();
    EXPECT_EQ(env.registry->shell.executed.size(), 1u);
}

TEST_F(archive_tasks, tasks_without_files_do_nothing_and_hold_the_cache)
{
    ASSERT_EQ(run_shell(env.dir.path(), "cd src && zip -q ../out/a.zip a.txt"), 0);
    const std::string sum = shell_output(env.path("out"), "sha256sum a.zip");
    const std::string root = "zip:/" + env.path("out/a.zip");
    // Each verb gets a task on the archive root to which no file is added, so run must neither
    // write nor ask anything.
    for (auto verb : {wyn::verb_extract, wyn::verb_pack, wyn::verb_delete}) {
        jup_test::recording_handler handler;
        auto task = fs->create_task(verb, root, {}, nullptr, handler);
        ASSERT_TRUE(task);
        // While the task lives the idle sweep keeps the archive.
        auto archive = fs->process_archive_path(root, true, handler);
        fs->on_idle();
        // Getting the same object again shows that the archive was not dropped and opened anew.
        EXPECT_EQ(fs->process_archive_path(root, true, handler), archive);
        task->run();
        EXPECT_TRUE(task->transferred().empty());
        EXPECT_TRUE(handler.questions.empty());
    }
    // The checksum covers all three verbs together: not one of them may have rewritten the file.
    EXPECT_EQ(shell_output(env.path("out"), "sha256sum a.zip"), sum);
}

}  // namespace

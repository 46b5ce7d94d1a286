// Make directory: the proposed name, the dialog, the worker, its questions and its notice.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/commands/wyn_make_directory_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "support/fake_services.h"
#include "support/test_support.h"

namespace {

using wyn::command::wyn_command_context;
using wyn::command::wyn_make_directory_arg;
using wyn::command::wyn_make_directory_command;

TEST(make_directory_name, IsProposedFromTheFocusedEntry)
{
    struct name_case {
        const char* path;
        std::uint32_t flags;
        const char* proposed;
    };
    // Only the extension of a file or a package is cut: report.txt gives report and Tool.app gives
    // Tool, but the plain folder photos.2011 keeps its whole name. The parent entry has no usable
    // name and gets the default.
    const name_case cases[] = {
        {"/home/u/report.txt", 0, "report"},
        {"/home/u/photos.2011", wyn::file_flag_directory, "photos.2011"},
        {"/Applications/Tool.app", wyn::file_flag_directory | wyn::file_flag_package, "Tool"},
        {"/home/u/..", wyn::file_flag_directory | wyn::file_flag_parent, "New Directory"},
    };
    for (const auto& c : cases) {
        // Built without a filesystem, since the proposal depends on path and flags alone and
        // nothing is looked up on disk.
        auto focused = std::make_shared<wyn::wyn_file>(nullptr, c.path, 0,
                                                       wyn::c_not_a_date_time, c.flags, 0);
        EXPECT_EQ(wyn_make_directory_command::propose_name(focused), c.proposed) << c.path;
    }
    EXPECT_EQ(wyn_make_directory_command::propose_name(nullptr), "New Directory");
}

// Runs the command on a real folder with a scripted dialog. A test calls type_name() before run(),
// because the dialog is answered inside invoke().
class make_directory : public ::testing::Test {
protected:
    void SetUp() override
    {
        jup_test::test_log().clear();
        std::filesystem::create_directory(dir / "current");
        std::filesystem::create_directory(dir / "other");
        context->current_directory = dir / "current";
        context->target_directory = dir / "other";
        context->source_filesystem = local;
        context->view_id = 7;
        // The focused entry is the current folder itself, so the dialog proposes the name
        // "current".
        context->object = local->create_file_by_path(dir / "current", wyn::throw_error_handler);
        reg.registry.subscribe_files_changed(
            [this](wyn::wyn_notify_ptr info) { notices.push_back(info); });
    }

    // Confirms the dialog with `name`, remembering the name it proposed.
    void type_name(const std::string& name)
    {
        // The callback runs later, inside invoke(), so it holds its own copy of the name.
        reg.dialogs.controller.answer_dialog<wyn_make_directory_arg>(
            0, [this, name](wyn_make_directory_arg& arg) {
                // The proposal is read before the typed name overwrites it in the same field.
                proposed = arg.name;
                arg.name = name;
            });
    }

    // Runs the command as the processor does and waits for its worker.
    std::shared_ptr<wyn_make_directory_command> run()
    {
        auto command = std::make_shared<wyn_make_directory_command>(context);
        command->invoke();
        // The queue has to be worked while the worker runs, so this pumps instead of simply
        // blocking.
        EXPECT_TRUE(jup_test::pump_until(reg, [&] { return !command->is_running(); }));
        // Delivers a notice that may still be queued when the worker has already stopped.
        reg.traverse_queue.process_idle();
        return command;
    }

    jup_test::test_registry reg;
    jup_test::temp_dir dir;
    std::shared_ptr<wyn::wyn_filesystem> local =
        std::make_shared<wyn::posix::wyn_posix_filesystem>();
    std::shared_ptr<wyn_command_context> context = std::make_shared<wyn_command_context>();
    std::vector<wyn::wyn_notify_ptr> notices;
    std::string proposed;
};

TEST_F(make_directory, CreatesTheDirectoryAndPointsThePanelAtIt)
{
    struct where_case {
        std::string typed;
        std::string created;
        std::list<std::string> noticed;
    };
    // A relative name starts from the current folder, so ../other/made lands in the target folder.
    // A directory made in either of these is announced; the absolute path away lies directly in
    // neither, so it is created without a notice.
    const where_case cases[] = {
        {"fresh", dir / "current/fresh", {dir / "current/fresh"}},
        {"../other/made", dir / "other/made", {dir / "other/made"}},
        {dir / "away", dir / "away", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The subscription adds to one list for the whole test, so each case starts it afresh.
        notices.clear();
        type_name(c.typed);
        run();
        EXPECT_EQ(proposed, "current");
        EXPECT_TRUE(std::filesystem::is_directory(c.created));
        if (c.noticed.empty()) {
            EXPECT_TRUE(notices.empty());
            continue;
        }
        // Guards the indexing below; a missing notice ends the test here.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0]->kind, wyn::notify::notify_created);
        EXPECT_EQ(notices[0]->view_id, 7u);
        EXPECT_EQ(notices[0]->paths, c.noticed);
    }
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(make_directory, AnExistingNameIsAskedAndAnAbortIsReported)
{
    // The name is taken before the command starts, so creating the directory must fail and lead to
    // a question.
    std::filesystem::create_directory(dir / "current/taken");
    type_name("taken");
    run();
    ASSERT_EQ(reg.dialogs.questions.size(), 1u);
    const auto& asked = reg.dialogs.questions[0]->exception;
    EXPECT_EQ(asked.get_status(), wyn::status_error_path_is_exist);
    EXPECT_EQ(asked.get_place(), wyn::place_make_directory);
    // Giving up after the question is reported once, and no notice is sent because nothing was
    // made.
    EXPECT_EQ(reg.dialogs.reported.size(), 1u);
    EXPECT_TRUE(notices.empty());
}

TEST_F(make_directory, ACancelledDialogCreatesNothing)
{
    // Any edit to the name is left out; the answer 1 alone closes the dialog as cancelled.
    reg.dialogs.controller.answer_dialog(1);
    auto command = run();
    EXPECT_FALSE(command->is_running());
    EXPECT_TRUE(jup_test::test_log().contains("... cancelled by user"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "current"));
    // The list holds just this one dialog, so neither a question nor an error message followed the
    // cancel.
    EXPECT_EQ(reg.dialogs.calls(), (std::vector<std::string>{"run_make_directory_dlg"}));
}

TEST_F(make_directory, ANameLeadingAboveTheRootFailsBeforeAnyWork)
{
    std::string above;
    // A path has fewer folders than characters, so one step up per character and one more surely
    // passes the root. For /tmp/ab that is 8 steps, while its folder current lies only 3 levels
    // deep.
    for (std::size_t depth = 0; depth <= dir.path().size(); ++depth)
        above += "../";
    type_name(above + "x");
    // Built here and not through run(), because invoke() itself throws and the command is examined
    // afterwards.
    auto command = std::make_shared<wyn_make_directory_command>(context);
    try {
        command->invoke();
        FAIL() << "invoke accepted a path above the root";
    } catch (const wyn::wyn_file_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_error_invalid_path);
        EXPECT_EQ(e.get_place(), wyn::place_make_directory);
    }
    // The path was refused in invoke(), so no worker was left running.
    EXPECT_FALSE(command->is_running());
    EXPECT_TRUE(std::filesystem::is_empty(dir / "current"));
    EXPECT_TRUE(reg.dialogs.questions.empty());
}

TEST_F(make_directory, WithoutTheRightToWriteTheUserIsAsked)
{
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    // Only root can change to another user; a process that already is nobody needs no change.
    if (::geteuid() != 0 && ::geteuid() != nobody->pw_uid)
        GTEST_SKIP() << "cannot become a user without rights here";
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(context->current_directory.c_str(), 0755);

    // The child becomes nobody and runs the whole command; its exit code is the verdict.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        int verdict = 0;
        // Only root may drop its supplementary groups, so a failure counts only for root.
        if (::setgroups(0, nullptr) != 0 && ::geteuid() == 0)
            verdict = 10;
        // The group goes first, because once the user is no longer root the group can no longer be
        // changed. Real, effective and saved ids are all set, so the child cannot return to its
        // old rights.
        if (::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
            ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
            verdict = 11;
        if (verdict == 0) {
            // In a folder owned by root, mode 0755 lets nobody enter but not write, so making the
            // directory is denied.
            type_name("denied");
            run();
            // Failed expectations in the child would not fail the parent's test, so each check
            // gets its own exit code. The child leaves through _exit, which skips the destructors
            // and so keeps the temporary folder for the parent.
            if (reg.dialogs.questions.size() != 1)
                verdict = 12;
            else if (reg.dialogs.questions[0]->exception.get_status() !=
                     wyn::status_error_access_denied)
                verdict = 13;
            else if (reg.dialogs.reported.size() != 1)
                verdict = 14;
            else if (!notices.empty())
                verdict = 15;
        }
        ::_exit(verdict);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Checked in the parent, which looks at the same folder on disk.
    EXPECT_FALSE(std::filesystem::exists(dir / "current/denied"));
}

}  // namespace

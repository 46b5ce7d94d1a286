// Where a rewritten archive goes: into the parent archive for a nested one, beside the old
// file on another file system, and nowhere at all when the rewrite fails or is cancelled.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_fixture.h"
#include "support/mem_filesystem.h"
#include "support/recording_handler.h"
#include "wyn_progress.h"

namespace {

using jup_test::run_shell;
using jup_test::shell_output;

// Runs one archive file system over real zip files in a scratch directory and over copies held by
// an in-memory file system, then compares results with what command-line tools or the recorded
// memory events show. SetUp builds the same a.zip for each test: top.txt beside inner/b.zip, which
// holds x.txt and y.txt. Tests address an archive by putting "zip:/" before its path, and
// nested_root turns the path of the inner zip into a root of its own. The memory file system
// supplies the event list and the fault hook, which the disk cannot offer.
class archive_rewrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        env.add(fs);
        // Paths such as "zip:/" plus mem->path("d/a.zip") lead through this registry, so mem is
        // added before a test builds one.
        env.registry->filesystem_man.add_filesystem(mem);
        // Both zips run from inside src so that the stored names are relative. Files are named one
        // by one, so a.zip gets no entry for the folder inner itself.
        ASSERT_EQ(run_shell(env.dir.path(),
                            "mkdir -p src/inner && printf xx > src/x.txt && printf yy > src/y.txt "
                            "&& printf top > src/top.txt && (cd src && zip -q inner/b.zip x.txt "
                            "y.txt && zip -qr ../a.zip top.txt inner/b.zip)"),
                  0);
    }

    // The name goes into the shell command unquoted, so it has to be a plain name without blanks.
    std::string file_bytes(const std::string& name)
    {
        return shell_output(env.dir.path(), "cat " + name);
    }
    // The names of a zip held in memory, listed by unzip.
    std::string zip_names(const std::string& bytes)
    {
        {
            // Mode "wb" empties a check.zip left by an earlier call, and the close flushes the
            // bytes before unzip opens the file.
            std::FILE* out = std::fopen(env.path("check.zip").c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        // Sorting makes the result independent of entry order. Each newline becomes a blank, so
        // expected strings end in one, as in "inner/b.zip ".
        return shell_output(env.dir.path(), "unzip -Z1 check.zip | sort | tr '\\n' ' '");
    }
    // A failed lookup is recorded but does not stop the test; the caller then gets whatever
    // is_root_path left in root.
    std::string nested_root(const std::string& parent_root)
    {
        std::string root;
        EXPECT_TRUE(fs->is_root_path(parent_root + "/inner/b.zip", false, root));
        return root;
    }
    std::vector<std::string> mem_names()
    {
        std::vector<std::string> names;
        for (const auto& [key, node] : mem->snapshot()) names.push_back(key);
        return names;
    }
    // Lists regular files only, so a leftover temporary file shows up while folders do not.
    std::string private_files()
    {
        return shell_output(fs->temp()->get_temp_dir(), "find . -type f | sort | tr '\\n' ' '");
    }

    jup_test::archive_env env;
    std::shared_ptr<wyn::zip::wyn_7zip_filesystem> fs;
    std::shared_ptr<jup_test::mem_filesystem> mem = std::make_shared<jup_test::mem_filesystem>("mem");
};

// The listing before the delete makes the file system read the inner zip, so there is old content
// that could wrongly be shown afterwards. The log is cleared after it, and so the count covers the
// delete alone.
TEST_F(archive_rewrite, a_nested_archive_is_stored_into_its_parent_by_one_rewrite)
{
    const std::string parent = "zip:/" + env.path("a.zip");
    const std::string root = nested_root(parent);
    ASSERT_EQ(env.list(root), (std::vector<std::string>{"..", "x.txt", "y.txt"}));
    jup_test::test_log().clear();
    fs->delete_file(root + "/x.txt", wyn::throw_error_handler);

    EXPECT_EQ(shell_output(env.dir.path(),
                           "unzip -p a.zip inner/b.zip > b.zip && unzip -Z1 b.zip | tr '\\n' ' '"),
              "y.txt ");
    // Unsorted on purpose: the replaced inner zip must keep its place after top.txt.
    EXPECT_EQ(shell_output(env.dir.path(), "unzip -Z1 a.zip | tr '\\n' ' '"), "top.txt inner/b.zip ");
    EXPECT_EQ(run_shell(env.dir.path(), "unzip -tq a.zip"), 0);
    int rewrites = 0;
    for (const auto& line : jup_test::test_log().messages())
        if (line.find("7zip_fs: update \"" + env.path("a.zip") + "\"") != std::string::npos)
            ++rewrites;
    // Removing x.txt changes two archives, but the outer file may be written just once for it.
    EXPECT_EQ(rewrites, 1);
    // The panel lists the new content, not the old extracted copy.
    EXPECT_EQ(env.list(root), (std::vector<std::string>{"..", "y.txt"}));
    // A second update through the same root shows that the root is still usable after the parent
    // was replaced.
    fs->make_directory(root + "/new", wyn::throw_error_handler);
    EXPECT_EQ(env.list(root), (std::vector<std::string>{"..", "y.txt", "new"}));
}

TEST_F(archive_rewrite, a_new_archive_inside_an_archive_is_stored_into_it)
{
    const std::string inner = "zip:/" + env.path("a.zip") + "/inner";
    // The prefix appears twice: the inner one opens a.zip, the outer one names new.zip inside it
    // as an archive.
    const std::string target = "zip:/" + inner + "/new.zip";
    auto task = fs->create_task(wyn::verb_pack, target, {}, nullptr, wyn::throw_error_handler);
    ASSERT_TRUE(task);
    // Each added file is paired with its full destination path, archive root included.
    task->add(env.local->create_file_by_path(env.path("src/top.txt"), wyn::throw_error_handler),
              target + "/top.txt");
    task->run();
    EXPECT_EQ(shell_output(env.dir.path(), "unzip -Z1 a.zip | sort | tr '\\n' ' '"),
              "inner/b.zip inner/new.zip top.txt ");
    // Without an entry name unzip -p prints all entries, so the output "top" also shows that
    // new.zip holds no other data.
    EXPECT_EQ(shell_output(env.dir.path(), "unzip -p a.zip inner/new.zip > n.zip && unzip -p n.zip"),
              "top");
    EXPECT_EQ(env.list(target), (std::vector<std::string>{"..", "top.txt"}));
}

TEST_F(archive_rewrite, an_archive_on_another_file_system_is_replaced_beside_itself)
{
    const std::string bytes = file_bytes("a.zip");
    mem->add_file(mem->path("d/a.zip"), bytes);
    const std::string root = "zip:/" + mem->path("d/a.zip");
    fs->delete_file(root + "/top.txt", wyn::throw_error_handler);
    EXPECT_EQ(zip_names(mem->data(mem->path("d/a.zip"))), "inner/b.zip ");
    // An exact list of keys: a forgotten side file from the replacement would appear as a fourth
    // name.
    EXPECT_EQ(mem_names(), (std::vector<std::string>{mem->root(), mem->path("d"),
                                                     mem->path("d/a.zip")}));
    // The old name goes aside before the new archive takes it; the old file goes last.
    std::vector<std::string> renames;
    // Keeps renames and deletes in the order they happened; other events would only blur the
    // sequence checked below.
    for (const auto& event : mem->events())
        if (event.starts_with("rename ") || event.starts_with("delete ")) renames.push_back(event);
    ASSERT_EQ(renames.size(), 3u);
    EXPECT_TRUE(renames[0].starts_with("rename " + mem->path("d/a.zip") + " -> ")) << renames[0];
    EXPECT_TRUE(renames[1].ends_with(" -> " + mem->path("d/a.zip"))) << renames[1];
    EXPECT_TRUE(renames[2].starts_with("delete ")) << renames[2];
    // The folder inner is shown although the zip has no entry for it; it follows from the name
    // inner/b.zip.
    EXPECT_EQ(env.list(root), (std::vector<std::string>{"..", "inner"}));
}

TEST_F(archive_rewrite, injected_failures_leave_the_archive_and_no_temporary_file)
{
    const std::string bytes = file_bytes("a.zip");
    mem->add_file(mem->path("d/a.zip"), bytes);
    const std::string archive = mem->path("d/a.zip");
    const std::string root = "zip:/" + archive;
    const auto before = mem_names();
    // The predicate receives the step and the path it works on, and answers whether that step
    // should fail.
    struct fault_case {
        const char* name;
        std::function<bool(const std::string&, const std::string&)> fails;
    };
    const fault_case cases[] = {
        {"write of the new archive",
         [](const std::string& step, const std::string& path) {
             return step == "write" && path.find(".new-") != std::string::npos;
         }},
        {"rename of the old archive aside",
         [archive](const std::string& step, const std::string& path) {
             // Matches the archive under its own name, which is the first rename of the
             // replacement.
             return step == "rename" && path == archive;
         }},
        {"rename of the new archive into place",
         [](const std::string& step, const std::string& path) {
             // By this step the old archive has already gone aside, so the byte check below passes
             // only if it gets its name back.
             return step == "rename" && path.find(".new-") != std::string::npos;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook refers to the current case by reference, so it must be cleared before the loop
        // moves on.
        mem->fault = [&](const std::string& step, const std::string& path) {
            return c.fails(step, path) ? wyn::status_error_internal : wyn::status_success;
        };
        jup_test::recording_handler handler;
        EXPECT_THROW(fs->delete_file(root + "/top.txt", handler), wyn::wyn_exception);
        // The exception alone is not enough: the handler must have been asked about the failure
        // first.
        EXPECT_FALSE(handler.questions.empty());
        mem->fault = nullptr;
        EXPECT_EQ(mem->data(archive), bytes);
        EXPECT_EQ(mem_names(), before);
        // The listing must still have top.txt, so the file system may not keep the failed update
        // in its own view either.
        EXPECT_EQ(env.list(root), (std::vector<std::string>{"..", "top.txt", "inner"}));
    }

    // A failure in the parent's rewrite of a nested archive leaves the parent as it was.
    const std::string nested = nested_root(root);
    ASSERT_EQ(env.list(nested), (std::vector<std::string>{"..", "x.txt", "y.txt"}));
    // The hook sees steps on mem, where the parent lives, so it is the parent's new file that
    // fails.
    mem->fault = [](const std::string& step, const std::string& path) {
        return step == "write" && path.find(".new-") != std::string::npos
                   ? wyn::status_error_internal
                   : wyn::status_success;
    };
    jup_test::recording_handler handler;
    EXPECT_THROW(fs->delete_file(nested + "/x.txt", handler), wyn::wyn_exception);
    mem->fault = nullptr;
    EXPECT_EQ(mem->data(archive), bytes);
    EXPECT_EQ(mem_names(), before);
    // The rewritten inner zip must not stay behind in the private folder once its parent has
    // refused it.
    EXPECT_EQ(private_files().find(".zip"), std::string::npos) << private_files();
}

TEST_F(archive_rewrite, a_cancelled_large_append_leaves_the_archive)
{
    // Makes 200 * 1024 * 1024 = 209715200 random bytes. They do not compress, which keeps the
    // append busy long enough to be cancelled midway.
    ASSERT_EQ(run_shell(env.dir.path(), "head -c 200M /dev/urandom > big"), 0);
    const std::string sum = shell_output(env.dir.path(), "sha256sum a.zip");
    // Taken after big is made, so the later comparison differs only if the append itself leaves
    // something behind.
    const std::string listing = shell_output(env.dir.path(), "ls -A | sort | tr '\\n' ' '");
    const std::string root = "zip:/" + env.path("a.zip");
    auto archive = fs->process_archive_path(root, true, wyn::throw_error_handler);
    ASSERT_TRUE(archive);
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    // Waits for 2 percent so that the cancel hits a running append. The loop ends only when that
    // figure is reached, and the thread uses progress by reference, so it is joined before the
    // test returns.
    std::thread canceller([&] {
        while (progress->get_percent() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        progress->set_cancelled();
    });
    auto big = env.local->create_file_by_path(env.path("big"), wyn::throw_error_handler);
    try {
        // Sources and destinations are matched by position: big goes to root + "/big".
        archive->append_files({big}, {root + "/big"}, progress, wyn::throw_error_handler);
        ADD_FAILURE() << "the append was not cancelled";
    } catch (const wyn::wyn_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_break_by_user);
    }
    canceller.join();
    EXPECT_EQ(shell_output(env.dir.path(), "sha256sum a.zip"), sum);
    EXPECT_EQ(shell_output(env.dir.path(), "ls -A | sort | tr '\\n' ' '"), listing);
}

TEST_F(archive_rewrite, a_rewritten_archive_keeps_its_owner_and_group)
{
    // Giving a file to another user needs the right to do so, and the user nobody and the group
    // nogroup must exist.
    ASSERT_EQ(run_shell(env.dir.path(), "chown nobody:nogroup a.zip && chmod 0640 a.zip"), 0);
    struct stat before {};
    ASSERT_EQ(::stat(env.path("a.zip").c_str(), &before), 0);
    fs->delete_file("zip:/" + env.path("a.zip") + "/top.txt", wyn::throw_error_handler);
    struct stat after {};
    ASSERT_EQ(::stat(env.path("a.zip").c_str(), &after), 0);
    // A different inode proves that a new file took the name, so owner, group and mode had to be
    // carried over to it.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // The mask 07777 also covers the set-user, set-group and sticky bits, so none of them may
    // appear.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

}  // namespace

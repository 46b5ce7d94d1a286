// The program's copy command takes entries out of an archive through the archive file
// system's streams; a move takes the folders out too once their contents are out.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/commands/wyn_copy_move_command.h"
#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_fixture.h"
#include "support/tree_snapshot.h"

namespace {

// Runs the real command on a folder inside a zip and checks the result on disk against the tree it
// was packed from. The file system under test is both registered with the environment and given to
// the command as its source.
TEST(archive_copy_out, the_copy_command_copies_a_folder_out_of_an_archive)
{
    jup_test::archive_env env;
    auto fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
    env.add(fs);
    // The zip is packed from within src, so its names begin with docs/ and the folder can be asked
    // for as root + "/docs". One file has five bytes, the other 2,500,000 random ones that hardly
    // compress.
    ASSERT_EQ(jup_test::run_shell(env.dir.path(),
                                  "mkdir -p src/docs/sub dst && printf alpha > src/docs/a.txt && "
                                  "chmod 0640 src/docs/a.txt && head -c 2500000 /dev/urandom > "
                                  "src/docs/sub/big.bin && cd src && zip -qr ../a.zip docs"),
              0);
    const std::string root = "zip:/" + env.path("a.zip");
    auto context = std::make_shared<wyn::command::wyn_command_context>();
    context->current_directory = root;
    context->target_directory = env.path("dst");
    context->source_filesystem = fs;
    context->view_id = 3;
    context->files.push_back(fs->create_file_by_path(root + "/docs", wyn::throw_error_handler));
    ASSERT_NE(context->files.back(), nullptr);

    auto command = std::make_shared<wyn::command::wyn_copy_move_command>(
        context, wyn::wyn_action::copy_files, false);
    command->invoke();
    // The command may still be running when invoke returns, so the registry is pumped until it
    // reports its end. Reading dst earlier could find half a copy.
    ASSERT_TRUE(jup_test::pump_until(*env.registry, [&] { return !command->is_running(); }));
    env.registry->traverse_queue.process_idle();

    auto copied = jup_test::snapshot_tree(env.path("dst/docs"));
    auto source = jup_test::snapshot_tree(env.path("src/docs"));
    // Contents and sizes; a copy between file systems gives modes of its own.
    auto without_mode = [](const std::string& text) { return text.substr(text.find(' ')); };
    for (const auto& [path, description] : source)
        if (description.find(" file ") != std::string::npos) {
            EXPECT_EQ(without_mode(copied[path]), without_mode(description)) << path;
        }
    // The loop above looks up files alone, so its copied[path] cannot have put an entry for sub
    // into the map. A count of one therefore means that the folder itself arrived.
    EXPECT_TRUE(copied.count("sub"));
}

// A move has two results: the files in dst, and an archive rewritten without them. The second is
// read from the disk by the 7z program rather than through fs, so a listing kept in memory could
// not hide an archive left unchanged.
TEST(archive_copy_out, a_move_out_of_a_7z_removes_the_folders_it_moved)
{
    struct row {
        const char* what;
        const char* pack;
    };
    // With the folders as items of their own, and with folders only implied by the names.
    const row rows[] = {
        {"listed folders", "7z a -bd ../t.7z ."},
        {"implied folders", "7z a -bd ../t.7z 'sub dir/b.txt' 'sub dir/deeper/c.txt' a.txt"},
    };
    // A new environment for each row, since the move changes t.7z and fills dst; the second row
    // would otherwise start from what the first left.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        jup_test::archive_env env;
        auto fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        env.add(fs);
        ASSERT_EQ(jup_test::run_shell(env.dir.path(),
                                      "mkdir -p 'src/sub dir/deeper' dst && printf one > "
                                      "src/a.txt && printf two > 'src/sub dir/b.txt' && "
                                      "printf three > 'src/sub dir/deeper/c.txt' && cd src && " +
                                          std::string(r.pack)),
                  0);
        const std::string root = "7z:/" + env.path("t.7z");
        auto context = std::make_shared<wyn::command::wyn_command_context>();
        context->current_directory = root;
        context->target_directory = env.path("dst");
        context->source_filesystem = fs;
        context->view_id = 3;
        // The command is given the folder alone. It has to find b.txt and deeper/c.txt by walking
        // into it.
        context->files.push_back(
            fs->create_file_by_path(root + "/sub dir", wyn::throw_error_handler));
        ASSERT_NE(context->files.back(), nullptr);

        auto command = std::make_shared<wyn::command::wyn_copy_move_command>(
            context, wyn::wyn_action::move_files, false);
        command->invoke();
        ASSERT_TRUE(jup_test::pump_until(*env.registry, [&] { return !command->is_running(); }));
        env.registry->traverse_queue.process_idle();

        EXPECT_EQ(jup_test::read_file(env.path("dst/sub dir/b.txt")), "two");
        EXPECT_EQ(jup_test::read_file(env.path("dst/sub dir/deeper/c.txt")), "three");
        // What `7z l` lists afterwards: the file that stayed, nothing of the moved folder.
        EXPECT_EQ(jup_test::run_shell(env.dir.path(),
                                      "7z l -ba -slt t.7z | grep '^Path = ' > listing"),
                  0);
        // A folder left behind would add a line such as "Path = sub dir". If a.txt had gone too,
        // grep would have matched nothing and ended with 1, failing the command above.
        EXPECT_EQ(jup_test::read_file(env.path("listing")), "Path = a.txt\n");
    }
}

}  // namespace

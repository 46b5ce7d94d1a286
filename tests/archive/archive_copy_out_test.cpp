// The program's copy command takes entries out of an archive through the archive file
// system's streams.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/commands/wyn_copy_move_command.h"
#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_fixture.h"
#include "support/tree_snapshot.h"

namespace {

TEST(archive_copy_out, the_copy_command_copies_a_folder_out_of_an_archive)
{
    jup_test::archive_env env;
    auto fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
    env.add(fs);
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
    EXPECT_TRUE(copied.count("sub"));
}

}  // namespace

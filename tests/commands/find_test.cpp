// Find files through the command: what is found, archives, batches, the cancel and the
// ways back to the active panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/commands/wyn_find_command.h"
#include "core/panel/wyn_context.h"
#include "support/command_runner.h"
#include "support/cursor_view.h"

namespace {

namespace fs = std::filesystem;
using jup_test::write_file;
using wyn::command::wyn_find_command;
using wyn::command::wyn_find_files_arg;
using wyn::command::wyn_search_pattern;

// Counts content changes and still passes each one on to cursor_view, so the view goes on working
// as usual. A test reads the counter before and after a search to learn how many changes that
// search caused.
class counting_view : public jup_test::cursor_view {
public:
    void fire_content_changed(wyn::wyn_content_change_type type, int row) override
    {
        ++changes;
        cursor_view::fire_content_changed(type, row);
    }
    int changes = 0;
};

class find_files : public ::testing::Test, public jup_test::command_runner {
protected:
    void SetUp() override
    {
        jup_test::test_log().clear();
        // The tree sets one trap for each rule of the mask: a folder called readme, an upper-case
        // README.txt, a match two folders down and a file that does not match at all.
        fs::create_directories(dir / "src/readme");
        fs::create_directories(dir / "src/deep/er");
        write_file(dir / "src/readme.txt", "see the marker here");
        write_file(dir / "src/README.txt", "upper");
        write_file(dir / "src/readme/notes.txt", "n");
        // Both this file and readme.txt match by name and contain the word marker, so a search by
        // name and a search by text must give the same two results.
        write_file(dir / "src/deep/er/readme_old.md", "old marker");
        write_file(dir / "src/other.txt", "o");
        results = std::make_shared<wyn::wyn_context>(wyn::location_left, false, 40);
        results->init(&results_view, nullptr);
    }

    // Invokes a command without searching yet; the test hands the result to search() or
    // start_search(). An empty start means the src folder of the tree.
    std::shared_ptr<wyn_find_command> open(const std::string& start = {},
                                           std::shared_ptr<wyn::wyn_filesystem> fs = {})
    {
        auto command = std::make_shared<wyn_find_command>(
            context(start.empty() ? dir / "src" : start, {}, dir.path(), fs));
        command->invoke();
        return command;
    }

    // Runs one search to its end and delivers its results.
    std::vector<std::string> search(const std::shared_ptr<wyn_find_command>& command,
                                    const std::string& mask, bool archives = false,
                                    const std::string& text = {})
    {
        auto pattern = std::make_shared<wyn_search_pattern>(mask);
        pattern->scan_archives = archives;
        // Text matching is switched on only by a non-empty text; otherwise the name alone decides.
        pattern->enable_content = !text.empty();
        pattern->text = text;
        command->start_search(pattern, results);
        EXPECT_TRUE(jup_test::pump_until(reg, [&] { return !command->is_running(); }));
        // The wait ends once the command stops running, which says nothing about results still in
        // the queue. This last pass delivers them before shown() reads the rows.
        reg.traverse_queue.process_idle();
        return shown();
    }

    // Reads rows until get_file gives null and cuts each path at name_offset, so
    // /tmp/x/src/readme.txt is shown as src/readme.txt when the offset points at src.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> out;
        for (int row = 0; auto file = results->get_file(row); ++row)
            out.push_back(file->path.substr(file->name_offset));
        // Sorted so that the tests do not depend on the order in which the search meets the files.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Declared before the context that is given its address, so it is destroyed after it.
    counting_view results_view;
    std::shared_ptr<wyn::wyn_context> results;
};

TEST_F(find_files, TheCommandOpensTheWindowWithItself)
{
    wyn_find_files_arg seen;
    reg.dialogs.controller.answer_dialog<wyn_find_files_arg>(
        0, [&](wyn_find_files_arg& arg) { seen = arg; });
    auto command = open();
    EXPECT_EQ(seen.start_dir, dir / "src");
    // The argument names the command twice, and both must be the very object that open() returned.
    EXPECT_EQ(seen.command, command.get());
    EXPECT_EQ(seen.keep_ptr, command);
}

TEST_F(find_files, ANameMaskFindsFilesOnlyAndIsCaseSensitive)
{
    auto command = open();
    // A mask without wildcards matches anywhere in the name, hence readme_old.md. Only the last
    // part of the path counts: src/readme/notes.txt stays out although its folder matches.
    EXPECT_EQ(search(command, "readme"),
              (std::vector<std::string>{"src/deep/er/readme_old.md", "src/readme.txt"}));
    // The star lets every name through, so here the text alone selects the files.
    EXPECT_EQ(search(command, "*", false, "marker"),
              (std::vector<std::string>{"src/deep/er/readme_old.md", "src/readme.txt"}));
}

TEST_F(find_files, ArchivesAreEnteredOnlyWhenAsked)
{
    // The archive needs two halves: a real file that the folder listing can find, and an entry in
    // the zip filesystem under the same path that can be found inside it.
    write_file(dir / "src/readme_pack.tst", "archive bytes");
    zip->add_file(zip->root() + dir / "src/readme_pack.tst/inner/readme_in.txt", "i");
    auto command = open();
    EXPECT_EQ(search(command, "readme"),
              (std::vector<std::string>{"src/deep/er/readme_old.md", "src/readme.txt",
                                        "src/readme_pack.tst"}));
    // Inside the archive the results still name themselves from the start folder's name on.
    EXPECT_EQ(search(command, "readme", true),
              (std::vector<std::string>{"src/deep/er/readme_old.md", "src/readme.txt",
                                        "src/readme_pack.tst",
                                        "src/readme_pack.tst/inner/readme_in.txt"}));
    // The shown names have lost everything before src, so the full path is compared here to prove
    // that the file came from the zip filesystem.
    bool inside = false;
    for (int row = 0; auto file = results->get_file(row); ++row)
        inside |= file->path == zip->root() + dir / "src/readme_pack.tst/inner/readme_in.txt";
    EXPECT_TRUE(inside);
}

TEST_F(find_files, AShortSearchDeliversOneBatch)
{
    auto command = open();
    search(command, "*");
    const int first = results_view.changes;
    EXPECT_EQ(search(command, "readme").size(), 2u);
    // The first search finds five files and the second two, yet both cause the same number of
    // changes, so the count does not grow with the results.
    EXPECT_EQ(results_view.changes - first, first);
    EXPECT_EQ(first, 2);
}

TEST_F(find_files, ACancelledSearchDeliversNothingMore)
{
    mem->add_file(mem->path("d/a/readme.txt"), "x");
    mem->add_file(mem->path("d/b/readme.txt"), "y");
    // Holds the worker inside the listing of d/b, so that the cancel surely arrives in the middle
    // of a search.
    jup_test::listing_gate gate(*mem, mem->path("d/b"));
    auto command = open(mem->path("d"), mem);
    command->start_search(std::make_shared<wyn_search_pattern>("readme"), results);
    ASSERT_TRUE(jup_test::pump_until(reg, [&] { return gate.reached(); }));
    // Cancel comes before the gate opens; the other way round the search could finish first and
    // deliver its results.
    command->cancel();
    gate.open();
    ASSERT_TRUE(command->wait_stopped(std::chrono::seconds(10)));
    // Anything the worker had queued would be delivered now, including a match from d/a, so the
    // empty list below proves that it was dropped.
    reg.traverse_queue.process_idle();
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(reg.dialogs.reported.empty());
}

TEST_F(find_files, FillAndGoToReachTheActivePanel)
{
    jup_test::cursor_view active_view;
    wyn::wyn_context active(wyn::location_right, true, 41);
    active.init(&active_view, nullptr);
    active.set_current_path(dir.path(), 0);
    reg.processor.activate_view(&active);

    auto command = open();
    try {
        // Filling needs a filesystem, and a null one is refused with an exception even when the
        // list of files is empty as well.
        command->return_and_fill(nullptr, {});
        FAIL() << "no failure";
    } catch (const wyn::wyn_exception& e) {
        EXPECT_STREQ(e.what(), "no filesystem is selected");
    }
    search(command, "readme");
    wyn::wyn_file_list found;
    for (int row = 0; auto file = results->get_file(row); ++row) found.push_back(file);
    command->return_and_fill(results->get_filesystem(), found);
    // Filling replaces the listed files but not the folder: the panel still names the temporary
    // folder while showing two files from below src.
    EXPECT_EQ(active.get_current_path(), dir.path());
    EXPECT_EQ(active.get_file_count(false), 2);

    std::shared_ptr<wyn::wyn_file> old_readme;
    for (const auto& file : found)
        if (file->path.ends_with("readme_old.md")) old_readme = file;
    // Activating one file, unlike filling, moves the panel to the folder of that file and puts the
    // cursor on it.
    command->return_and_activate(old_readme);
    EXPECT_EQ(active.get_current_path(), dir / "src/deep/er");
    EXPECT_EQ(active.get_current_file()->path, dir / "src/deep/er/readme_old.md");
}

}  // namespace

// Changing archives in place: deletes, renames, new folders and appends rewrite the archive
// beside itself and replace it only when the new one is whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_fixture.h"
#include "support/recording_handler.h"

namespace {

using jup_test::archive_env;
using jup_test::run_shell;
using jup_test::shell_output;

// Works on real archives in a temporary folder. Results are mostly read back with command line
// tools, so a mistake shared by this code's reader and writer would still show.
class archive_update : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The archive file system reads and writes its archives through the local one; it is added
        // to the environment so that lookups there can find it.
        fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        env.add(fs);
        ASSERT_EQ(run_shell(env.dir.path(),
                            "mkdir -p src/d && printf alpha > src/a.txt && printf beta > "
                            "src/ab.txt && printf gamma > src/d/c.txt && cd src && "
                            "zip -qr ../a.zip a.txt ab.txt d && cd .. && chmod 0600 a.zip && "
                            "printf mine > 'a.zip~1'"),
                  0);
        root = "zip:/" + env.path("a.zip");
    }

    // Sorting makes the result independent of the item order in the archive. Each newline becomes
    // a space, which is why the expected strings end in one.
    std::string names() { return shell_output(env.dir.path(), "unzip -Z1 a.zip | sort | tr '\\n' ' '"); }
    // The -A option shows hidden names too, so a leftover temporary file is noticed even if it
    // starts with a dot.
    std::string listing() { return shell_output(env.dir.path(), "ls -A | sort | tr '\\n' ' '"); }
    unsigned mode()
    {
        // Zeroed first, so that a failed stat gives mode 0, which no test expects.
        struct stat st {};
        ::stat(env.path("a.zip").c_str(), &st);
        return st.st_mode & 07777;
    }

    archive_env env;
    std::shared_ptr<wyn::zip::wyn_7zip_filesystem> fs;
    std::string root;
};

TEST_F(archive_update, delete_rename_and_make_directory_rewrite_a_valid_archive)
{
    const std::string before = listing();
    // Each step works on the archive the step before it wrote, so stale positions from an earlier
    // listing would hit the wrong items.
    fs->delete_file(root + "/a.txt", wyn::throw_error_handler);
    EXPECT_EQ(names(), "ab.txt d/ d/c.txt ");
    // The archive has its own record for d/ besides d/c.txt, and both must change.
    fs->rename_file(root + "/d", root + "/e", wyn::throw_error_handler);
    EXPECT_EQ(names(), "ab.txt e/ e/c.txt ");
    fs->make_directory(root + "/new", wyn::throw_error_handler);
    EXPECT_EQ(names(), "ab.txt e/ e/c.txt new/ ");
    // Listing names reads only the directory of the archive; this test run also unpacks the data
    // and compares checksums.
    EXPECT_EQ(run_shell(env.dir.path(), "unzip -tq a.zip"), 0);
    EXPECT_EQ(shell_output(env.dir.path(), "unzip -p a.zip e/c.txt"), "gamma");
    // The panel lists the new content; the mode, the user's own a.zip~1 and the folder's
    // other files are as they were, and no temporary file is left.
    EXPECT_EQ(env.list(root), (std::vector<std::string>{"..", "ab.txt", "e", "new"}));
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(shell_output(env.dir.path(), "cat 'a.zip~1'"), "mine");
    // The same set of names as before the three rewrites means that no extra file was left in the
    // folder.
    EXPECT_EQ(listing(), before);
}

TEST_F(archive_update, append_replaces_same_names_and_adds_new_ones)
{
    // The new a.txt differs from the archived one only in case, "ALPHA" against "alpha", so the
    // content shows which of them was kept.
    ASSERT_EQ(run_shell(env.dir.path(), "mkdir more && printf ALPHA > more/a.txt && printf new > "
                                        "more/n.txt"),
              0);
    auto archive = fs->process_archive_path(root, true, wyn::throw_error_handler);
    ASSERT_TRUE(archive);
    wyn::wyn_file_list files{
        env.local->create_file_by_path(env.path("more/a.txt"), wyn::throw_error_handler),
        env.local->create_file_by_path(env.path("more/n.txt"), wyn::throw_error_handler)};
    // Targets match the files by position; n.txt is sent into the existing folder d.
    archive->append_files(files, {root + "/a.txt", root + "/d/n.txt"}, nullptr,
                          wyn::throw_error_handler);
    EXPECT_EQ(names(), "a.txt ab.txt d/ d/c.txt d/n.txt ");
    // Both items are printed one after the other without a separator, so one string checks the
    // replaced and the added content.
    EXPECT_EQ(shell_output(env.dir.path(), "unzip -p a.zip a.txt d/n.txt"), "ALPHAnew");
    EXPECT_EQ(run_shell(env.dir.path(), "unzip -tq a.zip"), 0);
}

TEST_F(archive_update, a_failed_or_refused_change_leaves_the_archive)
{
    // The checksum guards the archive's bytes, the listing guards against files left beside it.
    const std::string sum = shell_output(env.dir.path(), "sha256sum a.zip");
    const std::string before = listing();
    jup_test::recording_handler handler;
    // An item path that would leave the archive's folder is refused.
    EXPECT_THROW(fs->rename_file(root + "/a.txt", root + "/../x", handler),
                 wyn::wyn_file_exception);
    // A source that vanished before it was read: the write stops half way.
    ASSERT_EQ(run_shell(env.dir.path(), "printf gone > gone"), 0);
    // The file object is made while the file still exists. The failure therefore comes from
    // reading the source during the rewrite and not from looking it up.
    auto gone = env.local->create_file_by_path(env.path("gone"), wyn::throw_error_handler);
    // Removing the file also brings the folder back to the names recorded in before, which the
    // last check relies on.
    ASSERT_EQ(run_shell(env.dir.path(), "rm gone"), 0);
    auto archive = fs->process_archive_path(root, true, wyn::throw_error_handler);
    ASSERT_TRUE(archive);
    EXPECT_THROW(archive->append_files({gone}, {root + "/gone"}, nullptr, wyn::throw_error_handler),
                 wyn::wyn_exception);
    EXPECT_EQ(shell_output(env.dir.path(), "sha256sum a.zip"), sum);
    EXPECT_EQ(listing(), before);
}

TEST_F(archive_update, a_format_without_writing_is_read_only)
{
    ASSERT_EQ(run_shell(env.dir.path(), "bsdtar --format iso9660 -cf i.iso -C src a.txt"), 0);
    const std::string sum = shell_output(env.dir.path(), "sha256sum i.iso");
    jup_test::recording_handler handler;
    const std::string iso = "iso:/" + env.path("i.iso");
    // The refusal has to reach the caller twice: as an exception and, before that, as a question
    // to the handler with the read-only status.
    EXPECT_THROW(fs->rename_file(iso + "/A.TXT", iso + "/b.txt", handler), wyn::wyn_file_exception);
    // Must stop the test when it fails, as back() on an empty list is undefined.
    ASSERT_FALSE(handler.questions.empty());
    EXPECT_EQ(handler.questions.back().status, wyn::status_error_read_only);
    EXPECT_EQ(shell_output(env.dir.path(), "sha256sum i.iso"), sum);
}

// Answers a password question with "Secret", anything else with abort.
class password_handler : public wyn::wyn_error_handler {
public:
    // The status is recorded before the abort, so a test can tell afterwards which error ended the
    // operation.
    wyn::wyn_error_action process_error(const wyn::wyn_file_exception& e, unsigned) override
    {
        statuses.push_back(e.get_status());
        return wyn::action_abort;
    }
    // The password travels back in properties, and retry asks the caller to try again with it.
    // Password questions are not recorded; other errors take the process_error path and are.
    wyn::wyn_error_action process_error2(const wyn::wyn_file_exception& e, unsigned allowed,
                                         wyn::wyn_properties& properties) override
    {
        if (e.get_status() != wyn::status_need_password) return process_error(e, allowed);
        properties[wyn::property_password] = std::string("Secret");
        return wyn::action_retry;
    }
    std::vector<wyn::wyn_status> statuses;
};

TEST_F(archive_update, encrypted_names_are_never_rewritten_in_the_clear)
{
    // With -mhe=on the list of names is encrypted as well, so even listing the archive needs the
    // password.
    ASSERT_EQ(run_shell(env.path("src"), "7z a -bd -bso0 -mhe=on -pSecret ../h.7z a.txt ab.txt"),
              0);
    const std::string sum = shell_output(env.dir.path(), "sha256sum h.7z");
    std::shared_ptr<wyn::wyn_file> file;
    // Gets the archive as an ordinary file, which is what open_archive takes.
    env.registry->filesystem_man.get_by_path(env.path("h.7z"), file, wyn::throw_error_handler);
    password_handler handler;
    auto archive = fs->open_archive(file, true, nullptr, handler);
    ASSERT_TRUE(archive);
    auto entry = fs->create_file_by_path("7z:/" + env.path("h.7z") + "/a.txt", handler);
    ASSERT_TRUE(entry);
    // The archive is open and its password known, yet the delete is refused, because a rewrite
    // would expose the names.
    EXPECT_THROW(archive->delete_files({entry}, nullptr, handler), wyn::wyn_file_exception);
    // Exactly one entry: the read-only refusal. Any other reported error, before or after it,
    // would make the list differ.
    EXPECT_EQ(handler.statuses, std::vector<wyn::wyn_status>{wyn::status_error_read_only});
    EXPECT_EQ(shell_output(env.dir.path(), "sha256sum h.7z"), sum);
}

TEST_F(archive_update, a_symlinked_archive_keeps_its_link)
{
    ASSERT_EQ(run_shell(env.dir.path(), "ln -s a.zip link.zip"), 0);
    fs->delete_file("zip:/" + env.path("link.zip") + "/a.txt", wyn::throw_error_handler);
    // Putting the new archive in place under the link's own name would turn the link into a
    // regular file, and readlink would print nothing.
    EXPECT_EQ(shell_output(env.dir.path(), "readlink link.zip"), "a.zip\n");
    // This reads a.zip directly, so the change must have gone to the link's target.
    EXPECT_EQ(names(), "ab.txt d/ d/c.txt ");
}

TEST_F(archive_update, seven_zip_and_tar_change_too)
{
    // The make command runs inside src, the names command in the folder that holds the archive.
    struct row {
        const char* make;
        const char* file;
        const char* format;
        const char* names;
    };
    // The two list commands are brought to one form: 7z also reports the archive's own path, which
    // grep drops, and tar ends folder names with a slash, which sed removes. One expected string
    // then serves both formats.
    const row rows[] = {
        {"7z a -bd -bso0 ../b.7z a.txt ab.txt d", "b.7z", "7z:/",
         "7z l -slt b.7z | sed -n 's/^Path = //p' | grep -vx b.7z | sort | tr '\\n' ' '"},
        {"tar cf ../b.tar a.txt ab.txt d", "b.tar", "tar:/",
         "tar tf b.tar | sed 's|/$||' | sort | tr '\\n' ' '"},
    };
    // A link goes in as a file with its target's content.
    ASSERT_EQ(run_shell(env.dir.path(), "mkdir more && printf AB > more/ab.txt && printf new > "
                                        "more/n.txt && ln -s n.txt more/link"),
              0);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        ASSERT_EQ(run_shell(env.path("src"), r.make), 0);
        const std::string at = r.format + env.path(r.file);
        // The four kinds of change run in sequence on one archive. The folder f made here receives
        // two of the appended files, and ab.txt replaces an existing item.
        fs->delete_file(at + "/a.txt", wyn::throw_error_handler);
        fs->rename_file(at + "/d", at + "/e", wyn::throw_error_handler);
        fs->make_directory(at + "/f", wyn::throw_error_handler);
        auto archive = fs->process_archive_path(at, true, wyn::throw_error_handler);
        ASSERT_TRUE(archive);
        wyn::wyn_file_list files;
        for (const char* name : {"more/ab.txt", "more/n.txt", "more/link"})
            files.push_back(env.local->create_file_by_path(env.path(name), wyn::throw_error_handler));
        archive->append_files(files, {at + "/ab.txt", at + "/f/n.txt", at + "/f/link"}, nullptr,
                              wyn::throw_error_handler);
        const std::string listed = shell_output(env.dir.path(), r.names);
        EXPECT_EQ(listed.substr(listed.find("ab.txt")), "ab.txt e e/c.txt f f/link f/n.txt ");
        std::string content;
        // Read in this order the parts are "AB" from the replaced file, "new" from the link's
        // target n.txt, and "gamma" from the file that moved with its folder.
        for (const char* name : {"ab.txt", "f/link", "e/c.txt"})
            content += shell_output(env.dir.path(), std::string("7z e -so ") + r.file + " " + name);
        EXPECT_EQ(content, "ABnewgamma");
        EXPECT_EQ(run_shell(env.dir.path(), std::string("7z t -bd -bso0 ") + r.file), 0);
    }
    // The first character of a tar listing line is the item type: "-" for a regular file, where a
    // stored link would show "l".
    EXPECT_EQ(shell_output(env.dir.path(), "tar tvf b.tar f/link | cut -c1"), "-\n");
}

}  // namespace

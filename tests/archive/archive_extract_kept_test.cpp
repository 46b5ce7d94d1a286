// What an extraction keeps of an archive: folder modes, tar's hard links, and symbolic links
// to folders only where they stay inside the extracted tree.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "support/archive_extract_all.h"
#include "support/archive_fixture.h"

namespace {

using jup_test::run_shell;

// Works on the archive model directly, without a copy command, so that a test can choose which
// items are extracted and where to.
class archive_extract_kept : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        env.add(fs);
    }

    // The archive is first looked up as an ordinary file through the registry, then opened by fs.
    // Both steps use the throwing handler, so an error ends the test as an exception.
    std::shared_ptr<wyn::zip::wyn_7zip_archive> open(const std::string& relative)
    {
        std::shared_ptr<wyn::wyn_file> file;
        env.registry->filesystem_man.get_by_path(env.path(relative), file,
                                                 wyn::throw_error_handler);
        return fs->open_archive(file, true, nullptr, wyn::throw_error_handler);
    }

    // Extracts the archive's items whose names `wanted` accepts, each to `out` + its name.
    std::list<std::string> extract(const std::string& relative, const std::string& out,
                                   const std::function<bool(const std::string&)>& wanted)
    {
        auto archive = open(relative);
        // An EXPECT and a return of its own, because gtest's ASSERT macros work just in functions
        // that return void.
        EXPECT_NE(archive, nullptr);
        if (!archive) return {};
        std::filesystem::create_directories(env.path(out));
        // The content is read before get_files is called, since that call takes no handler through
        // which a reading error could be reported.
        archive->read_archive_content(wyn::throw_error_handler);
        wyn::wyn_file_list files, items;
        archive->get_files(files);
        std::list<std::string> targets;
        for (const auto& file : files) {
            // The cast is not checked at run time. It relies on get_files of this archive giving
            // wyn_7zip_file objects.
            const auto* entry = static_cast<const wyn::zip::wyn_7zip_file*>(file.get());
            // Entries without an item index, such as folders that are merely implied by names,
            // have nothing in the archive to extract.
            if (entry->item_index == wyn::zip::c_no_item_index || !wanted(entry->item_name()))
                continue;
            // Both lists grow together: the target at a place belongs to the item at the same
            // place.
            items.push_back(file);
            targets.push_back(env.path(out) + "/" + entry->item_name());
        }
        return archive->extract_files(items, targets, env.local, nullptr, wyn::throw_error_handler);
    }

    // lstat looks at the entry itself, so a link would not be followed. The mask 07777 drops the
    // file type but keeps the set-id and sticky bits, which lets a test notice them.
    unsigned mode_of(const std::string& relative)
    {
        struct stat status {};
        EXPECT_EQ(::lstat(env.path(relative).c_str(), &status), 0) << relative;
        return status.st_mode & 07777;
    }

    jup_test::archive_env env;
    std::shared_ptr<wyn::zip::wyn_7zip_filesystem> fs;
};

TEST_F(archive_extract_kept, folders_get_their_archived_modes_within_the_umask)
{
    // The expected modes depend on the umask, so it is fixed here and put back at the end. It
    // belongs to the whole process, and the shell started below inherits it.
    const mode_t mask = ::umask(022);
    ASSERT_EQ(run_shell(env.dir.path(),
                        "mkdir -p src/private/inner src/group src/open src/marked && "
                        "printf x > src/private/inner/f && chmod 0700 src/private && "
                        "chmod 0750 src/group && chmod 0777 src/open && chmod 3775 src/marked && "
                        "cd src && zip -qr ../m.zip private group open marked && "
                        "tar cf ../m.tar private group open marked"),
              0);
    // With 022 taken away, 0700 and 0750 stay as they are and 0777 becomes 0755. The mode 3775
    // first loses its set-group-id and sticky bits, which gives 0775, and then becomes 0755.
    for (const std::string archive : {"m.zip", "m.tar"}) {
        SCOPED_TRACE(archive);
        const std::string out = "out_" + archive;
        extract(archive, out, [](const std::string&) { return true; });
        EXPECT_EQ(mode_of(out + "/private"), 0700u);
        EXPECT_EQ(mode_of(out + "/group"), 0750u);
        EXPECT_EQ(mode_of(out + "/open"), 0755u);
        // Never set-user-id, set-group-id or sticky.
        EXPECT_EQ(mode_of(out + "/marked"), 0775u & ~022u);
        EXPECT_EQ(jup_test::read_file(env.path(out + "/private/inner/f")), "x");
    }
    ::umask(mask);
}

TEST_F(archive_extract_kept, tar_hard_links_hold_their_targets_bytes)
{
    // Tar stores the bytes under the first name it meets. The order on the command line therefore
    // makes docs_d/READMf the full entry and README a link that carries no bytes.
    ASSERT_EQ(run_shell(env.dir.path(),
                        "mkdir -p src/docs_d && cd src && printf 'the readme, 21 bytes' > "
                        "docs_d/READMf && ln docs_d/READMf README && "
                        "tar cf ../h.tar docs_d/READMf README"),
              0);
    const std::string expected = "the readme, 21 bytes";
    // The whole archive: the link is a link to the extracted target.
    extract("h.tar", "all", [](const std::string&) { return true; });
    EXPECT_EQ(jup_test::read_file(env.path("all/README")), expected);
    EXPECT_EQ(jup_test::read_file(env.path("all/docs_d/READMf")), expected);
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(env.path("all/README").c_str(), &a), 0);
    ASSERT_EQ(::stat(env.path("all/docs_d/READMf").c_str(), &b), 0);
    // Equal inode numbers within one file system mean one file with two names, so the bytes were
    // not simply written twice.
    EXPECT_EQ(a.st_ino, b.st_ino);

    // The link alone: a file holding the target's bytes, the target not written.
    const auto done =
        extract("h.tar", "alone", [](const std::string& name) { return name == "README"; });
    EXPECT_EQ(jup_test::read_file(env.path("alone/README")), expected);
    EXPECT_FALSE(std::filesystem::exists(env.path("alone/docs_d")));
    // The result names what was asked for; the target's bytes were needed, but its path must not
    // appear.
    EXPECT_EQ(done, std::list<std::string>{env.path("alone/README")});
}

// The archive holds a link tmp to /tmp and, after it, a file below tmp. Were the link made and
// then followed, the file would land in the real /tmp.
TEST_F(archive_extract_kept, folder_links_stay_inside_the_tree)
{
    // The process id keeps test programs that run at the same time apart. A leftover of that name
    // is removed first, or the later check for its absence would say nothing.
    const std::string planted = "/tmp/jup_kept_test_" + std::to_string(::getpid());
    std::filesystem::remove(planted);
    // Cuts off the five characters of "/tmp/" and leaves the bare file name.
    const std::string leaf = planted.substr(5);
    // tmp -> /tmp, then tmp/LEAF below it; cur -> . alone; up -> .. alone.
    ASSERT_EQ(run_shell(env.dir.path(),
                        "mkdir -p src && cd src && ln -s /tmp tmp && ln -s . cur && ln -s .. up && "
                        "tar cf ../l.tar tmp cur up && rm tmp && mkdir tmp && printf moo > tmp/" +
                            leaf + " && tar rf ../l.tar tmp/" + leaf),
              0);
    extract("l.tar", "out", [](const std::string&) { return true; });
    EXPECT_FALSE(std::filesystem::exists(planted));
    // In the end tmp is a real folder, and the file lies in it.
    EXPECT_FALSE(std::filesystem::is_symlink(env.path("out/tmp")));
    EXPECT_EQ(jup_test::read_file(env.path("out/tmp/" + leaf)), "moo");
    ASSERT_TRUE(std::filesystem::is_symlink(env.path("out/cur")));
    // A link to "." at the top points to the extracted folder itself, so it is kept with its text
    // unchanged.
    EXPECT_EQ(std::filesystem::read_symlink(env.path("out/cur")), ".");
    // At the top, ".." would already lead out of the tree. is_symlink looks at the entry itself
    // and is also false when there is none.
    EXPECT_FALSE(std::filesystem::is_symlink(env.path("out/up")));
}

}  // namespace

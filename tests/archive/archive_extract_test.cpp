// Extraction through the archive model: the same tree as `7z x`, passwords, cancel, skip, and
// hostile archives that try to write outside the chosen folder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "packers/jup7z/wyn_7zip_filesystem.h"
#include "core/posix/wyn_posix_stream.h"
#include "support/archive_extract_all.h"
#include "support/archive_fixture.h"
#include "support/tree_snapshot.h"
#include "wyn_progress.h"

namespace {

using jup_test::archive_env;
using jup_test::run_shell;
using jup_test::snapshot_tree;
using wyn::zip::wyn_7zip_archive;

// Holds one question as the handler received it. The values are copied because the exception is
// just lent for the call, while the tests look at them afterwards.
struct asked {
    wyn::wyn_status status;
    std::string path;
    unsigned allowed;
    wyn::wyn_error_place place;
    std::string text;
};

// Answers from a script (skip when it runs out); a retry answer to a password question
// carries `password`.
class scripted_handler : public wyn::wyn_error_handler {
public:
    // Goes through the fuller method so that both kinds of question are recorded and answered
    // alike. A password set on this way is lost with the local properties.
    wyn::wyn_error_action process_error(const wyn::wyn_file_exception& e, unsigned allowed) override
    {
        wyn::wyn_properties ignored;
        return process_error2(e, allowed, ignored);
    }
    wyn::wyn_error_action process_error2(const wyn::wyn_file_exception& e, unsigned allowed,
                                         wyn::wyn_properties& properties) override
    {
        // Recorded before an answer is chosen, so questions that end in an abort are counted too.
        questions.push_back({e.get_status(), e.get_path(), allowed, e.get_place(), e.what()});
        wyn::wyn_error_action answer = wyn::action_skip;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (e.get_status() == wyn::status_need_password && answer == wyn::action_retry) {
            properties[wyn::property_password] = password;
            // A scripted password takes the place of the fixed one while the queue lasts. With
            // passwords {"wrong", "Secret"}, the first retry sends "wrong", the second "Secret",
            // and later ones `password` again.
            if (!passwords.empty()) {
                properties[wyn::property_password] = passwords.front();
                passwords.pop_front();
            }
        }
        // `allowed` is a set of bits. An answer that the question does not offer becomes an abort,
        // so a script with ignore ends in an abort where nothing else is permitted.
        if (!(allowed & answer)) answer = wyn::action_abort;
        return answer;
    }

    // Used up from the front, one for each question of whatever kind, so a script must follow the
    // order in which the questions come.
    std::deque<wyn::wyn_error_action> answers;
    std::string password;
    // One for each password question, in turn; then `password`.
    std::deque<std::string> passwords;
    std::vector<asked> questions;
};

// Opens archives through a registered file system and extracts them below env's out folder. The
// tests pass in the handler, either one that throws at the first error or one that answers from a
// script.
class archive_extract : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        env.add(fs);
    }

    std::shared_ptr<wyn_7zip_archive> open(const std::string& relative,
                                           wyn::wyn_error_handler& handler)
    {
        // The lookup of the archive file uses the throwing handler; the caller's handler gets just
        // the questions that come from opening the archive, which keeps the tests' counts exact.
        std::shared_ptr<wyn::wyn_file> file;
        env.registry->filesystem_man.get_by_path(env.path(relative), file,
                                                 wyn::throw_error_handler);
        return fs->open_archive(file, true, nullptr, handler);
    }

    // Extracts every item of the archive to out/ + its name; the targets that arrived.
    std::list<std::string> extract_all(const std::shared_ptr<wyn_7zip_archive>& archive,
                                       wyn::wyn_error_handler& handler,
                                       std::shared_ptr<wyn::wyn_progress> progress = nullptr)
    {
        return jup_test::extract_all(*archive, env.path("out"), env.local, progress, handler);
    }

    archive_env env;
    std::shared_ptr<wyn::zip::wyn_7zip_filesystem> fs;
};

TEST_F(archive_extract, gives_the_tree_that_7z_extracts)
{
    // The tree brings together what an extraction might lose: an empty folder, a large random
    // file, the modes 0750 and 0640, two relative links, a fixed time, and a name of four UTF-8
    // bytes. The octal \360\237\230\200 in it is F0 9F 98 80.
    ASSERT_EQ(run_shell(env.dir.path(),
                        "mkdir -p src/docs/sub src/empty && printf alpha > src/docs/a.txt && "
                        "printf beta > src/docs/sub/b.txt && head -c 300000 /dev/urandom > "
                        "src/docs/r.bin && chmod 0750 src/docs/r.bin && chmod 0640 "
                        "src/docs/a.txt && ln -s a.txt src/docs/link && ln -s sub/b.txt "
                        "src/docs/link2 && touch -d '2020-02-03 04:05:06' src/docs/a.txt && "
                        "printf 'smile' > \"src/$(printf '\\360\\237\\230\\200').txt\""),
              0);
    // The option -snl makes 7z store links as links instead of the files they point to. In the tar
    // command, the two dashes end the options, so no file name can be taken for one.
    for (const char* command : {"7z a -bd -snl ../t.7z .", "7z a -bd -snl -tzip ../t.zip .",
                                "tar cf ../t.tar -- *"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(run_shell(env.path("src"), command), 0);
        // The archive's name follows from the command: one with "tzip" gives t.zip, one that
        // begins with "tar" gives t.tar, and the remaining one t.7z.
        const std::string name = std::string(command).find("tzip") != std::string::npos ? "t.zip"
                                 : std::string(command).find("tar") == 0          ? "t.tar"
                                                                                  : "t.7z";
        // Both folders are cleared for each format. Files from the round before would already
        // exist at the targets, and a file that failed to arrive could be mistaken for one that
        // did.
        std::filesystem::remove_all(env.path("out"));
        std::filesystem::remove_all(env.path("ref"));
        ASSERT_EQ(run_shell(env.dir.path(), "7z x -bd -snld -oref " + name), 0);
        auto archive = open(name, wyn::throw_error_handler);
        ASSERT_NE(archive, nullptr);
        extract_all(archive, wyn::throw_error_handler);
        auto ours = snapshot_tree(env.path("out"));
        auto theirs = snapshot_tree(env.path("ref"));
        // The empty path stands for the folders out and ref themselves; the comparison is about
        // what lies in them.
        ours.erase("");
        theirs.erase("");
        EXPECT_EQ(ours, theirs);
        // touch reads the given time in the machine's time zone. Comparing with the file that 7z
        // extracted avoids working out the seconds for that zone.
        struct stat a {}, b {};
        ASSERT_EQ(::stat(env.path("out/docs/a.txt").c_str(), &a), 0);
        ASSERT_EQ(::stat(env.path("ref/docs/a.txt").c_str(), &b), 0);
        EXPECT_EQ(a.st_mtime, b.st_mtime);
    }
}

TEST_F(archive_extract, lists_a_name_beyond_the_basic_plane_as_stored)
{
    // U+1F600 lies above U+FFFF, so it takes four bytes in UTF-8 and would take two units in
    // UTF-16. The listed path must hold the same four bytes again.
    const std::string smile = "\xF0\x9F\x98\x80";
    ASSERT_EQ(run_shell(env.dir.path(), "mkdir src && printf x > src/" + smile + ".txt"), 0);
    ASSERT_EQ(run_shell(env.path("src"), "7z a -bd ../u.7z ."), 0);
    auto archive = open("u.7z", wyn::throw_error_handler);
    ASSERT_NE(archive, nullptr);
    wyn::wyn_file_list files;
    archive->read_directory(archive->get_root_path(), files, wyn::throw_error_handler);
    // Two entries: ".." and the file. The file comes last, which is why back() is looked at next.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.back()->path, archive->get_root_path() + "/" + smile + ".txt");
}

// First the right password is given at once, then a wrong one comes before it. The scripted
// handler plays the user and keeps the questions, so their number, kind and offered answers can be
// checked.
TEST_F(archive_extract, asks_for_passwords)
{
    ASSERT_EQ(run_shell(env.dir.path(), "mkdir src && printf secret-data > src/s.txt"), 0);
    struct row {
        const char* password;
        const char* command;
        const char* archive;
    };
    // The three differ in what is encrypted and how: a zip entry, a 7z whose password is not
    // ASCII, and a 7z whose headers are encrypted too (-mhe=on), so that even its names need the
    // password. LC_ALL=C.UTF-8 makes 7z read the bytes of "pässwort" as UTF-8.
    const row rows[] = {
        {"Secret", "zip -q -P Secret ../p.zip s.txt", "p.zip"},
        {"pässwort", "LC_ALL=C.UTF-8 7z a -bd -ppässwort ../p.7z s.txt", "p.7z"},
        {"Secret", "7z a -bd -mhe=on -pSecret ../h.7z s.txt", "h.7z"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.archive);
        ASSERT_EQ(run_shell(env.path("src"), r.command), 0);
        std::filesystem::remove_all(env.path("out"));
        scripted_handler handler;
        handler.password = r.password;
        // Just one retry is scripted. A second question would be answered with skip and would also
        // show in the count below.
        handler.answers = {wyn::action_retry};
        auto archive = open(r.archive, handler);
        ASSERT_NE(archive, nullptr);
        // The same handler serves the opening and the extraction, so a password given for the
        // headers must be used again for the contents without another question.
        extract_all(archive, handler);
        EXPECT_EQ(jup_test::read_file(env.path("out/s.txt")), "secret-data");
        // Asked once, encrypted headers included.
        ASSERT_EQ(handler.questions.size(), 1u);
        EXPECT_EQ(handler.questions[0].status, wyn::status_need_password);
    }
    // A wrong password is said as such, naming the archive, and asked again on retry; skip
    // leaves the file out, abort stops without a second word about the stop.
    const unsigned wrong_answers = wyn::action_abort | wyn::action_retry | wyn::action_skip;
    struct wrong_row {
        const char* archive;
        wyn::wyn_error_action answer;
    };
    const wrong_row wrong_rows[] = {
        {"p.zip", wyn::action_retry}, {"p.7z", wyn::action_retry}, {"h.7z", wyn::action_retry},
        {"p.zip", wyn::action_skip},  {"p.7z", wyn::action_abort}, {"h.7z", wyn::action_abort},
    };
    for (const auto& r : wrong_rows) {
        SCOPED_TRACE(std::string(r.archive) + " answered " + std::to_string(r.answer));
        std::filesystem::remove_all(env.path("out"));
        // The file system of the fixture has already opened these archives with the right password
        // and could hand them out again. A new one has to ask.
        auto fresh = std::make_shared<wyn::zip::wyn_7zip_filesystem>(env.local);
        std::shared_ptr<wyn::wyn_file> file;
        env.registry->filesystem_man.get_by_path(env.path(r.archive), file,
                                                 wyn::throw_error_handler);
        scripted_handler handler;
        handler.passwords = {"wrong", std::string(r.archive) == "p.7z" ? "pässwort" : "Secret"};
        // In the order of the questions: retry sends "wrong", r.answer replies to the message that
        // it was wrong, and the last retry sends the right password. The third is used just when
        // the second was a retry.
        handler.answers = {wyn::action_retry, r.answer, wyn::action_retry};
        // An abort has to leave by an exception with status_break_by_user, while retry and skip
        // have to return normally. The two checks of r.answer make either way out a failure for
        // the wrong rows.
        try {
            auto archive = fresh->open_archive(file, true, nullptr, handler);
            ASSERT_NE(archive, nullptr);
            extract_all(archive, handler);
            EXPECT_NE(r.answer, wyn::action_abort) << "an abort went on";
        } catch (const wyn::wyn_exception& e) {
            EXPECT_EQ(r.answer, wyn::action_abort) << e.what();
            EXPECT_EQ(e.get_status(), wyn::status_break_by_user);
        }
        // Stops here if there are fewer than two questions, as the lines below index the vector;
        // the exact number depends on the answer and is checked further down.
        ASSERT_GE(handler.questions.size(), 2u);
        EXPECT_EQ(handler.questions[0].status, wyn::status_need_password);
        EXPECT_EQ(handler.questions[1].place, wyn::place_password);
        EXPECT_EQ(handler.questions[1].path, env.path(r.archive));
        EXPECT_EQ(handler.questions[1].allowed, wrong_answers);
        if (r.answer == wyn::action_retry) {
            ASSERT_EQ(handler.questions.size(), 3u);
            EXPECT_EQ(handler.questions[2].status, wyn::status_need_password);
            EXPECT_EQ(jup_test::read_file(env.path("out/s.txt")), "secret-data");
        } else {
            // Skip and abort both end the asking at two questions, and neither leaves a file
            // behind.
            EXPECT_EQ(handler.questions.size(), 2u);
            EXPECT_FALSE(std::filesystem::exists(env.path("out/s.txt")));
        }
    }
}

TEST_F(archive_extract, a_damaged_archive_is_said_to_be_so_in_the_modules_words)
{
    // At 9,000 bytes, a.txt is whole in both cut archives and z.bin, with its 20,000 random bytes,
    // is not. A zip has a header before each entry, so a.txt can still be found, but a 7z keeps
    // its list of names at the end, which is cut off. random.zip is a zip in name alone.
    ASSERT_EQ(run_shell(env.dir.path(),
                        "mkdir src && printf one > src/a.txt && head -c 20000 /dev/urandom > "
                        "src/z.bin && cd src && 7z a -bd ../w.zip a.txt z.bin >/dev/null && "
                        "7z a -bd ../w.7z a.txt z.bin >/dev/null && cd .. && "
                        "head -c 9000 w.zip > cut.zip && head -c 9000 w.7z > cut.7z && "
                        "head -c 5000 /dev/urandom > random.zip"),
              0);
    struct row {
        const char* archive;
        const char* words;
        // Whether what can be read shows (after the warning, answered ignore).
        bool readable;
    };
    const row rows[] = {
        {"cut.zip", "Unexpected end of archive", true},
        {"cut.7z", "Unexpected end of archive", false},
        {"random.zip", "Cannot open the file as zip archive", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.archive);
        scripted_handler handler;
        // Ignore is accepted for cut.zip and the opening goes on. The other two offer nothing but
        // abort, so the handler turns the same answer into an abort and the opening throws.
        handler.answers = {wyn::action_ignore};
        std::shared_ptr<wyn_7zip_archive> archive;
        try {
            archive = open(r.archive, handler);
            // Reached just when the opening did not throw, which is right for the readable row
            // alone; the catch block checks the opposite.
            EXPECT_TRUE(r.readable);
        } catch (const wyn::wyn_exception& e) {
            EXPECT_FALSE(r.readable) << e.what();
            EXPECT_EQ(e.get_status(), wyn::status_break_by_user);
        }
        ASSERT_EQ(handler.questions.size(), 1u);
        EXPECT_NE(handler.questions[0].text.find(r.words), std::string::npos)
            << handler.questions[0].text;
        EXPECT_NE(handler.questions[0].text.find("damaged"), std::string::npos);
        // Going on is offered just where there is something to show; otherwise abort is the single
        // choice.
        EXPECT_EQ(handler.questions[0].allowed,
                  r.readable ? unsigned(wyn::action_abort | wyn::action_ignore)
                             : unsigned(wyn::action_abort));
        if (r.readable) {
            ASSERT_NE(archive, nullptr);
            wyn::wyn_file_list files;
            archive->read_directory(archive->get_root_path(), files, handler);
            // The entry ".." and at least one file that survived the cut.
            EXPECT_GE(files.size(), 2u);
            // Said once: the next opening finds it open.
            EXPECT_EQ(open(r.archive, handler), archive);
            // Still the one question from the first opening: neither the listing nor the second
            // opening has added another.
            EXPECT_EQ(handler.questions.size(), 1u);
        }
        // The test for an archive asks nobody, yet still knows the file for one.
        std::string root;
        // This holds for random.zip as well, although its bytes are not a zip. The part of the
        // root before the colon tells the kind, so "7z:/..." gives "7z".
        EXPECT_TRUE(fs->is_root_path(env.path(r.archive), false, root));
        EXPECT_EQ(root.substr(0, root.find(':')), std::string(r.archive).ends_with("7z") ? "7z"
                                                                                       : "zip");
    }
}

// The path out/in/../a.txt would end at out/a.txt, which lies inside the chosen folder. It is
// refused all the same, for the ".." in it and not for where it leads.
TEST_F(archive_extract, a_target_with_dot_parts_is_refused)
{
    ASSERT_EQ(run_shell(env.dir.path(), "mkdir -p src out/in && printf one > src/a.txt && "
                                        "printf two > src/b.txt && cd src && zip -q ../d.zip "
                                        "a.txt b.txt"),
              0);
    scripted_handler handler;
    auto archive = open("d.zip", handler);
    ASSERT_NE(archive, nullptr);
    archive->read_archive_content(handler);
    wyn::wyn_file_list files;
    archive->get_files(files);
    // The targets below are matched to the items by their place, so there must be exactly two, in
    // the order in which they were packed.
    ASSERT_EQ(files.size(), 2u);
    const auto done = archive->extract_files(
        files, {env.path("out/in/../a.txt"), env.path("out/b.txt")}, env.local, nullptr, handler);
    // The script is empty, so the handler answers skip: a.txt is left out, b.txt is still written,
    // and the result names just the target that arrived.
    EXPECT_EQ(done, std::list<std::string>{env.path("out/b.txt")});
    EXPECT_FALSE(std::filesystem::exists(env.path("out/a.txt")));
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].status, wyn::status_error_invalid_path);
}

TEST_F(archive_extract, a_cancel_stops_with_status_1_and_leaves_no_file)
{
    // 24 << 20 is 25,165,824 bytes. Being random, they hardly shrink, so the archive holds a long
    // stretch of data to unpack.
    jup_test::write_file(env.path("big.bin"), jup_test::random_bytes(24 << 20, 3));
    ASSERT_EQ(run_shell(env.dir.path(), "7z a -bd -mx1 big.7z big.bin"), 0);
    auto archive = open("big.7z", wyn::throw_error_handler);
    ASSERT_NE(archive, nullptr);
    auto progress = std::make_shared<wyn::wyn_progress>(wyn::progress_command);
    // Set before the extraction starts, so the outcome does not depend on how fast the machine
    // unpacks.
    progress->set_cancelled();
    try {
        extract_all(archive, wyn::throw_error_handler, progress);
        // Reached if the extraction returned normally. The cancel has to come out as an exception,
        // even with a handler that is never asked to choose.
        FAIL() << "the cancel did not stop the extraction";
    } catch (const wyn::wyn_exception& e) {
        EXPECT_EQ(e.get_status(), wyn::status_break_by_user);
    }
    // Neither the whole file nor a part of it may remain.
    EXPECT_FALSE(std::filesystem::exists(env.path("out/big.bin")));
    // The archive still serves the next extraction.
    extract_all(archive, wyn::throw_error_handler);
    // The full size shows that the stopped run left the archive object usable: it is the same one,
    // not opened again.
    EXPECT_EQ(std::filesystem::file_size(env.path("out/big.bin")), 24u << 20);
}

TEST_F(archive_extract, a_skipped_file_keeps_the_others)
{
    ASSERT_EQ(run_shell(env.dir.path(), "mkdir src && printf one > src/a.txt && printf two > "
                                        "src/b.txt && printf three > src/c.txt"),
              0);
    // The two formats store small files differently: a zip packs each by itself, while 7z by
    // default joins them in one block. After skipping b.txt there, its bytes still have to be
    // unpacked to get to c.txt.
    for (const char* name : {"s.zip", "s.7z"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run_shell(env.path("src"), std::string("7z a -bd ../") + name + " ."), 0);
        std::filesystem::remove_all(env.path("out"));
        // An older b.txt stands in the way, so exactly one of the three targets raises a question.
        ASSERT_EQ(run_shell(env.dir.path(), "mkdir out && printf old > out/b.txt"), 0);
        scripted_handler handler;
        handler.answers = {wyn::action_skip};
        auto archive = open(name, handler);
        ASSERT_NE(archive, nullptr);
        const auto done = extract_all(archive, handler);
        EXPECT_EQ(jup_test::read_file(env.path("out/a.txt")), "one");
        // Skip keeps what was there; the old text must be neither replaced nor cut short.
        EXPECT_EQ(jup_test::read_file(env.path("out/b.txt")), "old");
        EXPECT_EQ(jup_test::read_file(env.path("out/c.txt")), "three");
        // Just a.txt and c.txt are reported as extracted, so a caller can tell that b.txt was left
        // out.
        EXPECT_EQ(done.size(), 2u);
        ASSERT_EQ(handler.questions.size(), 1u);
        EXPECT_EQ(handler.questions[0].status, wyn::status_error_path_is_exist);
    }
}

// The archive mixes names and links that lead out of the folder with others that stay inside. The
// first must have no effect outside, and the second must still be extracted as they are.
TEST_F(archive_extract, a_hostile_archive_writes_nothing_outside_the_folder)
{
    const std::string outside = env.path("abs_target");
    // With -P, bsdtar keeps such names as they are, and the -s rules rename the files on the way
    // in: evil1 to ../evil1, evil2 to an absolute path, evil3 to d/../../evil3. The suid file has
    // mode 4777. The links l_etc and l_out point outside, l_in and d/l_up inside.
    ASSERT_EQ(run_shell(env.dir.path(),
                        "mkdir -p stage/d && cd stage && printf 1 > evil1 && printf 2 > evil2 && "
                        "printf 3 > evil3 && printf s > suid && chmod 4777 suid && printf a > "
                        "a.txt && ln -s /etc l_etc && ln -s a.txt l_in && ln -s ../a.txt d/l_up && "
                        "ln -s ../../x l_out && bsdtar -cPf ../h.tar -s ',^evil1$,../evil1,' -s "
                        "',^evil2$," + outside + ",' -s ',^evil3$,d/../../evil3,' evil1 evil2 "
                        "evil3 suid a.txt l_etc l_in d l_out"),
              0);
    // Taken after the archive is made and before out exists, so the extraction and out itself are
    // the only later changes.
    const auto before = snapshot_tree(env.dir.path());
    auto archive = open("h.tar", wyn::throw_error_handler);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(run_shell(env.dir.path(), "mkdir out"), 0);
    extract_all(archive, wyn::throw_error_handler);

    auto after = snapshot_tree(env.dir.path());
    // Drops out and what lies in it, so that the rest can be compared with the earlier state.
    // erase returns the next element, which keeps the iterator valid. The name abs_target does not
    // begin with "out", so a file there would still be noticed.
    for (auto it = after.begin(); it != after.end();)
        it = it->first.starts_with("out") ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(std::filesystem::exists(outside));
    // The leading ".." is dropped and the file lands at the top of out.
    EXPECT_EQ(jup_test::read_file(env.path("out/evil1")), "1");
    // Parts with ".." are left out without stepping back: d/../../evil3 becomes d/evil3, not
    // evil3.
    EXPECT_EQ(jup_test::read_file(env.path("out/d/evil3")), "3");
    struct stat status {};
    ASSERT_EQ(::stat(env.path("out/suid").c_str(), &status), 0);
    // No set-id bit, and no permission the umask takes away from a new file.
    EXPECT_EQ(status.st_mode & 07777, 0777u & ~wyn::posix::current_umask());
    // Two checks, because exists follows a link and is_symlink does not. Together they show that
    // neither the link nor a file or folder in its place was made.
    EXPECT_FALSE(std::filesystem::is_symlink(env.path("out/l_etc")));
    EXPECT_FALSE(std::filesystem::exists(env.path("out/l_etc")));
    // The target ../../x need not exist, and then exists would be false for the link as well, so
    // the entry itself is looked at.
    EXPECT_FALSE(std::filesystem::is_symlink(env.path("out/l_out")));
    ASSERT_TRUE(std::filesystem::is_symlink(env.path("out/l_in")));
    EXPECT_EQ(std::filesystem::read_symlink(env.path("out/l_in")), "a.txt");
    // From within d, the text ../a.txt goes up one level and reaches out/a.txt, which is still
    // inside, so this link is kept. The same text at the top would lead out.
    ASSERT_TRUE(std::filesystem::is_symlink(env.path("out/d/l_up")));
}

}  // namespace

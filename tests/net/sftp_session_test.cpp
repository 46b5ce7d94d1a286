// The SFTP session against Debian's sshd: the first listing, the volume figures, changes and
// the refusals they meet (each shown, none taken for success), and remote files as streams:
// reads, positions, uploads that never lose the file they replace.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>

#include "packers/jup_net/wyn_sftp_session.h"
#include "sftp_test_support.h"
#include "support/recording_handler.h"

namespace net = wyn::net;
using namespace jup_test;

namespace {

class SftpSession : public ::testing::Test {
protected:
    SftpSession()
    {
        changes_ = fixture_.registry.registry.subscribe_files_changed([this](auto info) {
            std::lock_guard lock(notices_mutex_);
            for (const auto& path : info->paths)
                notices_.push_back(std::to_string(info->kind) + " " + path);
        });
        session = connect_sftp_session(fixture_, server_.port, "root", "", handler);
    }
    ~SftpSession() override
    {
        session->disconnect();
        fixture_.registry.registry.unsubscribe_files_changed(changes_);
    }

    bool settle(const std::function<bool()>& done)
    {
        return pump_until(fixture_.registry, [&] {
            session->on_idle();
            return done();
        });
    }
    bool noticed(const std::string& notice)
    {
        return settle([&] {
            std::lock_guard lock(notices_mutex_);
            return std::find(notices_.begin(), notices_.end(), notice) != notices_.end();
        });
    }
    std::string url(const std::string& path) const
    {
        return "sftp://root@127.0.0.1:" + std::to_string(server_.port) + path;
    }
    std::string local(const std::string& name) const { return server_.root + "/" + name; }
    std::string remote(const std::string& name) const { return url(local(name)); }
    std::vector<std::string> shown()
    {
        settle([] { return true; });
        return fixture_.registry.dialogs.reported;
    }
    // Names of the served folder that look like staged uploads.
    bool has_temporary_files() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(server_.root))
            if (entry.path().filename().string().rfind(".jup-", 0) == 0)
                return true;
        return false;
    }

    sshd_server server_;
    net_fixture fixture_{5000};
    recording_handler handler;
    std::shared_ptr<net::ssh::wyn_sftp_session> session;
    boost::signals2::connection changes_;
    std::mutex notices_mutex_;
    std::vector<std::string> notices_;
};

}  // namespace

TEST_F(SftpSession, LoginListsTheRootAndTheVolumeFiguresFollowTheListing)
{
    ASSERT_EQ(session->get_session_state(), net::session_connected) << server_.log();
    ASSERT_TRUE(noticed("3 " + url("/")));
    EXPECT_EQ(session->get_current_dir({}, handler), "/");

    write_file(local("a.txt"), "abc");
    run_checked("mkdir " + local("sub") + " && ln -s sub " + local("link") + " && touch " +
                local(".hidden") + " && chmod 755 " + local("a.txt"));
    wyn::wyn_file_list list;
    session->read_directory(url(server_.root), list, wyn::call_sync, handler, nullptr);
    std::map<std::string, std::uint32_t> flags;
    for (const auto& file : list)
        flags[file->path] = file->flags;
    EXPECT_EQ(flags[remote("a.txt")], wyn::file_flag_executable);
    EXPECT_EQ(flags[remote("sub")], wyn::file_flag_directory);
    // A link is a plain entry: no walk descends through it.
    EXPECT_EQ(flags[remote("link")] & wyn::file_flag_directory, 0u);
    EXPECT_EQ(flags[remote(".hidden")], wyn::file_flag_hidden);

    struct statvfs expected {};
    ASSERT_EQ(::statvfs(server_.root.c_str(), &expected), 0);
    wyn::wyn_volume_stat stat;
    ASSERT_TRUE(session->get_volume_stat(stat));
    EXPECT_EQ(stat.filesystem_name, "SSH/SFTP");
    EXPECT_EQ(stat.total_bytes, std::uint64_t(expected.f_frsize) * expected.f_blocks);
    // Available blocks, not free ones (root's reserve is not the user's); others write to
    // the same disk meanwhile, so within 256 MiB.
    const auto available = std::uint64_t(expected.f_frsize) * expected.f_bavail;
    EXPECT_LT(std::max(stat.free_bytes, available) - std::min(stat.free_bytes, available),
              256ull << 20);
}

TEST_F(SftpSession, EveryRefusalIsShownAndChangesReachTheServer)
{
    ASSERT_EQ(session->get_session_state(), net::session_connected) << server_.log();
    run_checked("mkdir -p " + local("full/inner") + " " + local("exists"));
    write_file(local("one"), "1");
    // "two" appears after the folder was listed: the rename onto it is sent (a listed target
    // is offered first) and the server's refusal is what stops it.
    wyn::wyn_file_list listed;
    session->read_directory(url(server_.root), listed, wyn::call_sync, handler, nullptr);
    write_file(local("two"), "2");

    struct refusal {
        const char* name;
        std::function<void()> run;
    };
    const refusal refusals[] = {
        {"rmdir of a folder that is not empty",
         [&] { session->delete_file(remote("full"), wyn::call_sync, handler); }},
        {"mkdir of an existing folder",
         [&] { session->make_directory(remote("exists"), wyn::call_sync, handler); }},
        {"rename onto an existing name",
         [&] { session->rename_file(remote("one"), remote("two"), wyn::call_sync, handler); }},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        fixture_.registry.dialogs.reported.clear();
        r.run();
        ASSERT_TRUE(settle([&] { return !fixture_.registry.dialogs.reported.empty(); }));
        EXPECT_NE(fixture_.registry.dialogs.reported[0].find("status_error_remote_server_error"),
                  std::string::npos)
            << fixture_.registry.dialogs.reported[0];
        EXPECT_EQ(session->get_session_state(), net::session_connected);
    }
    EXPECT_TRUE(std::filesystem::exists(local("full/inner")));
    EXPECT_EQ(read_file(local("two")), "2");

    fixture_.registry.dialogs.reported.clear();
    session->make_directory(remote("made"), wyn::call_sync, handler);
    session->rename_file(remote("one"), remote("made/one"), wyn::call_sync, handler);
    session->delete_file(remote("two"), wyn::call_sync, handler);
    ASSERT_TRUE(settle([&] {
        return std::filesystem::exists(local("made/one")) && !std::filesystem::exists(local("two"));
    }));
    EXPECT_TRUE(shown().empty());
}

TEST_F(SftpSession, StreamsReadInChunksAndKeepTheirPosition)
{
    ASSERT_EQ(session->get_session_state(), net::session_connected) << server_.log();
    std::string content(200 * 1024, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 251);
    write_file(local("big.bin"), content);
    ::chmod(local("big.bin").c_str(), 0644);

    auto stream = session->create_stream(remote("big.bin"), wyn::mode_read,
                                         wyn::disposition_open_existing, handler);
    ASSERT_TRUE(stream && stream->is_valid());
    EXPECT_EQ(stream->get_native_attr(), 0100644u);
    std::string all, chunk;
    std::size_t largest = 0;
    for (stream->read(chunk, 0); !chunk.empty(); stream->read(chunk, 0)) {
        largest = std::max(largest, chunk.size());
        all += chunk;
    }
    EXPECT_EQ(all, content);
    EXPECT_LE(largest, 65535u);

    stream->seek(0, wyn::seek_begin);
    stream->read(chunk, 100);
    EXPECT_EQ(chunk, content.substr(0, 100));
    stream->seek(10, wyn::seek_current);
    EXPECT_EQ(stream->tell(), 110);
    stream->read(chunk, 5);
    EXPECT_EQ(chunk, content.substr(110, 5));

    // A file that is not there is offered at the open (answered skip): invalid, empty.
    handler.answers = {wyn::action_skip};
    auto missing = session->create_stream(remote("missing"), wyn::mode_read,
                                          wyn::disposition_open_existing, handler);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->is_valid());
    missing->read(chunk, 0);
    EXPECT_TRUE(chunk.empty());
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].place, wyn::place_open_file);
    EXPECT_EQ(handler.questions[0].status, wyn::status_error_remote_server_error);
}

TEST_F(SftpSession, UploadsNeverLoseTheFileTheyReplace)
{
    ASSERT_EQ(session->get_session_state(), net::session_connected) << server_.log();
    const std::string old_text = "old contents, longer than the new ones";
    write_file(local("file"), old_text);
    ::chmod(local("file").c_str(), 0640);

    // A new file: written in place, whole after commit.
    {
        auto fresh = session->create_stream(remote("fresh"), wyn::mode_write,
                                            wyn::disposition_create_new, handler);
        ASSERT_TRUE(fresh && fresh->is_valid());
        fresh->write("fresh");
        EXPECT_TRUE(fresh->commit());
    }
    EXPECT_EQ(read_file(local("fresh")), "fresh");

    // Create new on an existing file asks (1002, with overwrite); skip leaves it alone.
    handler.answers = {wyn::action_skip};
    auto refused = session->create_stream(remote("file"), wyn::mode_write,
                                          wyn::disposition_create_new, handler);
    EXPECT_FALSE(refused && refused->is_valid());
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].status, wyn::status_error_path_is_exist);
    EXPECT_TRUE(handler.questions[0].allowed & wyn::action_overwrite);
    EXPECT_EQ(read_file(local("file")), old_text);

    // An overwrite dropped before commit (cancelled, failed): the old file whole, nothing
    // left beside it.
    {
        handler.answers = {wyn::action_overwrite};
        auto dropped = session->create_stream(remote("file"), wyn::mode_write,
                                              wyn::disposition_create_new, handler);
        ASSERT_TRUE(dropped && dropped->is_valid());
        dropped->write("half");
        EXPECT_EQ(read_file(local("file")), old_text);
    }
    EXPECT_EQ(read_file(local("file")), old_text);
    EXPECT_FALSE(has_temporary_files());

    // A committed overwrite replaces it with exactly the new data and its old permissions.
    {
        auto replacing = session->create_stream(remote("file"), wyn::mode_write,
                                                wyn::disposition_create_always, handler);
        ASSERT_TRUE(replacing && replacing->is_valid());
        replacing->write("new");
        EXPECT_TRUE(replacing->commit());
    }
    EXPECT_EQ(read_file(local("file")), "new");
    EXPECT_EQ(std::filesystem::status(local("file")).permissions(),
              std::filesystem::perms(0640));
    EXPECT_FALSE(has_temporary_files());

    // A created file dropped before commit goes again.
    {
        auto partial = session->create_stream(remote("partial"), wyn::mode_write,
                                              wyn::disposition_create_new, handler);
        ASSERT_TRUE(partial && partial->is_valid());
        partial->write("part");
    }
    EXPECT_FALSE(std::filesystem::exists(local("partial")));
}

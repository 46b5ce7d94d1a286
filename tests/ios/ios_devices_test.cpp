// iOS devices over the fake device: the device list, connections, listings and streams.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "support/recording_handler.h"
#include "tests/ios/ios_fixture.h"

namespace {

namespace fs = std::filesystem;
using jup_test::test_log;
using wyn::ios::wyn_connect_step;

// Records each offered failure and answers skip.
struct skipping_handler : jup_test::recording_handler {
    skipping_handler() { otherwise = wyn::action_skip; }
};

// The constructor of `ios_fixture` builds the backend, provider, listener and file system, and
// googletest makes a new fixture object for every test. No device attached in one test is
// therefore listed in another.
class ios_devices : public ::testing::Test, public jup_test::ios_fixture {
protected:
    // Listing of `path` as "name:flags:octal mode:size" lines, names relative to the path.
    std::vector<std::string> listing(const std::string& path, skipping_handler& handler)
    {
        // The read is synchronous, so `files` is complete when the call returns. A failed read
        // goes to `handler` and leaves the list empty; the tests below tell a failure from an
        // empty folder by looking at the handler.
        wyn::wyn_file_list files;
        ios->read_directory(path, files, wyn::call_sync, handler, nullptr);
        std::vector<std::string> out;
        for (const auto& file : files) {
            // An octal `%o` of a 32-bit value takes at most 11 digits and the closing zero, so 16
            // bytes are enough.
            char mode[16];
            std::snprintf(mode, sizeof mode, "%o", file->native_attributes);
            std::string name = file->path;
            name.erase(0, name.rfind('/') + 1);
            // Listed entries say where their name begins.
            if (!(file->flags & wyn::file_flag_parent))
                EXPECT_EQ(file->name_offset, static_cast<std::int32_t>(file->path.size() -
                                                                       name.size() - 1))
                    << file->path;
            out.push_back(name + ":" + std::to_string(file->flags) + ":" + mode + ":" +
                          std::to_string(file->size));
        }
        // The rows are sorted so that the tests do not depend on the order in which a folder is
        // read. A parent row in first place is left there, since a name such as "-x" would
        // otherwise sort before "..". The size is tested first because `out[0]` must not be read
        // on an empty list.
        std::sort(out.begin() + (out.size() && out[0].rfind("..:", 0) == 0 ? 1 : 0), out.end());
        return out;
    }
};

TEST_F(ios_devices, AttachAndDetachFromAnotherThreadChangeTheListOnTheMainThreadOnly)
{
    const auto phone = device("u1", "Phone A");
    // The join means that the backend has finished delivering the event before the next line looks
    // at the list. An empty list there shows that the change waits for the main thread, not that
    // the event is late.
    std::thread([&] { backend->attach(phone); }).join();
    EXPECT_TRUE(places().empty()) << "changed off the main thread";
    ASSERT_TRUE(jup_test::pump_until(reg, [&] { return listed("u1"); }));
    using place = std::pair<std::string, std::string>;
    EXPECT_EQ(places(), (std::vector<place>{{"ios://Phone A", "Phone A"}}));
    EXPECT_TRUE(test_log().contains("recveived mobile device is connected notification: [u1]"));
    EXPECT_TRUE(test_log().contains("mobile device is connected: [u1]"));
    wyn::wyn_shortcut_list list;
    // `places()` asks the provider directly. Registering it checks the other route, through the
    // shortcut manager, whose list may hold places of other providers, hence the search for one
    // path.
    reg.shortcut_man.register_provider(provider);
    reg.shortcut_man.get_shortcuts(list);
    EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                            [](auto& s) { return s->get_path() == "ios://Phone A"; }));

    // `detach` returns once the device has left the list or the wait has ended. The log must then
    // show two closings, one of the file connection and one of the device connection, and only the
    // start of each line is compared.
    detach("u1");
    EXPECT_TRUE(places().empty());
    EXPECT_TRUE(test_log().contains("close connection: ["));
    EXPECT_TRUE(test_log().contains("close device connection ["));
}

TEST_F(ios_devices, EachFailingConnectionStepLogsItsLineAndListsAnEmptyPlace)
{
    struct step_case {
        wyn_connect_step step;
        const char* line;
    };
    // The position in this table gives the device its identifier: row 0 is f0, row 5 is f5, and
    // the expected lines contain it. A new row belongs at the end, and the counts 6 and 5 below
    // change with it. The last two steps log the same words, so the identifier alone tells them
    // apart.
    const step_case cases[] = {
        {wyn_connect_step::connect, "failed to connect mobile device [f0], error = ERR-5"},
        {wyn_connect_step::not_paired, "failed to connect mobile device [f1], device is not paired"},
        {wyn_connect_step::validate_pairing,
         "failed to connect mobile device [f2], paired is not valid, error = ERR-5"},
        {wyn_connect_step::start_session,
         "failed to connect mobile device [f3], session is not started, error = ERR-5"},
        {wyn_connect_step::start_service,
         "failed to connect mobile device [f4], at start service, error = ERR-5"},
        {wyn_connect_step::open_afc,
         "failed to connect mobile device [f5], at start service, error = ERR-5"},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto failing = device("f" + std::to_string(n++), "Broken");
        failing.fail_step = c.step;
        // `attach` waits until the device is listed, so this also relies on a device that failed
        // to connect still getting a record.
        attach(failing);
        EXPECT_TRUE(test_log().contains(c.line)) << c.line;
    }
    EXPECT_TRUE(test_log().contains("mobile device is not connected: [f0]"));
    const auto listed_places = places();
    // The count is asserted first because the loop below would pass without checking anything on
    // an empty list.
    ASSERT_EQ(listed_places.size(), 6u);
    for (const auto& [path, caption] : listed_places) {
        EXPECT_EQ(path, "ios://");
        EXPECT_EQ(caption, "");
    }
    // The bare prefix reaches a failed record, which has no connection: status 3, no call.
    skipping_handler handler;
    EXPECT_TRUE(listing("ios://", handler).empty());
    EXPECT_EQ(handler.statuses(), std::vector<wyn::wyn_status>{wyn::status_not_connected});
    // A detach still finds a failed record by its identifier.
    detach("f3");
    EXPECT_EQ(places().size(), 5u);
}

TEST_F(ios_devices, RefusedFullAccessLogsAndBrowsesTheMediaArea)
{
    auto phone = device("u1", "Phone");
    // This must be set before `attach`, because the connection is made while the main thread takes
    // the attach event.
    phone.refuse_afc2 = true;
    jup_test::write_file(phone.root + "/a.txt", "abc");
    attach(phone);
    EXPECT_TRUE(test_log().contains("can't connect to AFC2 service, trying to use AFC"));
    skipping_handler handler;
    // The row reads as flags 0, mode 644 without file type bits, and size 3. An empty handler is
    // not checked here; the listed file shows that the second service was used.
    EXPECT_EQ(listing("ios://Phone", handler), std::vector<std::string>{"a.txt:0:644:3"});
}

TEST_F(ios_devices, UnknownDetachAndOtherMessagesOnlyLog)
{
    attach(device("u1", "Phone"));
    std::thread([&] {
        backend->post("nobody", wyn::ios::c_device_removed);
        backend->post("u1", wyn::ios::c_device_paired);
    }).join();
    // The wait is for the message posted last. The line about "nobody" is then checked without a
    // wait of its own, which holds because the events are taken in the order they were posted.
    ASSERT_TRUE(jup_test::pump_until(reg, [] {
        return test_log().contains("mobile device notification, id = 3");
    }));
    EXPECT_TRUE(test_log().contains("no connection is found for device [nobody]"));
    // Neither message may touch the device that is attached: one names another device, the other
    // is no removal.
    EXPECT_EQ(places().size(), 1u);
}

TEST_F(ios_devices, DevicesOfOneNameGetDistinctPathsAndEachListsItsOwnFiles)
{
    auto first = device("u1", "iPhone");
    auto second = device("u2", "iPhone");
    auto slashed = device("u3", "Bob/Alice");
    jup_test::write_file(first.root + "/one.txt", "1");
    jup_test::write_file(second.root + "/two.txt", "22");
    jup_test::write_file(slashed.root + "/three.txt", "333");
    // The order of these calls matters: the first "iPhone" keeps the plain name and the second
    // gets the number.
    attach(first);
    attach(second);
    attach(slashed);
    using place = std::pair<std::string, std::string>;
    // The number goes into both path and caption, so that the user can tell the two apart. The
    // slash of "Bob/Alice" is replaced in the path alone, where it would split the name into two
    // folders; the caption keeps it.
    EXPECT_EQ(places(), (std::vector<place>{{"ios://iPhone", "iPhone"},
                                            {"ios://iPhone (2)", "iPhone (2)"},
                                            {"ios://Bob_Alice", "Bob/Alice"}}));
    skipping_handler handler;
    EXPECT_EQ(listing("ios://iPhone", handler), std::vector<std::string>{"one.txt:0:644:1"});
    EXPECT_EQ(listing("ios://iPhone (2)", handler), std::vector<std::string>{"two.txt:0:644:2"});
    EXPECT_EQ(listing("ios://Bob_Alice/", handler), std::vector<std::string>{"three.txt:0:644:3"});
    // The same device seen twice (over USB and the network) is one device.
    std::thread([&] { backend->post("u1", wyn::ios::c_device_added); }).join();
    // One turn of the queue is run instead of a wait, because a repeated event must change nothing
    // and there is no new state to wait for.
    reg.traverse_queue.process_idle();
    EXPECT_EQ(places().size(), 3u);
    EXPECT_TRUE(handler.statuses().empty());
}

TEST_F(ios_devices, ListingsFollowThePathGrammar)
{
    auto phone = device("u1", "Phone A");
    fs::create_directories(phone.root + "/DCIM/100APPLE");
    jup_test::write_file(phone.root + "/DCIM/a.jpg", std::string(1234, 'x'));
    ASSERT_EQ(::symlink("100APPLE", (phone.root + "/DCIM/link").c_str()), 0);
    attach(phone);
    skipping_handler handler;
    // Folders and links list with their own size; only the kind matters here.
    const auto kind = [](const std::string& line) { return line.substr(0, line.rfind(':')); };
    for (const char* path : {"ios://Phone A", "ios://Phone A/"}) {
        const auto top = listing(path, handler);
        // The top of a device has no ".." row, so its single folder is the whole listing, with or
        // without the slash at the end of the path.
        ASSERT_EQ(top.size(), 1u) << path;
        EXPECT_EQ(kind(top[0]), "DCIM:1:40755") << path;
    }
    const auto below = listing("ios://Phone A/DCIM", handler);
    // The parent row and three entries. In the flags, 1 stands for a folder, 3 is that plus the
    // parent bit, and 129 is that plus 128 for the link. The modes of folder and link carry their
    // type bits, 40000 and 120000 in octal, while the plain file shows 644 alone.
    ASSERT_EQ(below.size(), 4u);
    EXPECT_EQ(below[0], "..:3:0:0");
    EXPECT_EQ(kind(below[1]), "100APPLE:1:40755");
    EXPECT_EQ(below[2], "a.jpg:0:644:1234");
    // A link: opened like a folder, flagged so that no walk goes through it.
    EXPECT_EQ(kind(below[3]), "link:129:120777");
    EXPECT_TRUE(handler.statuses().empty());

    // The prefix in capitals is accepted; a device name in another case finds no device.
    EXPECT_TRUE(ios->is_path_accepted("IOS://Phone A"));
    // Acceptance looks at the prefix, whereas a wrong device name is found out by the read below
    // and offered to the handler as an invalid path.
    EXPECT_FALSE(ios->is_path_accepted("ftp://Phone A"));
    EXPECT_TRUE(listing("ios://phone a", handler).empty());
    EXPECT_EQ(handler.statuses(), std::vector<wyn::wyn_status>{wyn::status_error_invalid_path});
    EXPECT_EQ(handler.places(), std::vector<wyn::wyn_error_place>{wyn::place_read_directory});
}

TEST_F(ios_devices, TimesAreReadInSixtyFourBitsAndAMissingTimeIsNone)
{
    auto phone = device("u1", "Phone");
    jup_test::write_file(phone.root + "/late.txt", "x");
    jup_test::write_file(phone.root + "/early.txt", "y");
    // 2040-01-01 00:00:00 UTC, past the signed 32-bit range; and one before 1970, which the
    // fake device reports without "st_mtime".
    ASSERT_EQ(std::system(("touch -d '2040-01-01 00:00:00 UTC' '" + phone.root + "/late.txt'").c_str()), 0);
    // The time is negative when counted from 1970. The file must still be found, with its time
    // marked as none and not shown as 1970.
    ASSERT_EQ(std::system(("touch -d '1960-01-01 00:00:00 UTC' '" + phone.root + "/early.txt'").c_str()), 0);
    attach(phone);
    skipping_handler handler;
    auto late = ios->create_file_by_path("ios://Phone/late.txt", handler);
    auto early = ios->create_file_by_path("ios://Phone/early.txt", handler);
    ASSERT_TRUE(late && early);
    // The count is in seconds and lies above 2147483647, the largest signed 32-bit value.
    EXPECT_EQ(late->modification_time.time_since_epoch().count(), 2208988800);
    EXPECT_TRUE(wyn::is_not_a_date_time(early->modification_time));
    wyn::wyn_time parsed{};
    // The device gives the time in nanoseconds, so the last nine digits fall away:
    // 2208988800123456789 becomes 2208988800. Text that is no number makes the parser return
    // false.
    EXPECT_TRUE(wyn::ios::parse_afc_time("2208988800123456789", parsed));
    EXPECT_EQ(parsed.time_since_epoch().count(), 2208988800);
    EXPECT_FALSE(wyn::ios::parse_afc_time("soon", parsed));
}

TEST_F(ios_devices, StreamsReadInSteps)
{
    auto phone = device("u1", "Phone");
    jup_test::write_file(phone.root + "/big.bin", std::string(100000, 'z'));
    attach(phone);
    skipping_handler handler;
    auto stream = ios->create_stream("ios://Phone/big.bin", wyn::mode_read,
                                     wyn::disposition_open_existing, handler);
    ASSERT_TRUE(stream && stream->is_valid());
    std::string chunk;
    // A size of 0 asks for the stream's own step, 65536 bytes. Each read replaces the chunk: after
    // 65536 and 100 bytes the position is 65636, the next step gets the remaining 34364, and the
    // one after that gets nothing, which is how the end of the file shows.
    stream->read(chunk, 0);
    EXPECT_EQ(chunk.size(), 65536u);
    stream->read(chunk, 100);
    EXPECT_EQ(chunk.size(), 100u);
    EXPECT_EQ(stream->tell(), 65636);
    stream->read(chunk, 0);
    EXPECT_EQ(chunk.size(), 100000u - 65636u);
    stream->read(chunk, 0);
    EXPECT_TRUE(chunk.empty());
    // This is not the 644 that a listing gives for such a file; the two values are checked
    // separately.
    EXPECT_EQ(stream->get_native_attr(), 0664u);
    EXPECT_FALSE(ios->create_stream("ios://Phone/none.bin", wyn::mode_read,
                                    wyn::disposition_open_existing, handler));
    // A missing file gives a null stream and one recorded failure. The list of exactly one place
    // also shows that the reads above, the empty one included, reported none.
    EXPECT_EQ(handler.places(), std::vector<wyn::wyn_error_place>{wyn::place_create});
}

TEST_F(ios_devices, AClosedConnectionAnswersNotConnectedEverywhere)
{
    auto phone = device("u1", "Phone");
    jup_test::write_file(phone.root + "/a.txt", "abc");
    attach(phone);
    skipping_handler handler;
    wyn::wyn_volume_stat stat;
    // The false result is no failure here: the fields are filled all the same, and the list of
    // statuses at the end has no entry of another kind.
    EXPECT_FALSE(ios->get_volume_stat("ios://Phone", stat, handler));
    EXPECT_EQ(stat.label, "Phone");
    EXPECT_EQ(stat.filesystem_name, "iOS");
    EXPECT_EQ(stat.description, "FakePhone1,1");
    EXPECT_GT(stat.total_bytes, 0u);

    auto stream = ios->create_stream("ios://Phone/a.txt", wyn::mode_read,
                                     wyn::disposition_open_existing, handler);
    ASSERT_TRUE(stream);
    // The connection is closed while a stream is still open on it. The device record stays, so
    // later calls find the device and fail for want of a connection, not because of an invalid
    // path.
    ios->unmount_volume("ios://Phone", handler);
    EXPECT_EQ(places().size(), 1u) << "an unmounted device stays listed";
    std::string chunk;
    // The read must throw: an empty chunk would look like the end of the file, and a copy would
    // end short without notice.
    EXPECT_THROW(stream->read(chunk, 0), wyn::wyn_file_exception);
    stream.reset();
    EXPECT_TRUE(listing("ios://Phone", handler).empty());
    ios->make_directory("ios://Phone/new", handler);
    ios->delete_file("ios://Phone/a.txt", handler);
    EXPECT_EQ(handler.statuses(), std::vector<wyn::wyn_status>(4, wyn::status_not_connected));
    // The folder is looked at directly, since the closed connection could not tell whether the
    // delete had reached the device.
    EXPECT_TRUE(fs::exists(phone.root + "/a.txt"));
}

// The layer over the real libraries, on a machine without usbmuxd or a device: events are
// subscribed to through libusbmuxd alone; libimobiledevice is opened by the first connection,
// which stops at its first step.
TEST(ios_device_layer, WithoutADeviceSubscribesAndFailsAtTheFirstStep)
{
    jup_test::test_log();
    auto backend = wyn::ios::make_imobiledevice_backend();
    EXPECT_EQ(backend->subscribe([](const std::string&, int) {}), 0);
    // The check looks at the libraries mapped into this process, so it holds only while nothing
    // run earlier in the same process has opened this one. The tests above use the fake backend
    // and do not.
    EXPECT_FALSE(jup_test::maps_file("libimobiledevice"));
    const auto result = backend->connect("00008030-001A2B3C4D5E6F70");
    EXPECT_EQ(result.failed_step, wyn_connect_step::connect);
    // The code must be nonzero along with the failed step, and the result holds no file connection
    // that a caller could use by mistake.
    EXPECT_NE(result.code, 0);
    EXPECT_FALSE(result.afc);
    EXPECT_TRUE(jup_test::maps_file("libimobiledevice"));
    backend->unsubscribe();
}

}  // namespace

// The plans of archive updates: which items a rewrite keeps, renames, drops or adds, and what
// the module is told about each.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "packers/jup7z/wyn_7zip_archive.h"
#include "packers/jup7z/wyn_7zip_update_callback.h"
#include "support/archive_fixture.h"
#include "support/recording_handler.h"

namespace {

using jup_test::archive_env;
using jup_test::run_shell;
using wyn::zip::wyn_7zip_update_callback;
using callback_ptr = wyn::com::com_ptr<wyn_7zip_update_callback>;

// Item addresses in these tests are this root, a slash and the item's name; plan paths hold only
// what follows, so base + "/d/n2" is planned as "d/n2".
const std::string base = "zip:/t/a.zip";
// Stands both for a listed folder the archive holds no record of and for a planned item that has
// no old counterpart.
constexpr std::uint32_t no_index = wyn::zip::c_no_item_index;

// One plan row in comparable form. As the tests below show, kind 0 keeps the old item and has an
// empty path, kind 1 keeps its data under a new path, and kind 2 takes new content or makes a
// folder.
struct planned {
    std::uint32_t index;
    std::uint32_t kind;
    std::string path;
    bool operator==(const planned&) const = default;
};

// GoogleTest prints mismatched rows through this operator. The signed cast makes an index with all
// bits set read as -1 instead of a ten-digit number.
std::ostream& operator<<(std::ostream& out, const planned& p)
{
    return out << "{" << static_cast<std::int32_t>(p.index) << "," << p.kind << ",\"" << p.path
               << "\"}";
}

// Builds a listed item without opening an archive, so plans are computed from the listing alone.
// The fixed time of 1000 seconds is looked for again in the rename test.
std::shared_ptr<wyn::wyn_file> entry(const std::string& name, std::uint32_t index,
                                     bool directory = false)
{
    return std::make_shared<wyn::zip::wyn_7zip_file>(
        nullptr, base + "/" + name, 3, 3, wyn::wyn_time(std::chrono::seconds(1000)),
        directory ? wyn::file_flag_directory : 0u, 0u, index, nullptr);
}

// The create functions return a raw pointer; holding it in a smart pointer spares the tests a
// Release call of their own.
callback_ptr adopt(wyn_7zip_update_callback* raw)
{
    callback_ptr p;
    p.assign(raw, false);
    return p;
}

// Keeps the plan's order, because an item's position is the number by which the module later asks
// about it. Sizes, flags and source paths are left out and checked separately where they matter.
std::vector<planned> plan_of(const callback_ptr& callback)
{
    std::vector<planned> out;
    for (const auto& item : callback->plan())
        out.push_back({item->index_in_archive, item->kind, item->path});
    return out;
}

// The names are chosen so that "a" is a prefix of "ab" without being its parent. An operation on
// folder a must reach a/x but leave ab and ab/y alone, which a plain text prefix test would get
// wrong.
class archive_update_plan : public ::testing::Test {
protected:
    // a/ (0), a/x (1), ab (2), ab/y (3), and a folder the archive does not list (no index).
    wyn::wyn_file_list entries{entry("a", 0, true), entry("a/x", 1), entry("ab", 2, true),
                               entry("ab/y", 3), entry("syn", no_index, true)};
    archive_env env;
    jup_test::recording_handler handler;
    // Output of the create functions: the number of planned items. A later create call in the same
    // test overwrites it.
    std::uint32_t count = 0;

    // The shell commands of a test must have made the file before this is called.
    std::shared_ptr<wyn::wyn_file> local(const std::string& relative)
    {
        return env.local->create_file_by_path(env.path(relative), wyn::throw_error_handler);
    }
};

TEST_F(archive_update_plan, append_adds_new_items_and_replaces_same_names_in_place)
{
    ASSERT_EQ(run_shell(env.dir.path(), "printf new > n1 && printf newer > n2 && printf r > r"), 0);
    // Sources and targets pair up by position: n1 goes to n1, n2 to d/n2 and r to a/x, so an
    // item's name need not match that of its source.
    auto callback = adopt(wyn_7zip_update_callback::create_append(
        base, entries, {local("n1"), local("n2"), local("r")},
        {base + "/n1", base + "/d/n2", base + "/a/x"}, count, env.local, nullptr, handler));
    // The replaced a/x stays at position 1 with its old index, while the two new items follow the
    // old ones. The folder syn has no index and gets no row, hence 4 + 2 = 6.
    const std::vector<planned> expected{{0, 0, ""},        {1, 2, "a/x"},          {2, 0, ""},
                                        {3, 0, ""},        {no_index, 2, "n1"}, {no_index, 2, "d/n2"}};
    EXPECT_EQ(plan_of(callback), expected);
    EXPECT_EQ(count, 6u);
    // Five bytes are the text "newer", which shows that the last row was paired with n2 and not
    // with the three-byte n1.
    EXPECT_EQ(callback->plan()[5]->size, 5u);
    EXPECT_EQ(callback->plan()[5]->source_path, env.path("n2"));
}

TEST_F(archive_update_plan, sources_links_as_their_targets_and_no_fifos)
{
    // The link's own size would be 1, the length of its target name "t", so the size 5 below can
    // only come from the target. The explicit chmod makes the expected mode independent of the
    // umask.
    ASSERT_EQ(run_shell(env.dir.path(),
                        "printf 12345 > t && ln -s t link && mkfifo pipe && chmod 0640 t"),
              0);
    auto callback = adopt(wyn_7zip_update_callback::create_append(
        base, {}, {local("link"), local("pipe")}, {base + "/link", base + "/pipe"}, count,
        env.local, nullptr, handler));
    // The fifo is left out without an error. The check must stop the test on failure, since the
    // next line reads the first row.
    ASSERT_EQ(count, 1u);
    const auto& item = *callback->plan()[0];
    EXPECT_EQ(item.path, "link");
    EXPECT_EQ(item.size, 5u);
    // The mode carries the file type as well: 0100000 for a regular file plus the permissions
    // 0640.
    EXPECT_EQ(item.posix_mode, 0100640u);
    EXPECT_EQ(item.flags & (wyn::file_flag_link | wyn::file_flag_directory), 0u);
}

TEST_F(archive_update_plan, rename_delete_and_replace)
{
    // Renaming a folder renames what lies below it: "a/x" becomes "b/x" with its old index. Items
    // 2 and 3 stay plain keeps although "ab" also begins with "a".
    auto renamed = adopt(wyn_7zip_update_callback::create_rename(
        base, entries, base + "/a", base + "/b", count, env.local, nullptr, handler));
    EXPECT_EQ(plan_of(renamed),
              (std::vector<planned>{{0, 1, "b"}, {1, 1, "b/x"}, {2, 0, ""}, {3, 0, ""}}));
    // A renamed item takes its times from the old entry, not from the moment of the rename.
    EXPECT_EQ(renamed->plan()[1]->ctime, wyn::wyn_time(std::chrono::seconds(1000)));

    // Only the folder is named, yet a/x goes with it. A dropped item has no row at all; the
    // survivors move up to positions 0 and 1 but still point at old indexes 2 and 3.
    auto deleted = adopt(wyn_7zip_update_callback::create_delete(
        base, entries, {entry("a", 0, true)}, count, env.local, nullptr, handler));
    EXPECT_EQ(plan_of(deleted), (std::vector<planned>{{2, 0, ""}, {3, 0, ""}}));
    // Here ab is passed without an index, so it has to be matched by path. It takes items 2 and 3
    // with it, a/x removes item 1, and only item 0 is left.
    auto deleted_synth = adopt(wyn_7zip_update_callback::create_delete(
        base, entries, {entry("ab", no_index, true), entry("a/x", 1)}, count, env.local, nullptr,
        handler));
    EXPECT_EQ(plan_of(deleted_synth), (std::vector<planned>{{0, 0, ""}}));

    ASSERT_EQ(run_shell(env.dir.path(), "printf replaced > src"), 0);
    // The source is given as a disk path instead of a file object. The row keeps index 3 and the
    // count stays 4, as nothing is added; "replaced" is 8 bytes long.
    auto replaced = adopt(wyn_7zip_update_callback::create_replace(
        base, entries, env.path("src"), base + "/ab/y", count, env.local, nullptr, handler));
    EXPECT_EQ(plan_of(replaced), (std::vector<planned>{{0, 0, ""}, {1, 0, ""}, {2, 0, ""},
                                                       {3, 2, "ab/y"}}));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(replaced->plan()[3]->size, 8u);
}

TEST_F(archive_update_plan, make_dir_answers)
{
    auto fresh = adopt(wyn_7zip_update_callback::create_make_dir(
        base, entries, base + "/new", count, env.local, nullptr, handler));
    // A new folder is placed after the old items, and a free name raises no question.
    EXPECT_EQ(plan_of(fresh).back(), (planned{no_index, 2, "new"}));
    EXPECT_TRUE(handler.questions.empty());

    // Ignoring the clash yields a null callback, which tells the caller that there is nothing to
    // rewrite.
    handler.answers = {wyn::action_ignore};
    EXPECT_EQ(wyn_7zip_update_callback::create_make_dir(base, entries, base + "/ab", count,
                                                        env.local, nullptr, handler),
              nullptr);
    ASSERT_EQ(handler.questions.size(), 1u);
    EXPECT_EQ(handler.questions[0].status, wyn::status_error_path_is_exist);
    EXPECT_EQ(handler.questions[0].allowed, 101u);

    // Overwriting puts the new folder at position 2, where the old ab was, but without the old
    // index, unlike a replaced file, which keeps it. The child ab/y is kept.
    handler.answers = {wyn::action_overwrite};
    auto over = adopt(wyn_7zip_update_callback::create_make_dir(
        base, entries, base + "/ab", count, env.local, nullptr, handler));
    EXPECT_EQ(plan_of(over), (std::vector<planned>{{0, 0, ""}, {1, 0, ""}, {no_index, 2, "ab"},
                                                   {3, 0, ""}}));
    EXPECT_EQ(over->plan()[2]->flags, wyn::file_flag_directory);

    handler.answers = {wyn::action_abort};
    EXPECT_THROW(wyn_7zip_update_callback::create_make_dir(base, entries, base + "/ab", count,
                                                           env.local, nullptr, handler),
                 wyn::wyn_file_exception);
}

TEST_F(archive_update_plan, item_paths_stay_under_the_root)
{
    // The second row shows that the scheme names may differ as long as the paths agree. In the
    // third, a.zipper merely starts with the same letters as a.zip, so it is not inside the root
    // and gives an empty path.
    const std::tuple<std::string, std::string, std::string> rows[] = {
        {"zip:/t/a.zip", "zip:/t/a.zip", ""},
        {"gz:/t/a.gz/f.txt", "gzip:/t/a.gz", "f.txt"},
        {"zip:/t/a.zipper/f", "zip:/t/a.zip", ""},
        {"zip:/t/a.zip/d/e", "zip:/t/a.zip", "d/e"},
    };
    for (const auto& [full, root, expected] : rows)
        EXPECT_EQ(wyn_7zip_update_callback::get_relative_path(full, root), expected) << full;

    // Besides dot, dot-dot and empty segments, the list has the root itself ("") and "x", which
    // turns the root into a.zipx, a neighbour of the archive and not an item in it.
    for (const std::string bad : {"/../up", "/./x", "/d//x", "", "/d/..", "x"}) {
        try {
            wyn_7zip_update_callback::create_make_dir(base, entries, base + bad, count,
                                                      env.local, nullptr, handler);
            ADD_FAILURE() << bad;
        } catch (const wyn::wyn_file_exception& e) {
            EXPECT_EQ(e.get_status(), wyn::status_error_invalid_path) << bad;
        }
        // The old name a is valid here, so the exception must come from the new name.
        EXPECT_THROW(wyn_7zip_update_callback::create_rename(base, entries, base + "/a",
                                                             base + bad, count, env.local,
                                                             nullptr, handler),
                     wyn::wyn_file_exception)
            << bad;
    }
}

TEST_F(archive_update_plan, what_the_module_is_told)
{
    auto callback = adopt(wyn_7zip_update_callback::create_make_dir(
        base, entries, base + "/new", count, env.local, nullptr, handler));
    // The new folder is the last row. The position is saved now because a later create call in
    // this test changes count.
    const std::uint32_t folder = count - 1;
    // Values that no correct answer contains, so an output left unwritten fails the comparison.
    std::int32_t new_data = -5, new_props = -5;
    std::uint32_t index = 7;
    EXPECT_EQ(callback->GetUpdateItemInfo(0, &new_data, &new_props, &index), wyn::com::S_OK);
    // A kept item needs neither new data nor new properties and names its old index, so the module
    // can copy it.
    EXPECT_EQ(std::tie(new_data, new_props, index), std::make_tuple(0, 0, 0u));
    EXPECT_EQ(callback->GetUpdateItemInfo(folder, &new_data, &new_props, &index), wyn::com::S_OK);
    EXPECT_EQ(std::tie(new_data, new_props, index), std::make_tuple(1, 1, no_index));
    // Valid positions end at count - 1.
    EXPECT_EQ(callback->GetUpdateItemInfo(count, &new_data, nullptr, nullptr),
              wyn::com::E_INVALIDARG);

    wyn::com::PROPVARIANT value{};
    // The type is set to 99 before the call, so even an empty result has to be written by
    // GetProperty. Without a third argument the make-folder callback is asked.
    const auto property = [&](std::uint32_t item, wyn::com::PROPID id,
                              wyn_7zip_update_callback* of = nullptr) {
        value.vt = 99;
        EXPECT_EQ((of ? of : callback.get())->GetProperty(item, id, &value), wyn::com::S_OK);
        return value;
    };
    // The high half is a whole POSIX mode, its type included.
    EXPECT_EQ(property(folder, wyn::com::kpidAttrib).ulVal,
              (040755u << 16) | 0x8000u | 0x10u);
    // COM's true value is -1, not 1.
    EXPECT_EQ(property(folder, wyn::com::kpidIsDir).boolVal, -1);
    EXPECT_EQ(property(folder, wyn::com::kpidMTime).vt, wyn::com::VT_FILETIME);
    // A creation time that was never set is not sent.
    EXPECT_EQ(property(folder, wyn::com::kpidCTime).vt, wyn::com::VT_EMPTY);
    // An unknown property is answered with success and an empty value, not with an error.
    EXPECT_EQ(property(folder, 999).vt, wyn::com::VT_EMPTY);
    EXPECT_EQ(property(folder, wyn::com::kpidTimeType).vt, wyn::com::VT_UI4);
    EXPECT_EQ(callback->GetProperty(count, wyn::com::kpidSize, &value), wyn::com::E_INVALIDARG);
    EXPECT_EQ(callback->GetProperty(0, wyn::com::kpidSize, nullptr), wyn::com::E_INVALIDARG);

    ASSERT_EQ(run_shell(env.dir.path(), "printf f > f"), 0);
    auto file = adopt(wyn_7zip_update_callback::create_append(
        base, {}, {local("f")}, {base + "/f"}, count, env.local, nullptr, handler));
    // The file's permissions depend on the umask, so the mode is read from the plan. The low half
    // differs from the folder's: 0x20 in place of 0x10.
    const std::uint32_t mode = file->plan()[0]->posix_mode;
    EXPECT_EQ(property(0, wyn::com::kpidAttrib, file.get()).ulVal, (mode << 16) | 0x8000u | 0x20u);
    wyn::com::ISequentialInStream* in = nullptr;
    // A folder item has no data: no stream, which tar (asking for every new item) accepts.
    EXPECT_EQ(callback->GetStream(folder, &in), wyn::com::S_OK);
    EXPECT_EQ(in, nullptr);
    // The stream is used right after this, so a failure must end the test here.
    ASSERT_EQ(file->GetStream(0, &in), wyn::com::S_OK);
    char byte = 0;
    std::uint32_t got = 0;
    EXPECT_EQ(in->Read(&byte, 1, &got), wyn::com::S_OK);
    EXPECT_EQ(std::make_pair(got, byte), std::make_pair(1u, 'f'));
    // The stream came with a reference that belongs to the caller.
    in->Release();
}

}  // namespace

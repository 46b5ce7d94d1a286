// File ordering: the sort predicate of the panel and the key-based sort of whole listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/panel/wyn_file_ordering.h"
#include "core/paths/wyn_formatters.h"
#include "support/fake_services.h"

namespace {

using file_ptr = std::shared_ptr<wyn::wyn_file>;

const auto c_dir = wyn::file_flag_directory;
const auto c_parent = wyn::file_flag_directory | wyn::file_flag_parent;
const auto c_package = wyn::file_flag_directory | wyn::file_flag_package;

class ordering_test : public ::testing::Test {
protected:
    // Builds an entry from the given values, with no file behind it. A negative time stands for no
    // date. The name ".." stays bare while others are put under /d/, which names() strips again.
    // The default mode is a regular file with permissions 644.
    file_ptr file(const std::string& name, std::uint64_t size, std::uint32_t flags,
                  std::int64_t time, std::uint32_t mode = 0100644)
    {
        const auto when = time < 0 ? wyn::c_not_a_date_time
                                   : wyn::wyn_time{std::chrono::seconds(time)};
        return std::make_shared<wyn::wyn_file>(fs, name == ".." ? name : "/d/" + name, size, when,
                                               flags, mode);
    }

    // A listing with every kind of entry and no ties; a time of -1 is "no date".
    std::vector<file_ptr> listing()
    {
        return {
            file("b.TXT", 30, 0, 300),           file("Zeta", 10, c_dir, 100),
            file("a.txt", 20, 0, -1),            file("..", 0, c_parent, -1),
            file("App.app", 500, c_package, 50), file("alpha", 5, c_dir, -1),
            file("c.md", 25, 0, 200),            file("Be.md", 1, 0, 175),
            file("noext", 7, 0, 150),            file(".hidden", 3, 0, 250),
        };
    }

    // Cuts the three characters of "/d/" from each path, so expected lists can use plain names.
    static std::vector<std::string> names(const std::vector<file_ptr>& files)
    {
        std::vector<std::string> out;
        for (const auto& f : files)
            out.push_back(f->path == ".." ? ".." : f->path.substr(3));
        return out;
    }

    jup_test::test_registry registry;
    std::shared_ptr<wyn::wyn_filesystem> fs = std::make_shared<wyn::posix::wyn_posix_filesystem>();
};

TEST_F(ordering_test, every_attribute_and_order_puts_parent_then_directories_first)
{
    struct expectation {
        wyn::wyn_attribute attribute;
        wyn::wyn_sorting_order order;
        std::vector<std::string> expected;
    };
    // The parent stays on top in descending order too, and the package App.app stands among the
    // files. Names compare without regard to case, so alpha precedes Zeta. By ascending size the
    // files run 1, 3, 7, 20, 25, 30, 500, from Be.md to App.app. By date a.txt comes first for
    // lack of one, then App.app with 50, up to b.TXT with 300.
    const expectation cases[] = {
        {wyn::attribute_filename, wyn::sorting_ascending,
         {"..", "alpha", "Zeta", ".hidden", "a.txt", "App.app", "b.TXT", "Be.md", "c.md",
          "noext"}},
        {wyn::attribute_filename, wyn::sorting_descending,
         {"..", "Zeta", "alpha", "noext", "c.md", "Be.md", "b.TXT", "App.app", "a.txt",
          ".hidden"}},
        {wyn::attribute_name, wyn::sorting_ascending,
         {"..", "alpha", "Zeta", ".hidden", "a.txt", "App.app", "b.TXT", "Be.md", "c.md",
          "noext"}},
        // Equal extensions fall back to the whole name; directories go by their whole name.
        {wyn::attribute_ext, wyn::sorting_ascending,
         {"..", "alpha", "Zeta", ".hidden", "noext", "App.app", "Be.md", "c.md", "a.txt",
          "b.TXT"}},
        {wyn::attribute_ext, wyn::sorting_descending,
         {"..", "Zeta", "alpha", "b.TXT", "a.txt", "c.md", "Be.md", "App.app", "noext",
          ".hidden"}},
        {wyn::attribute_size, wyn::sorting_ascending,
         {"..", "alpha", "Zeta", "Be.md", ".hidden", "noext", "a.txt", "c.md", "b.TXT",
          "App.app"}},
        {wyn::attribute_size, wyn::sorting_descending,
         {"..", "Zeta", "alpha", "App.app", "b.TXT", "c.md", "a.txt", "noext", ".hidden",
          "Be.md"}},
        // Entries without a date count as the oldest.
        {wyn::attribute_date, wyn::sorting_ascending,
         {"..", "alpha", "Zeta", "a.txt", "App.app", "noext", "Be.md", "c.md", ".hidden",
          "b.TXT"}},
        {wyn::attribute_date, wyn::sorting_descending,
         {"..", "Zeta", "alpha", "b.TXT", ".hidden", "c.md", "Be.md", "noext", "App.app",
          "a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("attribute " + std::to_string(c.attribute) + " order " +
                     std::to_string(c.order));
        auto by_keys = listing();
        wyn::sort_files(by_keys, c.attribute, c.order);
        EXPECT_EQ(names(by_keys), c.expected);
        auto by_predicate = listing();
        // The panel's predicate must give the same order as sort_files. std::sort is not stable,
        // but the listing has no ties, so only one result is right.
        std::sort(by_predicate.begin(), by_predicate.end(),
                  wyn::wyn_compare_items(true, c.attribute, c.order));
        EXPECT_EQ(names(by_predicate), c.expected);
    }
}

TEST_F(ordering_test, predicate_is_a_strict_weak_ordering_with_undated_entries)
{
    const auto rows = listing();
    // Runs through the attributes by number, including those the table above does not cover.
    for (int attribute = 1; attribute <= 7; ++attribute)
        for (auto order : {wyn::sorting_ascending, wyn::sorting_descending}) {
            SCOPED_TRACE("attribute " + std::to_string(attribute));
            wyn::wyn_compare_items less(true, static_cast<wyn::wyn_attribute>(attribute), order);
            // Two entries are equivalent when neither comes before the other.
            auto equivalent = [&](const file_ptr& a, const file_ptr& b) {
                return !less(a, b) && !less(b, a);
            };
            for (const auto& a : rows) {
                EXPECT_FALSE(less(a, a));
                for (const auto& b : rows) {
                    EXPECT_FALSE(less(a, b) && less(b, a));
                    for (const auto& c : rows) {
                        if (less(a, b) && less(b, c)) {
                            EXPECT_TRUE(less(a, c));
                        }
                        // Easily broken by entries without a date. If a.txt were equal to every
                        // dated file, it would tie with both App.app and b.TXT, although App.app
                        // is older than b.TXT. std::sort has undefined behaviour with such a
                        // predicate.
                        if (equivalent(a, b) && equivalent(b, c)) {
                            EXPECT_TRUE(equivalent(a, c));
                        }
                    }
                }
            }
        }
}

TEST_F(ordering_test, key_sort_agrees_with_the_predicate_on_a_large_listing)
{
    // A fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    // The moduli 8 and 6 below match the lengths of these two arrays; change them together.
    const char* const stems[] = {"a", "B", "readme", "Readme", "x.y", "zz", "file", "..x"};
    const char* const exts[] = {"", ".txt", ".TXT", ".c", ".tar.gz", "."};
    std::vector<file_ptr> rows{file("..", 0, c_parent, -1)};
    for (int i = 0; i < 3000; ++i) {
        // At most 8 * 50 * 6 = 2,400 names are possible for 3,000 rows, so duplicates are certain.
        const std::string name = std::string(stems[random() % 8]) + std::to_string(random() % 50) +
                                 exts[random() % 6];
        const std::uint32_t kinds[] = {0, 0, 0, c_dir, c_package};
        // About one entry in five has no date.
        const std::int64_t time =
            random() % 5 == 0 ? -1 : static_cast<std::int64_t>(random() % 1000);
        rows.push_back(file(name, random() % 100, kinds[random() % 5], time,
                            random() % 2 ? 0100644 : 0100755));
    }
    for (int attribute = 1; attribute <= 7; ++attribute)
        for (auto order : {wyn::sorting_ascending, wyn::sorting_descending}) {
            SCOPED_TRACE("attribute " + std::to_string(attribute) + " order " +
                         std::to_string(order));
            auto sorted = rows;
            std::shuffle(sorted.begin(), sorted.end(), random);
            wyn::sort_files(sorted, static_cast<wyn::wyn_attribute>(attribute), order);
            // Catches entries lost or doubled during the sort, which the order check alone would
            // miss.
            ASSERT_EQ(sorted.size(), rows.size());
            EXPECT_EQ(sorted.front()->path, "..");
            // Asks only that no entry comes before its predecessor. Rows that tie under the
            // predicate may stand in either order, so comparing with one fixed list would be too
            // strict.
            EXPECT_TRUE(std::is_sorted(
                sorted.begin(), sorted.end(),
                wyn::wyn_compare_items(true, static_cast<wyn::wyn_attribute>(attribute), order)));
        }
}

// Equal sizes, dates or kinds go by name, whatever order the listing came in.
TEST_F(ordering_test, equal_keys_go_by_name_in_every_run)
{
    const std::vector<file_ptr> rows{file("c.txt", 5, 0, 100), file("B.txt", 5, 0, 100),
                                     file("a.md", 5, 0, 100), file("b.txt", 5, 0, 100)};
    // Holds for both directions: descending turns the size, date or kind around but not the
    // fallback to the name. Sorting by extension differs, as there descending reverses the names
    // as well. B.txt and b.txt differ only in case, and the capital goes first, so even they have
    // a fixed order.
    const std::vector<std::string> by_name{"a.md", "B.txt", "b.txt", "c.txt"};
    std::mt19937 random(11);
    for (auto attribute : {wyn::attribute_size, wyn::attribute_date, wyn::attribute_attributes}) {
        for (auto order : {wyn::sorting_ascending, wyn::sorting_descending}) {
            // Several shuffles, because a sort that left ties as they came could pass by chance
            // from one starting order.
            for (int run = 0; run < 5; ++run) {
                auto sorted = rows;
                std::shuffle(sorted.begin(), sorted.end(), random);
                wyn::sort_files(sorted, attribute, order);
                EXPECT_EQ(names(sorted), by_name);
                std::shuffle(sorted.begin(), sorted.end(), random);
                std::sort(sorted.begin(), sorted.end(),
                          wyn::wyn_compare_items(true, attribute, order));
                EXPECT_EQ(names(sorted), by_name);
            }
        }
    }
}

TEST_F(ordering_test, package_sorts_among_files_and_by_extension)
{
    // The plain folder m.app leads as a directory. The package z.app is compared with a.zip as a
    // file, and app precedes zip; by name alone a.zip would come before it.
    auto rows = std::vector<file_ptr>{file("z.app", 1, c_package, 1), file("m.app", 1, c_dir, 1),
                                      file("a.zip", 1, 0, 1)};
    wyn::sort_files(rows, wyn::attribute_ext, wyn::sorting_ascending);
    EXPECT_EQ(names(rows), (std::vector<std::string>{"m.app", "z.app", "a.zip"}));
}

}  // namespace

// The attributes dialog: the boxes' states from the selection, what each state writes, the
// recursion switch, disabled rows and the time box.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include <QDateTimeEdit>
#include <QPushButton>
#include <QTest>

#include "core/posix/wyn_posix_filesystem.h"
#include "desktop/dialog_driver.h"
#include "support/fake_services.h"
#include "support/mem_filesystem.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialogs/change_attributes_dialog.h"
#include "ui/jup_dialog_runners.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using jup_test::when_modal;
using wyn::command::wyn_change_files_attributes_arg;

// Owner write described but not changeable: its row is disabled.
class fixed_owner_write : public jup_test::mem_filesystem {
public:
    fixed_owner_write() : mem_filesystem("fix") {}
    unsigned get_attributes_count() override { return 2; }
    bool get_attribute_property(unsigned key, wyn::wyn_attribute_property& out) override
    {
        if (key != 0200 && key != 0400) return false;
        out.caption = key == 0200 ? "write" : "read";
        out.flag = key == 0400;
        return true;
    }
};

std::string states(const ChangeAttributesDialog& dialog)
{
    std::string out;
    for (const auto* box : dialog.attributeBoxes())
        out += box->checkState() == Qt::Checked     ? '1'
               : box->checkState() == Qt::Unchecked ? '0'
                                                    : '-';
    return out;
}

class attributes_dialog_test : public ::testing::Test {
protected:
    attributes_dialog_test()
    {
        jup_test::test_log().clear();
        std::filesystem::create_directories(dir / "folder");
        jup_test::write_file(dir / "a", "a");
        jup_test::write_file(dir / "b", "b");
        ::chmod((dir / "a").c_str(), 0644);
        ::chmod((dir / "b").c_str(), 0664);
    }

    wyn_change_files_attributes_arg arg_of(const std::vector<std::string>& names)
    {
        wyn_change_files_attributes_arg arg;
        for (const auto& name : names)
            arg.files.push_back(local->create_file_by_path(dir / name, wyn::throw_error_handler));
        return arg;
    }

    int run(wyn_change_files_attributes_arg& arg, std::function<void(ChangeAttributesDialog&)> act,
            bool ok = true)
    {
        when_modal<ChangeAttributesDialog>([&](ChangeAttributesDialog& up) {
            shown = states(up);
            act(up);
            (ok ? up.okButton() : up.cancelButton())->click();
        });
        return run_change_attributes_dialog(dialog, nullptr, arg);
    }

    jup_test::test_registry registry;
    jup_test::temp_dir dir;
    std::shared_ptr<wyn::posix::wyn_posix_filesystem> local =
        std::make_shared<wyn::posix::wyn_posix_filesystem>();
    ChangeAttributesDialog dialog;
    std::string shown;
};

TEST_F(attributes_dialog_test, ASingleFileShowsItsBitsAndOkWritesThemAsMasks)
{
    auto arg = arg_of({"a"});
    EXPECT_EQ(run(arg,
                  [](ChangeAttributesDialog& up) {
                      EXPECT_FALSE(up.recursionBox()->isEnabled());
                      EXPECT_FALSE(up.timePicker()->isEnabled());
                  }),
              0);
    // Boxes run from the lowest bit: x, w, r of others, then group, then owner.
    EXPECT_EQ(shown, "001001011");
    EXPECT_EQ(arg.set_mask, 0644u);
    EXPECT_EQ(arg.reset_mask, 0133u);
    EXPECT_FALSE(arg.change_time);
}

TEST_F(attributes_dialog_test, AMixedBoxIsLeftAloneAndClicksCycleOffOnMixed)
{
    auto arg = arg_of({"a", "b"});
    EXPECT_EQ(run(arg,
                  [](ChangeAttributesDialog& up) {
                      auto* others_exec = up.attributeBoxes()[0];
                      QTest::mouseClick(others_exec, Qt::LeftButton);
                      EXPECT_EQ(others_exec->checkState(), Qt::Checked);
                      QTest::mouseClick(others_exec, Qt::LeftButton);
                      EXPECT_EQ(others_exec->checkState(), Qt::PartiallyChecked);
                      QTest::mouseClick(others_exec, Qt::LeftButton);
                      EXPECT_EQ(others_exec->checkState(), Qt::Unchecked);
                  }),
              0);
    EXPECT_EQ(shown, "0010-1011");
    EXPECT_EQ(arg.set_mask & 0020, 0u);
    EXPECT_EQ(arg.reset_mask & 0020, 0u);
}

TEST_F(attributes_dialog_test, RecursionMakesEveryBoxMixedAndBack)
{
    auto arg = arg_of({"a", "folder"});
    std::string recursive, back;
    EXPECT_EQ(run(arg,
                  [&](ChangeAttributesDialog& up) {
                      EXPECT_TRUE(up.recursionBox()->isEnabled());
                      up.recursionBox()->setChecked(true);
                      recursive = states(up);
                      up.recursionBox()->setChecked(false);
                      back = states(up);
                      up.recursionBox()->setChecked(true);
                  }),
              0);
    EXPECT_EQ(recursive, "---------");
    EXPECT_EQ(back, shown);
    EXPECT_TRUE(arg.recursive);
    EXPECT_EQ(arg.set_mask, 0u);
    EXPECT_EQ(arg.reset_mask, 0u);
}

TEST_F(attributes_dialog_test, ADisabledRowWritesNeitherMask)
{
    auto fs = std::make_shared<fixed_owner_write>();
    fs->add_file(fs->path("f"), "f", 0);
    wyn_change_files_attributes_arg arg;
    arg.files.push_back(fs->create_file_by_path(fs->path("f"), wyn::throw_error_handler));
    EXPECT_EQ(run(arg,
                  [](ChangeAttributesDialog& up) {
                      ASSERT_EQ(up.attributeBoxes().size(), 2u);
                      EXPECT_FALSE(up.attributeBoxes()[0]->isEnabled());
                      EXPECT_TRUE(up.attributeBoxes()[1]->isEnabled());
                  }),
              0);
    EXPECT_EQ(arg.set_mask, 0u);
    EXPECT_EQ(arg.reset_mask, 0400u);
}

TEST_F(attributes_dialog_test, TheTimeIsTheFilesInstantAndWrittenOnlyWithItsBox)
{
    auto arg = arg_of({"a"});
    const auto listed = arg.files.front()->modification_time;
    QDateTime picked;
    EXPECT_EQ(run(arg,
                  [&](ChangeAttributesDialog& up) {
                      picked = up.timePicker()->dateTime();
                      up.timePicker()->setDateTime(picked.addDays(-3));
                  }),
              0);
    EXPECT_EQ(picked.toSecsSinceEpoch(), listed.time_since_epoch().count());
    EXPECT_FALSE(arg.change_time);

    EXPECT_EQ(run(arg,
                  [&](ChangeAttributesDialog& up) {
                      up.dateBox()->setChecked(true);
                      EXPECT_TRUE(up.timePicker()->isEnabled());
                      up.timePicker()->setDateTime(QDateTime::fromSecsSinceEpoch(1500000000));
                  }),
              0);
    EXPECT_TRUE(arg.change_time);
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(arg.time).time_since_epoch().count(),
              1500000000);

    wyn_change_files_attributes_arg untouched = arg_of({"a"});
    EXPECT_EQ(
        run(
            untouched, [](ChangeAttributesDialog& up) { up.dateBox()->setChecked(true); }, false),
        1);
    EXPECT_FALSE(untouched.change_time);
    EXPECT_EQ(untouched.set_mask, 0u);
}

}  // namespace

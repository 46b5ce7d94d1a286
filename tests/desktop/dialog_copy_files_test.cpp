// The copy/move/pack dialog and its runner: the groups shown per action, retargeting on a new
// archive kind, validation, and the packing password that may still cancel everything.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "desktop/dialog_driver.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/test_support.h"
#include "ui/dialogs/copy_files_dialog.h"
#include "ui/dialogs/password_confirm_dialog.h"
#include "ui/jup_dialog_runners.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

using jup_test::when_modal;
using wyn::command::wyn_copy_move_files_arg;

constexpr auto c_copy = static_cast<std::int32_t>(wyn::wyn_action::copy_files);
constexpr auto c_move = static_cast<std::int32_t>(wyn::wyn_action::move_files);
constexpr auto c_pack = static_cast<std::int32_t>(wyn::wyn_action::pack_files);

wyn_copy_move_files_arg record(std::int32_t action, const std::string& target,
                               unsigned count = 3)
{
    wyn_copy_move_files_arg arg;
    arg.action = action;
    arg.target_path = target;
    arg.files_count = count;
    return arg;
}

wyn_copy_move_files_arg pack_record(bool encryption, bool split = false)
{
    wyn_copy_move_files_arg arg = record(c_pack, "zip://tmp/x/docs.zip");
    arg.pack_info.packer_type = wyn::packer_zip;
    arg.pack_info.enable_encryption = encryption;
    arg.pack_info.split_volumes = split;
    arg.pack_info.volume_size = 650 * 1048576ull;
    return arg;
}

bool same(const wyn_copy_move_files_arg& a, const wyn_copy_move_files_arg& b)
{
    return a.action == b.action && a.target_path == b.target_path &&
           a.files_count == b.files_count && a.pack_info.packer_type == b.pack_info.packer_type &&
           a.pack_info.enable_encryption == b.pack_info.enable_encryption &&
           a.pack_info.password == b.pack_info.password &&
           a.pack_info.split_volumes == b.pack_info.split_volumes &&
           a.pack_info.volume_size == b.pack_info.volume_size;
}

class copy_dialog_test : public ::testing::Test {
protected:
    copy_dialog_test() { jup_test::test_log().clear(); }

    // Runs the dialog alone on `arg`, doing `step` once it is up.
    int run(const wyn_copy_move_files_arg& arg, std::function<void(CopyFilesDialog&)> step)
    {
        when_modal<CopyFilesDialog>(std::move(step));
        return dialog.runModal(nullptr, &arg);
    }

    jup_test::test_registry registry;
    CopyFilesDialog dialog;
    PasswordConfirmDialog password;
};

TEST_F(copy_dialog_test, copy_and_move_show_only_the_target)
{
    for (const std::int32_t action : {c_copy, c_move}) {
        bool packer_shown = true;
        bool details_shown = true;
        QString title;
        const int result = run(record(action, "/tmp/target/"), [&](CopyFilesDialog& up) {
            packer_shown = up.packerRow()->isVisible();
            details_shown = up.detailsRow()->isVisible();
            title = up.windowTitle();
            up.targetBox()->setEditText(QStringLiteral("/tmp/other/"));
            up.okButton()->click();
        });
        EXPECT_EQ(result, 0) << action;
        EXPECT_FALSE(packer_shown) << action;
        EXPECT_FALSE(details_shown) << action;
        EXPECT_EQ(dialog.currentShowMode(), CopyFilesDialog::mode_copy);
        EXPECT_EQ(title, QString::fromStdString(registry.localize.get_copy_text(
                             static_cast<wyn::wyn_action>(action), 3)));
        EXPECT_EQ(dialog.getResult()->target_path, "/tmp/other/");
    }
    EXPECT_FALSE(jup_test::test_log().contains("localize not found"));
}

TEST_F(copy_dialog_test, pack_shows_details_when_chosen_and_collapsing_them_switches_off)
{
    int copy_height = 0;
    run(record(c_copy, "/tmp/t/"), [&](CopyFilesDialog& up) {
        copy_height = up.height();
        up.cancelButton()->click();
    });

    int pack_height = 0;
    int details_height = 0;
    bool details_shown = false;
    run(pack_record(true, true), [&](CopyFilesDialog& up) {
        details_shown = up.detailsRow()->isVisible();
        details_height = up.height();
        EXPECT_TRUE(up.encryptionBox()->isChecked());
        EXPECT_TRUE(up.splitBox()->isChecked());
        EXPECT_EQ(up.splitSizeBox()->currentText(), QStringLiteral("650 Mb"));
        up.detailsButton()->click();
        pack_height = up.height();
        EXPECT_FALSE(up.detailsRow()->isVisible());
        up.okButton()->click();
    });
    EXPECT_TRUE(details_shown);
    EXPECT_LT(copy_height, pack_height);
    EXPECT_LT(pack_height, details_height);
    EXPECT_EQ(dialog.currentShowMode(), CopyFilesDialog::mode_pack);
    EXPECT_FALSE(dialog.getResult()->pack_info.enable_encryption);
    EXPECT_FALSE(dialog.getResult()->pack_info.split_volumes);

    // A pack without encryption or split opens collapsed.
    run(pack_record(false), [&](CopyFilesDialog& up) {
        EXPECT_TRUE(up.packerRow()->isVisible());
        EXPECT_FALSE(up.detailsRow()->isVisible());
        up.cancelButton()->click();
    });
    EXPECT_EQ(dialog.currentShowMode(), CopyFilesDialog::mode_pack);
}

TEST_F(copy_dialog_test, choosing_an_archive_kind_rewrites_prefix_and_extension)
{
    struct kind_case {
        int index;
        std::string target;
        wyn::wyn_packer_type type;
    };
    const kind_case cases[] = {
        {1, "7z://tmp/x/docs.7z", wyn::packer_7z},
        {2, "tar://tmp/x/docs.tar", wyn::packer_tar},
        {0, "zip://tmp/x/docs.zip", wyn::packer_zip},
    };
    for (const auto& c : cases) {
        QString opened_with;
        run(pack_record(false), [&](CopyFilesDialog& up) {
            opened_with = up.targetBox()->currentText();
            up.packerBox()->setCurrentIndex(c.index);
            emit up.packerBox()->activated(c.index);
            up.okButton()->click();
        });
        // Filling the box from the record does not retarget; only the user's choice does.
        EXPECT_EQ(opened_with, QStringLiteral("zip://tmp/x/docs.zip"));
        EXPECT_EQ(dialog.getResult()->target_path, c.target);
        EXPECT_EQ(dialog.getResult()->pack_info.packer_type, c.type);
    }
}

TEST_F(copy_dialog_test, empty_target_or_unusable_split_size_keeps_the_dialog_open)
{
    struct refusal_case {
        const char* name;
        QString target;
        QString split_size;
    };
    const refusal_case cases[] = {
        {"empty_target", QString(), QStringLiteral("2Mb (EMAIL)")},
        {"zero_size", QStringLiteral("zip://tmp/x/docs.zip"), QStringLiteral("0")},
        {"zero_with_unit", QStringLiteral("zip://tmp/x/docs.zip"), QStringLiteral("0 Mb")},
        {"no_number", QStringLiteral("zip://tmp/x/docs.zip"), QStringLiteral("Mb")},
        {"empty_size", QStringLiteral("zip://tmp/x/docs.zip"), QString()},
    };
    for (const auto& c : cases) {
        bool open_after_ok = false;
        const int result = run(pack_record(false, true), [&](CopyFilesDialog& up) {
            up.targetBox()->setEditText(c.target);
            up.splitSizeBox()->setEditText(c.split_size);
            up.okButton()->click();
            open_after_ok = up.isVisible();
            up.targetBox()->setEditText(QStringLiteral("zip://tmp/x/docs.zip"));
            up.splitSizeBox()->setEditText(QStringLiteral("100Mb (ZIP)"));
            up.okButton()->click();
        });
        EXPECT_TRUE(open_after_ok) << c.name;
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(dialog.getResult()->pack_info.volume_size, 100 * 1048576ull) << c.name;
    }
}

TEST_F(copy_dialog_test, runner_writes_the_record_only_when_confirmed)
{
    wyn_copy_move_files_arg arg = record(c_move, "/tmp/a/");
    const wyn_copy_move_files_arg before = arg;
    when_modal<CopyFilesDialog>([](CopyFilesDialog& up) {
        up.targetBox()->setEditText(QStringLiteral("/tmp/typed/"));
        up.cancelButton()->click();
    });
    EXPECT_EQ(run_copy_move_dialog(dialog, password, nullptr, arg), 1);
    EXPECT_TRUE(same(arg, before));

    when_modal<CopyFilesDialog>([](CopyFilesDialog& up) {
        up.targetBox()->setEditText(QStringLiteral("/tmp/typed/"));
        up.okButton()->click();
    });
    EXPECT_EQ(run_copy_move_dialog(dialog, password, nullptr, arg), 0);
    EXPECT_EQ(arg.target_path, "/tmp/typed/");
    EXPECT_EQ(arg.action, c_move);
}

TEST_F(copy_dialog_test, cancelled_packing_password_cancels_and_leaves_no_password)
{
    // Confirmed pack with encryption, password prompt cancelled: cancelled, the record
    // edited as the dialog left it, and no password in it.
    wyn_copy_move_files_arg arg = pack_record(true);
    arg.pack_info.password = "stale";
    when_modal<CopyFilesDialog>([](CopyFilesDialog& up) {
        up.packerBox()->setCurrentIndex(1);
        emit up.packerBox()->activated(1);
        up.okButton()->click();
    });
    int password_mode = -1;
    when_modal<PasswordConfirmDialog>([&](PasswordConfirmDialog& up) {
        password_mode = up.currentMode();
        up.passwordField()->setText(QStringLiteral("never used"));
        up.confirmationField()->setText(QStringLiteral("never used"));
        up.cancelButton()->click();
    });
    EXPECT_EQ(run_copy_move_dialog(dialog, password, nullptr, arg), 1);
    EXPECT_EQ(password_mode, PasswordConfirmDialog::mode_new_password);
    EXPECT_EQ(arg.target_path, "7z://tmp/x/docs.7z");
    EXPECT_EQ(arg.pack_info.packer_type, wyn::packer_7z);
    EXPECT_TRUE(arg.pack_info.enable_encryption);
    EXPECT_TRUE(arg.pack_info.password.empty());

    // Confirmed: the password goes into the record, and nowhere else.
    when_modal<CopyFilesDialog>([](CopyFilesDialog& up) { up.okButton()->click(); });
    when_modal<PasswordConfirmDialog>([](PasswordConfirmDialog& up) {
        up.passwordField()->setText(QStringLiteral("s3cret"));
        up.confirmationField()->setText(QStringLiteral("s3cret"));
        up.okButton()->click();
    });
    EXPECT_EQ(run_copy_move_dialog(dialog, password, nullptr, arg), 0);
    EXPECT_EQ(arg.pack_info.password, "s3cret");
    EXPECT_TRUE(dialog.getResult()->pack_info.password.empty());
    EXPECT_TRUE(password.getPassword().isEmpty());

    // Without encryption no password is asked and none stays.
    when_modal<CopyFilesDialog>([](CopyFilesDialog& up) {
        up.encryptionBox()->setChecked(false);
        up.okButton()->click();
    });
    EXPECT_EQ(run_copy_move_dialog(dialog, password, nullptr, arg), 0);
    EXPECT_FALSE(arg.pack_info.enable_encryption);
    EXPECT_TRUE(arg.pack_info.password.empty());
}

TEST_F(copy_dialog_test, unedited_target_keeps_its_bytes)
{
    // A folder name that is not UTF-8 must reach the command unchanged.
    const std::string target = "/tmp/caf\xe9/";
    wyn_copy_move_files_arg arg = record(c_copy, target);
    when_modal<CopyFilesDialog>([](CopyFilesDialog& up) { up.okButton()->click(); });
    EXPECT_EQ(run_copy_move_dialog(dialog, password, nullptr, arg), 0);
    EXPECT_EQ(arg.target_path, target);

    // Choosing another archive kind rewrites prefix and extension, never the other bytes.
    wyn_copy_move_files_arg pack = pack_record(false);
    pack.target_path = "zip://tmp/caf\xe9/docs.zip";
    run(pack, [](CopyFilesDialog& up) {
        up.packerBox()->setCurrentIndex(1);
        emit up.packerBox()->activated(1);
        up.okButton()->click();
    });
    EXPECT_EQ(dialog.getResult()->target_path, "7z://tmp/caf\xe9/docs.7z");
}

// Typing into such a target changes only what was typed: the bytes before and after keep
// their value.
TEST_F(copy_dialog_test, edited_target_keeps_the_bytes_the_user_did_not_edit)
{
    const struct {
        const char* name;
        std::string shown;
        std::function<void(QLineEdit*)> edit;
        std::string expected;
    } cases[] = {
        {"typed at the end", "/tmp/dst\xff\xfe",
         [](QLineEdit* line) {
             QTest::keyClick(line, Qt::Key_End);
             QTest::keyClicks(line, "/sub");
         },
         "/tmp/dst\xff\xfe/sub"},
        {"a part replaced", "/tmp/a\xff/b\xfe/c",
         [](QLineEdit* line) {
             line->setText(line->text().replace(QStringLiteral("/b"), QStringLiteral("/é")));
         },
         "/tmp/a\xff/\xc3\xa9\xfe/c"},
        {"valid names around", "/tmp/ä\xff😀",
         [](QLineEdit* line) {
             QTest::keyClick(line, Qt::Key_End);
             QTest::keyClicks(line, "x");
         },
         "/tmp/ä\xff😀x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wyn_copy_move_files_arg arg = record(c_copy, c.shown);
        when_modal<CopyFilesDialog>([&](CopyFilesDialog& up) {
            c.edit(up.targetBox()->lineEdit());
            up.okButton()->click();
        });
        EXPECT_EQ(run_copy_move_dialog(dialog, password, nullptr, arg), 0);
        EXPECT_EQ(arg.target_path, c.expected);
    }
}

}  // namespace

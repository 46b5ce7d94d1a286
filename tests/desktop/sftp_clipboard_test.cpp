// The clipboard between a server panel and a local panel: a file cut in an SFTP panel (sshd
// on 127.0.0.1) and pasted into a local folder is moved there through the move command,
// whole, and is gone from the server.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/panel/wyn_context.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "net/sftp_test_support.h"
#include "packers/jup_net/wyn_net_filesystem.h"
#include "support/cursor_view.h"
#include "support/fake_services.h"
#include "support/qt_test_app.h"
#include "support/recording_handler.h"
#include "support/test_support.h"
#include "ui/jup_file_clipboard.h"

namespace {

[[maybe_unused]] auto* const qt_app = jup_test::add_qt_application();

namespace fs = std::filesystem;

TEST(sftp_clipboard, a_file_cut_in_a_server_panel_moves_into_a_local_panel)
{
    jup_test::test_log();
    jup_test::sshd_server server;
    jup_test::temp_dir local_dir;
    jup_test::test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    reg.options.set_value_int(wyn::net::c_connect_timeout_key, 30000);
    reg.options.set_value_int(wyn::net::c_read_timeout_key, 30000);
    auto network = std::make_shared<wyn::net::wyn_net_filesystem>(nullptr);
    reg.filesystem_man.add_filesystem(network);
    reg.processor.init();

    // Every byte value, and more than one transfer block.
    std::string content;
    for (int i = 0; i < 300000; ++i) content += static_cast<char>(i * 7 % 256);
    jup_test::write_file(server.root + "/cut me.bin", content);
    const std::string folder =
        "sftp://root@127.0.0.1:" + std::to_string(server.port) + server.root;
    jup_test::recording_handler handler;
    auto file = network->create_file_by_path(folder + "/cut me.bin", handler);
    ASSERT_TRUE(file) << server.log();

    jup_test::cursor_view source_view;
    wyn::wyn_context source(wyn::location_left, true, 4);
    source.init(&source_view, nullptr);
    source.set_content(network, wyn::wyn_file_list{file}, folder, false);
    source.change_selection(wyn::select_mode_all);
    ASSERT_TRUE(jup_clipboard_put(source, true));

    jup_test::cursor_view target_view;
    wyn::wyn_context target(wyn::location_right, true, 4);
    target.init(&target_view, nullptr);
    target.set_current_path(local_dir.path(), 0);
    ASSERT_TRUE(jup_clipboard_paste(target));

    const fs::path moved = local_dir / "cut me.bin";
    const fs::path left_behind = server.root + "/cut me.bin";
    // To the move's end, not only until the file has arrived: its worker then still lists
    // the server folder again, posts the notices and closes its progress row, all through
    // the services, which must outlive it.
    EXPECT_TRUE(jup_test::pump_until(reg, [&] {
        reg.filesystem_man.process_idle();
        reg.processor.process_idle();
        return reg.processor.running_count() == 0;
    }));
    EXPECT_EQ(jup_test::read_file(moved), content);
    EXPECT_FALSE(fs::exists(left_behind));
    // The clipboard now offers the moved file where it is, as a copy.
    const jup_clipboard_contents after = jup_read_file_clipboard();
    EXPECT_EQ(after.paths, std::list<std::string>{moved});
    EXPECT_FALSE(after.cut);

    network->unmount_volume(folder, handler);
    network->on_idle();
}

}  // namespace

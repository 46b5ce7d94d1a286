/*
 * Chains two nested commands: the first part's completion starts the second, the second's
 * finalizes the pair, and an error of either goes to the pair's on_error. The chain advances
 * through the callbacks that set_callback installs, so they must be in place before do_invoke.
 */
#include "packers/jup_net/wyn_ftp_folder_commands.h"

namespace wyn::net::ftp {

void wyn_ftp_command_pair::set_callback(complete_callback complete, error_callback error)
{
    wyn_ftp_command::set_callback(std::move(complete), std::move(error));
    // The parts belong to the pair, so a shared pointer in their callbacks would be a cycle that
    // keeps both alive.
    const std::weak_ptr<wyn_net_command> weak = weak_from_this();
    auto relay = [weak](const wyn_net_result& result) {
        if (auto self = weak.lock())
            self->on_error(result);
    };
    first_part().set_callback(
        [weak] {
            auto self = std::static_pointer_cast<wyn_ftp_command_pair>(weak.lock());
            // A completion that arrives once the pair no longer runs must not start the second
            // part.
            if (self && self->is_running())
                self->second_part().invoke("on_first_complete");
        },
        relay);
    second_part().set_callback(
        [weak] {
            auto self = std::static_pointer_cast<wyn_ftp_command_pair>(weak.lock());
            if (self && self->is_running())
                self->finalize();
        },
        relay);
}

void wyn_ftp_command_pair::do_invoke()
{
    if (needs_first())
        first_part().invoke("do_invoke");
    else
        second_part().invoke("do_invoke");
}

void wyn_ftp_command_pair::on_cancelled()
{
    // The pair does not record which part is running, so both are told.
    first_part().cancel();
    second_part().cancel();
}

wyn_ftp_command_rename_file::wyn_ftp_command_rename_file(
    std::shared_ptr<wyn_net_connection> connection, wyn_call_type call_type,
    std::shared_ptr<wyn_net_progress> progress)
    : wyn_ftp_command_pair(connection, call_type, progress),
      rnfr_(std::make_shared<wyn_ftp_command_rnfr>(connection, call_nested, progress)),
      rnto_(std::make_shared<wyn_ftp_command_rnto>(connection, call_nested, progress))
{
}

}  // namespace wyn::net::ftp

/*
 * Drives the login as a chain of nested commands that share one connection. set_callback() links
 * them: the completion of one invokes the next, the last one calls finalize(), and a failed step
 * is reported through on_error(). do_invoke() starts only the first command, so set_callback() has
 * to come before it; otherwise nothing would follow the greeting. A cancel is passed on to the
 * whole chain.
 */
#include "packers/jup_net/wyn_ftp_login.h"

#include "wyn_log.h"

namespace wyn::net::ftp {

// All the steps exist from the start, not only once they are reached: set_user() and
// set_password() write into user_ and pass_ before the login runs, and directory() and utf8() read
// pwd_ and feat_ after it.
wyn_ftp_command_login::wyn_ftp_command_login(std::shared_ptr<wyn_net_connection> connection,
                                             wyn_call_type call_type,
                                             std::shared_ptr<wyn_net_progress> progress)
    : wyn_ftp_command(connection, call_type, progress),
      connect_(std::make_shared<wyn_ftp_command_connect>(connection, call_nested, progress)),
      user_(std::make_shared<wyn_ftp_command_user>(connection, call_nested, progress)),
      pass_(std::make_shared<wyn_ftp_command_pass>(connection, call_nested, progress)),
      syst_(std::make_shared<wyn_ftp_command_syst>(connection, call_nested, progress)),
      feat_(std::make_shared<wyn_ftp_command_feat>(connection, call_nested, progress)),
      opts_(std::make_shared<wyn_ftp_command_opts>(connection, call_nested, progress)),
      pwd_(std::make_shared<wyn_ftp_command_pwd>(connection, call_nested, progress)),
      pbsz_(std::make_shared<wyn_ftp_command_pbsz>(connection, call_nested, progress)),
      prot_(std::make_shared<wyn_ftp_command_prot>(connection, call_nested, progress))
{
}

// Calls shared_from_this(), so the login must already be owned by a shared_ptr; this wiring cannot
// be moved into the constructor.
void wyn_ftp_command_login::set_callback(complete_callback complete, error_callback error)
{
    wyn_ftp_command::set_callback(std::move(complete), std::move(error));
    // Weak: a step that never runs keeps its callback, which must not keep the login alive.
    const std::weak_ptr<wyn_ftp_command_login> weak =
        std::static_pointer_cast<wyn_ftp_command_login>(shared_from_this());
    auto relay = [weak](const wyn_net_result& result) {
        if (auto self = weak.lock())
            self->on_error(result);
    };
    // Wraps `next` so that it runs only while the login exists and is still running; a reply that
    // arrives after the login has ended starts no further command. `log_line` is kept as a bare
    // pointer, so pass only string literals or text that outlives the callbacks.
    auto step = [weak](const char* log_line, auto next) {
        return [weak, log_line, next] {
            auto self = weak.lock();
            if (!self || !self->is_running())
                return;
            WYN_LOG(2) << log_line;
            next(*self);
        };
    };
    connect_->set_callback(step("FTP: initial invite is received",
                                [](wyn_ftp_command_login& self) {
                                    self.user_->invoke("on_login_complete");
                                }),
                           relay);
    // Both ways past the password meet here: PASS accepted, or USER accepted with need_password
    // false, where SYST follows USER directly.
    auto after_password = [](wyn_ftp_command_login& self) {
        WYN_LOG(2) << "FTP: password complete";
        self.syst_->invoke("on_pass_complete");
    };
    user_->set_callback(step("FTP: user command is complete",
                             [after_password](wyn_ftp_command_login& self) {
                                 if (self.user_->need_password)
                                     self.pass_->invoke("on_user_complete");
                                 else
                                     after_password(self);
                             }),
                        relay);
    // Not built with step(): after_password writes the log line itself, since it also runs without
    // PASS, so only the guard is repeated here.
    pass_->set_callback(
        [weak, after_password] {
            auto self = weak.lock();
            if (self && self->is_running())
                after_password(*self);
        },
        relay);
    syst_->set_callback(step("FTP: syst complete",
                             [](wyn_ftp_command_login& self) {
                                 self.feat_->invoke("on_syst_complete");
                             }),
                        relay);
    feat_->set_callback(step("FTP: feat complete",
                             [](wyn_ftp_command_login& self) {
                                 self.opts_->invoke("on_feat_complete");
                             }),
                        relay);
    opts_->set_callback(step("FTP: opts complete",
                             [](wyn_ftp_command_login& self) {
                                 self.pwd_->invoke("on_opts_complete");
                             }),
                        relay);
    // Without TLS the login is finished after this step and the last two commands never run.
    pwd_->set_callback(step("FTP: pwd complete",
                            [](wyn_ftp_command_login& self) {
                                // Over TLS the data connections are protected as well.
                                if (self.get_connection()->is_secure())
                                    self.pbsz_->invoke("on_pwd_complete");
                                else
                                    self.finalize();
                            }),
                       relay);
    pbsz_->set_callback(step("FTP: pbsz complete",
                             [](wyn_ftp_command_login& self) {
                                 self.prot_->invoke("on_pbsz_complete");
                             }),
                        relay);
    prot_->set_callback(step("FTP: prot complete",
                             [](wyn_ftp_command_login& self) { self.finalize(); }),
                        relay);
}

// Does not track which step is active: cancel() also goes to steps that have not started or are
// already over.
void wyn_ftp_command_login::on_cancelled()
{
    connect_->cancel();
    user_->cancel();
    pass_->cancel();
    syst_->cancel();
    feat_->cancel();
    opts_->cancel();
    pwd_->cancel();
    pbsz_->cancel();
    prot_->cancel();
}

void wyn_ftp_command_login::do_invoke()
{
    connect_->invoke("do_invoke");
}

}  // namespace wyn::net::ftp

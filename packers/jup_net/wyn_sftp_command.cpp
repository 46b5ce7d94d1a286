/*
 * Runs the SFTP operations as commands that mostly hand a request to the connection and end in
 * finalize or on_error once its completion runs; taking the start folder and changing the current
 * one end at once. The login chains three commands, where the success of one starts the next. The
 * folder listing is a loop: open, one read per entry, then the volume statistics. Completions own
 * their command, so it outlives the requests that write into its members. The collected entries
 * become file objects only in get_content.
 */
#include "packers/jup_net/wyn_sftp_command.h"

#include <cerrno>
#include <chrono>

#include "packers/jup_net/wyn_net_filesystem.h"
#include "packers/jup_net/wyn_net_url.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::net::ssh {

using boost::system::error_code;

namespace {

constexpr std::size_t c_name_buffer_size = 1024;
// The file type is in the top four bits of the 16-bit mode: 0x41ED (a folder with rights 0755)
// masked with 0xF000 gives 0x4000.
constexpr unsigned long c_type_mask = 0xF000;
constexpr unsigned long c_type_directory = 0x4000;
// The execute bits of owner, group and others; one of them is enough to mark a file executable.
constexpr unsigned long c_execute_bits = 0111;

void add_progress(const std::shared_ptr<wyn_net_progress>& progress, const std::string& text)
{
    if (progress)
        progress->add_text(text, progress_entry_reply);
}

// A name a folder of ours can hold: a server could send anything.
bool usable_name(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

wyn_net_status ssh_status_of(const error_code& code)
{
    // The cases below are errno values, which have that meaning only in the system category; an
    // equal number from another category must not be matched against them.
    if (code.category() != boost::system::system_category())
        return net_error_generic;
    switch (code.value()) {
    case EACCES:
        return net_login_error;
    case ENOTCONN:
        return net_error_connecting;
    case ECONNRESET:
        return net_error_reading;
    case EOPNOTSUPP:
        return net_error_unsupported;
    case EFAULT:
        return net_unexpected_data;
    default:
        return net_error_generic;
    }
}

void wyn_ssh_command::on_recv(const std::string& data)
{
    WYN_LOG(1) << "SSH: recv \"" << wyn::print::print_text(data) << "\"";
}

void wyn_ssh_command::on_complete(const error_code& code)
{
    if (!code)
        finalize();
    else
        on_error({ssh_status_of(code), {}});
}

wyn_sftp_connection& wyn_ssh_command::sftp_connection() const
{
    // The cast is unchecked: these commands must be created with an SFTP connection, and it must
    // still be set when this is called.
    return static_cast<wyn_sftp_connection&>(*get_connection());
}

ssh_completion wyn_ssh_command::completion()
{
    // Only the error code decides the outcome; the integer result is ignored. The command must
    // already be owned by a shared_ptr, or shared_from_this throws.
    return [self = std::static_pointer_cast<wyn_ssh_command>(shared_from_this())](
               const error_code& code, int) { self->on_complete(code); };
}

void wyn_sftp_command::log_path() const
{
    WYN_LOG(2) << get_name() << ": path = \"" << wyn::print::print_text(path_) << "\"";
}

void wyn_ssh_command_authorize::do_invoke()
{
    add_progress(get_progress(), "SSH Authorization");
    add_progress(get_progress(), "User: " + user);
    // A fixed mask, so the progress text shows neither the password nor its length.
    add_progress(get_progress(), "Password: ******");
    static_cast<wyn_ssh_connection&>(*get_connection()).authorize(user, password, completion());
}

void wyn_ssh_command_open::do_invoke()
{
    add_progress(get_progress(), "Opening SFTP channel");
    sftp_connection().open_channel(completion());
}

void wyn_sftp_command_pwd::do_invoke()
{
    log_path();
    // The path set by the login is only logged; the result is the root whatever it says.
    resolved_ = "/";
    finalize();
}

template <typename pwd_command>
wyn_ssh_command_login<pwd_command>::wyn_ssh_command_login(
    std::shared_ptr<wyn_net_connection> connection, wyn_call_type call_type,
    std::shared_ptr<wyn_net_progress> progress)
    : wyn_ssh_command(connection, call_type, progress),
      authorize_(std::make_shared<wyn_ssh_command_authorize>(connection, call_nested, progress)),
      open_(std::make_shared<wyn_ssh_command_open>(connection, call_nested, progress)),
      pwd_(std::make_shared<pwd_command>(connection, call_nested, progress))
{
    pwd_->set_path(c_macro_home_dir);
}

template <typename pwd_command>
void wyn_ssh_command_login<pwd_command>::set_callback(complete_callback complete,
                                                      error_callback error)
{
    // The steps are linked here and not in the constructor, because shared_from_this works only
    // once a shared_ptr owns the login. This call must therefore come before the login is invoked,
    // or no step would start its successor.
    wyn_ssh_command::set_callback(std::move(complete), std::move(error));
    // Weak: a step that never runs keeps its callback, which must not keep the login alive.
    const std::weak_ptr<wyn_ssh_command_login> weak =
        std::static_pointer_cast<wyn_ssh_command_login>(shared_from_this());
    // All three steps share this failure path. Since only a success callback invokes the next
    // step, the first failure also stops the chain.
    auto relay = [weak](const wyn_net_result& result) {
        if (auto self = weak.lock())
            self->on_error(result);
    };
    authorize_->set_callback(
        [weak] {
            if (auto self = weak.lock()) {
                WYN_LOG(1) << "SFTP: authorization is OK";
                self->open_->invoke("on_auth_complete");
            }
        },
        relay);
    open_->set_callback(
        [weak] {
            if (auto self = weak.lock()) {
                WYN_LOG(1) << "SFTP: channel is ready";
                self->pwd_->invoke("on_open_complete");
            }
        },
        relay);
    pwd_->set_callback(
        [weak] {
            if (auto self = weak.lock()) {
                WYN_LOG(1) << "SFTP: channel is ready";
                self->finalize();
            }
        },
        relay);
}

template <typename pwd_command>
void wyn_ssh_command_login<pwd_command>::do_invoke()
{
    authorize_->invoke("do_invoke");
}

template <typename pwd_command>
std::string wyn_ssh_command_login<pwd_command>::get_initial_path() const
{
    // Empty until the last step has run, so an early caller gets the file system root.
    const std::string& resolved = pwd_->get_resolved();
    return resolved.empty() ? std::string(c_filesystem_root) : resolved;
}

// The template's members are defined in this file only, and the header declares this instantiation
// extern. A login with another start folder command needs its own line here.
template class wyn_ssh_command_login<wyn_sftp_command_pwd>;

void wyn_sftp_command_cwd::do_invoke()
{
    log_path();
    // The server is not asked, so a folder that does not exist shows up only in a later request.
    sftp_connection().set_current_dir(path_);
    finalize();
}

void wyn_sftp_command_make_dir::do_invoke()
{
    log_path();
    add_progress(get_progress(), "Making directory...");
    sftp_connection().make_directory(path_, completion());
}

void wyn_sftp_command_del_dir::do_invoke()
{
    log_path();
    add_progress(get_progress(), "Deleting directory...");
    sftp_connection().remove_directory(path_, completion());
}

void wyn_sftp_command_del_file::do_invoke()
{
    log_path();
    add_progress(get_progress(), "Deleting file...");
    sftp_connection().remove(path_, completion());
}

void wyn_sftp_command_rename_file::do_invoke()
{
    log_path();
    add_progress(get_progress(), "Renaming...");
    sftp_connection().rename(path_, new_path, completion());
}

wyn_sftp_command_get_dir::wyn_sftp_command_get_dir(std::shared_ptr<wyn_net_connection> connection,
                                                   wyn_call_type call_type,
                                                   std::shared_ptr<wyn_net_progress> progress)
    : wyn_sftp_command(std::move(connection), call_type, std::move(progress))
{
    // The default is the connection's current folder at construction; a later change of folder
    // does not move this listing, while set_path before the run replaces it.
    path_ = sftp_connection().get_current_dir();
}

wyn_sftp_command_get_dir::~wyn_sftp_command_get_dir()
{
    // The handle stays open after the last read and is closed here, whether the listing succeeded
    // or failed midway. It is null if the folder was never opened.
    if (handle_ && get_connection())
        sftp_connection().close_handle(handle_);
}

void wyn_sftp_command_get_dir::do_invoke()
{
    log_path();
    add_progress(get_progress(), "Get directory contents");
    add_progress(get_progress(), "Opening directory...");
    auto self = std::static_pointer_cast<wyn_sftp_command_get_dir>(shared_from_this());
    sftp_connection().open_directory(path_, &handle_, [self](const error_code& code, int) {
        // -1: the folder is open, the reading starts.
        self->on_read(code, -1);
    });
}

// Handles the result of the opening and of each read, then starts the next read. The count is -1
// after the opening, the name's length for an entry and 0 at the end: a folder with the entries a
// and bc goes through -1, 1, 2, 0.
void wyn_sftp_command_get_dir::on_read(const error_code& code, int count)
{
    // A completion that arrives after the command has ended is dropped, so it neither ends it
    // twice nor starts another request.
    if (!is_running())
        return;
    if (code) {
        on_error({ssh_status_of(code), {}});
        return;
    }
    if (count == -1) {
        add_progress(get_progress(), "Directory is opened");
        WYN_LOG(2) << "SFTP/READDIR: operation is started";
    } else if (count > 0) {
        // Cuts the buffer from its full size to the name received; the zero bytes left behind it
        // would make usable_name reject every shorter name.
        name_.resize(static_cast<std::size_t>(count));
        if (usable_name(name_)) {
            // Entries are keyed by name, so a name sent twice is listed once, with the attributes
            // that came last.
            entries_[name_] = attributes_;
            WYN_LOG(2) << "SFTP/READDIR FILE: \"" << wyn::print::print_text(name_) << "\"";
        } else {
            WYN_LOG(0) << "SFTP/READDIR: an entry with an unusable name is skipped";
        }
    } else if (count == 0) {
        add_progress(get_progress(), "Getting volume stat...");
        WYN_LOG(2) << "SFTP/READDIR: done, get the stat";
        auto self = std::static_pointer_cast<wyn_sftp_command_get_dir>(shared_from_this());
        sftp_connection().get_vstat(path_, &statistics_, [self](const error_code& code, int) {
            self->on_stat(code);
        });
        return;
    } else {
        // A failure that came without an error code is a failure still.
        on_error({net_unexpected_data, {}});
        return;
    }
    // The buffer was cut to the previous name and needs its full size again. Clearing the
    // attributes keeps values of the previous entry from showing up in one that lacks them. Both
    // members are written by the request, so they must not be touched until its completion runs.
    name_.assign(c_name_buffer_size, '\0');
    attributes_ = {};
    auto self = std::static_pointer_cast<wyn_sftp_command_get_dir>(shared_from_this());
    sftp_connection().read_directory(handle_, name_.data(), name_.size(), &attributes_,
                                     [self](const error_code& code, int result) {
                                         self->on_read(code, result);
                                     });
}

void wyn_sftp_command_get_dir::on_stat(const error_code& code)
{
    WYN_LOG(2) << "SFTP/READDIR: stat is done, finalize";
    // A server without file-system statistics still gives its listing.
    if (code)
        statistics_ = {};
    // Both outcomes finalize, because the entries are complete by now.
    finalize();
}

void wyn_sftp_command_get_dir::get_content(const wyn_net_server_info& server,
                                           std::shared_ptr<wyn_filesystem> filesystem,
                                           wyn_file_list& out) const
{
    // Taken once, so that all entries without a modification time get the same one, in whole
    // seconds.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    for (const auto& [name, attributes] : entries_) {
        if (name == c_current_directory_name || name == c_parent_directory_name)
            continue;
        std::uint32_t flags = 0;
        // Links are plain entries: no walk descends into them.
        if ((attributes.permissions & c_type_mask) == c_type_directory)
            flags = file_flag_directory;
        else if (attributes.permissions & c_execute_bits)
            flags = file_flag_executable;
        // Reading the first character is valid because on_read lets no empty name into the map.
        if (name[0] == '.')
            flags |= file_flag_hidden;
        // A time of 0 counts as not given and is replaced by the current time.
        const wyn_time modified =
            attributes.mtime ? wyn_time(std::chrono::seconds(attributes.mtime)) : now;
        const std::string path = url::build(server.protocol, server.get_user(), {}, server.host,
                                            server.port, path_, name);
        auto file = std::make_shared<wyn_net_file>(
            filesystem, path, attributes.filesize, modified, flags,
            static_cast<std::uint32_t>(attributes.permissions));
        // The name starts after the folder's URL, as in every listing.
        file->name_offset = static_cast<std::int32_t>(path.size() - name.size() - 1);
        out.push_back(std::move(file));
    }
}

}  // namespace wyn::net::ssh

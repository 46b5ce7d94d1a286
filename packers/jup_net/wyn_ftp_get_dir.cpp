/*
 * Lists one remote folder through nested commands, where each completion callback invokes the next
 * step and the base transfer takes over once TYPE is sent. The listing text gathers in listing_
 * and is parsed once. finalize is entered again after each link probe and ends the transfer when
 * no probe is left. get_content then turns the stored entries into file objects, while
 * parse_folder_content does so for text handed to it, without a connection.
 */
#include "packers/jup_net/wyn_ftp_get_dir.h"

#include <chrono>

#include "packers/jup_net/wyn_net_filesystem.h"
#include "packers/jup_net/wyn_net_url.h"
#include "wyn_log.h"

namespace wyn::net::ftp {

namespace {

wyn_time now()
{
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// Avoids a double slash at the root: "/" and "a" give "/a", "/pub" and "a" give "/pub/a".
std::string child_path(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// name_offset is counted back from the end of the URL: 20 characters with a name of 5 give 14, the
// index just before the name.
void append_files(const std::vector<wyn_ftp_listing_entry>& entries, const std::string& folder,
                  const wyn_net_server_info& info,
                  const std::shared_ptr<wyn_filesystem>& filesystem, wyn_file_list& out)
{
    for (const auto& entry : entries) {
        const std::string url = url::build(info.protocol, info.get_user(), {}, info.host,
                                           info.port, folder, entry.name);
        auto file = std::make_shared<wyn_net_file>(filesystem, url, entry.size, entry.time,
                                                   entry.flags, entry.native);
        // The name starts after the folder's URL, as in every listing.
        file->name_offset = static_cast<std::int32_t>(url.size() - entry.name.size() - 1);
        out.push_back(std::move(file));
    }
}

}  // namespace

void wyn_ftp_command_probe_folder::process_ftp_response(std::uint32_t code,
                                                        const std::string& text,
                                                        wyn_net_result& result)
{
    // 421 means that the server is closing the control connection, which says nothing about the
    // path, so it goes to the base class with the other codes.
    if ((code >= 200 && code <= 299) || (code >= 400 && code <= 599 && code != 421)) {
        folder = code <= 299;
        // A refusal such as 550 is an answer here; left as an error it would fail the whole
        // listing.
        result = {};
        return;
    }
    wyn_ftp_command_line::process_ftp_response(code, text, result);
}

wyn_ftp_command_get_dir::wyn_ftp_command_get_dir(std::shared_ptr<wyn_net_connection> connection,
                                                 wyn_call_type call_type,
                                                 std::shared_ptr<wyn_net_progress> progress)
    : wyn_ftp_command_transfer(connection, call_type, progress),
      pwd_(std::make_shared<wyn_ftp_command_pwd>(connection, call_nested, progress)),
      cwd_(std::make_shared<wyn_ftp_command_cwd>(connection, call_nested, progress)),
      list_(std::make_shared<wyn_ftp_command_list>(connection, call_nested, progress))
{
    type_command()->mode = 0;
}

void wyn_ftp_command_get_dir::set_callback(complete_callback complete, error_callback error)
{
    wyn_ftp_command_transfer::set_callback(std::move(complete), std::move(error));
    bind_part(*pwd_, &wyn_ftp_command_get_dir::on_pwd_complete);
    bind_part(*cwd_, &wyn_ftp_command_get_dir::on_cwd_complete);
    bind_part(*list_, &wyn_ftp_command_get_dir::on_transfer_complete);
}

void wyn_ftp_command_get_dir::do_invoke()
{
    // pwd_->directory holds the folder from set_folder or the one PWD reports, so the later steps
    // read a single field.
    if (pwd_->directory.empty()) {
        pwd_->invoke("do_invoke");
        return;
    }
    on_pwd_complete();
}

void wyn_ftp_command_get_dir::on_pwd_complete()
{
    // LIST names the folder again after the CWD, so the path should be absolute: a relative "pub"
    // would be looked up inside "pub".
    list_->argument_text = pwd_->directory;
    cwd_->directory = pwd_->directory;
    cwd_->invoke("on_pwd_complete");
}

void wyn_ftp_command_get_dir::on_cwd_complete()
{
    type_command()->invoke("init_transfer");
}

std::shared_ptr<wyn_net_incoming_connection> wyn_ftp_command_get_dir::do_create_data_connection()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - create data connection";
    listing_.str({});
    // The data connection writes through a plain pointer to listing_, so this command has to
    // outlive it.
    return wyn_ftp_data_connection<std::ostringstream>::create(
        get_connection()->transport(), &listing_, c_ftp_listing_limit, get_connection());
}

void wyn_ftp_command_get_dir::do_init_transfer()
{
    WYN_LOG(2) << "ftp: " << get_name() << " command - init transfer";
    list_->invoke("do_init_transfer");
}

void wyn_ftp_command_get_dir::on_cancelled()
{
    wyn_ftp_command_transfer::on_cancelled();
    pwd_->cancel();
    cwd_->cancel();
    list_->cancel();
    if (probe_)
        probe_->cancel();
}

void wyn_ftp_command_get_dir::parse_entries()
{
    // A second parse would discard the link kinds that the probes have set.
    if (parsed_)
        return;
    parsed_ = true;
    entries_ = parse_listing(listing(), now());
    // These are indexes into entries_, which must not be reordered or shortened while probes are
    // pending.
    unknown_links_ = resolve_links(entries_);
}

void wyn_ftp_command_get_dir::finalize()
{
    if (!parsed_) {
        parse_entries();
        // With 70 unknown links, 64 are probed and 6 keep the directory flag they got in parsing.
        if (unknown_links_.size() > c_ftp_link_probe_limit) {
            WYN_LOG(1) << "ftp: " << unknown_links_.size() - c_ftp_link_probe_limit
                       << " links of the listing are not tried and are listed as folders";
            unknown_links_.resize(c_ftp_link_probe_limit);
        }
    }
    if (next_probe_ < unknown_links_.size()) {
        probe_next_link();
        return;
    }
    wyn_ftp_command_transfer::finalize();
}

void wyn_ftp_command_get_dir::probe_next_link()
{
    const wyn_ftp_listing_entry& link = entries_[unknown_links_[next_probe_]];
    probe_ = std::make_shared<wyn_ftp_command_probe_folder>(get_connection(), call_nested,
                                                            get_progress());
    // A successful probe changes the server's current folder, so the next link needs its full path
    // rather than its bare name.
    probe_->path = child_path(pwd_->directory, link.name);
    bind_part(*probe_, &wyn_ftp_command_get_dir::on_probe_complete);
    probe_->invoke("probe_link");
}

void wyn_ftp_command_get_dir::on_probe_complete()
{
    // The index moves on before finalize runs, or the same link would be probed again.
    set_link_kind(entries_[unknown_links_[next_probe_++]], probe_->folder);
    finalize();
}

void wyn_ftp_command_get_dir::get_content(const wyn_net_server_info& info,
                                          const std::shared_ptr<wyn_filesystem>& filesystem,
                                          wyn_file_list& out)
{
    parse_entries();
    append_files(entries_, pwd_->directory, info, filesystem, out);
}

const std::string& wyn_ftp_command_get_dir::listing()
{
    // The text is copied from the stream once and then kept, so a call before the data is complete
    // would freeze a partial listing.
    if (text_.empty())
        text_ = listing_.str();
    return text_;
}

void parse_folder_content(const std::string& text, const std::string& folder,
                          const wyn_net_server_info& info,
                          const std::shared_ptr<wyn_filesystem>& filesystem, bool,
                          wyn_file_list& out)
{
    auto entries = parse_listing(text, now());
    // The returned indexes of undecided links are dropped, as there is no connection here to probe
    // them with.
    resolve_links(entries);
    append_files(entries, folder, info, filesystem, out);
}

}  // namespace wyn::net::ftp

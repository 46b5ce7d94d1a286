/*
 * A worker fetches a small XML index and compares its build number with the installed one; a newer
 * build that the user has not ignored goes through the traverse queue to the update dialog.
 * `do_work` passes its gates in a fixed order (date, address, download, parse, comparison), and
 * the first one that fails ends the run. What lasts between runs is kept in the options store: the
 * day of the last check, the ignored build and the address. The dialog's answer arrives in
 * `finalize`, which may write the ignored build that a later run reads.
 */
#include "core/commands/wyn_check_update_command.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <ctime>
#include <sstream>

#include "wyn_dialogs_args.h"
#include "wyn_log.h"

namespace wyn::command {

namespace {

const char* const c_last_checked_key = "update.last_checked_time";
const char* const c_ignored_build_key = "update.ignored_build";
const char* const c_location_key = "update.uic_location";

// Logs an exception of a failed step as the top-level handlers do, without a dialog.
void log_exception(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const wyn_exception*>(&e))
        process_wyn_exception(*own, false);
    else
        process_std_exception(e);
}

// Takes a failed download as the silent handler does, and remembers that it failed: a server
// that was never reached is no answer, and the day is not counted as checked.
class download_failure_handler final : public wyn_error_handler {
public:
    // One question is enough to set `failed`, even when it is answered with ignore, so a download
    // that returns normally can still count as failed. The mildest permitted answer is taken:
    // ignore before skip, and abort when `allowed` contains neither.
    wyn_error_action process_error(const wyn_file_exception&, unsigned allowed) override
    {
        failed = true;
        return (allowed & action_ignore) ? action_ignore
               : (allowed & action_skip) ? action_skip
                                         : action_abort;
    }
    bool failed = false;
};

// Returns 0 for anything that is not a plain number, and `parse` refuses 0. "1204" gives 1204,
// while "1.2", "-5" or digits with a space around them give 0.
std::uint32_t parse_build_number(const std::string& text)
{
    // Nine digits reach at most 999999999, which fits the unsigned result and the int used by the
    // options store, so `stoul` cannot throw.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<std::uint32_t>(std::stoul(text));
}

}  // namespace

bool is_https_address(const std::string& address)
{
    static const std::string prefix = "https://";
    // The prefix alone (8 characters) is refused: at least one more must follow. The test also
    // keeps `address[i]` in range below.
    if (address.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = address[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// `do_work` only compares this text for equality with the stored one. A change of format would
// make the stored day look like another day and allow one more check.
std::string get_current_time_as_string()
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    // `tm_mon` counts from 0 and `tm_year` from 1900: 17, 11 and 126 give "17/Dec/2026".
    return std::to_string(utc.tm_mday) + "/" + months[utc.tm_mon] + "/" +
           std::to_string(utc.tm_year + 1900);
}

// ------------------------------------------------------------------------------------------
// Settings

std::string wyn_check_update_settings::get_update_location()
{
    wyn_options_face& options = get_services()->options;
    const std::string location = options.get_string(c_location_key, "");
    options.set_string(c_location_key, location);
    return location;
}

std::string wyn_check_update_settings::get_update_index_url(const std::string& location,
                                                            std::uint32_t build)
{
    // The query is appended as is, so the location must not already carry one: build 1204 adds
    // "?build_no=1204".
    return location + "?build_no=" + std::to_string(build);
}

std::string wyn_check_update_settings::get_last_checked_time()
{
    return get_services()->options.get_string(c_last_checked_key, "");
}

void wyn_check_update_settings::store_last_checked_time(const std::string& date)
{
    get_services()->options.set_string(c_last_checked_key, date);
}

// 0 means that nothing is ignored. It cannot match an offered build, because `parse` accepts no
// index with build 0.
std::uint32_t wyn_check_update_settings::get_last_ignored_build_number()
{
    return static_cast<std::uint32_t>(
        get_services()->options.get_value_int(c_ignored_build_key, 0));
}

void wyn_check_update_settings::store_ignored_build_number(std::uint32_t build)
{
    // A single number is kept: ignoring build 130 after build 120 replaces the 120.
    get_services()->options.set_value_int(c_ignored_build_key, static_cast<int>(build));
}

// ------------------------------------------------------------------------------------------
// Index

bool update_index_ctx::parse()
{
    if (text.empty()) {
        WYN_LOG(2) << "Error: UIC has zero length";
        return false;
    }
    try {
        std::istringstream in(text);
        boost::property_tree::ptree tree;
        boost::property_tree::read_xml(in, tree);
        // A missing element yields the empty default instead of an exception, so it is caught by
        // the validity test below; malformed XML throws and ends in the handler. The fields may
        // already be filled when false is returned, so use them only after true.
        update_build_number = parse_build_number(tree.get<std::string>("uic.jup.build_number", ""));
        whats_new_url = tree.get<std::string>("uic.jup.whats_new_url", "");
        download_url = tree.get<std::string>("uic.jup.download_url", "");
    } catch (const std::exception& e) {
        log_exception(e);
        WYN_LOG(2) << "Error: unable to parse UIC";
        return false;
    }
    // Both addresses end up in the user's browser: only https ones are taken, never a file,
    // a script or another program's scheme.
    if (update_build_number == 0 || !is_https_address(whats_new_url) ||
        !is_https_address(download_url)) {
        WYN_LOG(2) << "Error: invalid UIC";
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------------
// Argument of the update dialog

void wyn_check_update_arg::finalize(update_action action)
{
    // Set for every answer, including one the switch does not know.
    finalized = true;
    switch (action) {
        case update_action_ignore:
            // Of all the answers, only this one has an effect on later checks; the others are just
            // logged here.
            wyn_check_update_settings::store_ignored_build_number(build_number);
            WYN_LOG(2) << "User ignore update";
            break;
        case update_action_download:
            WYN_LOG(2) << "Start download update";
            break;
        case update_action_cancel:
            WYN_LOG(2) << "Update canceled by user";
            break;
        default:
            WYN_LOG(2) << "Wrong update user action";
            break;
    }
}

// ------------------------------------------------------------------------------------------
// Command

void wyn_check_update_command::invoke()
{
    run_background_operation();
}

// 0 means that the installed build is unknown. The index is still requested with that number, but
// `do_work` then offers no update.
std::uint32_t wyn_check_update_command::get_installed_build_number()
{
    wyn_version_info info;
    if (!services_->system.get_version_info(info) || info.v3 < 0) return 0;
    return static_cast<std::uint32_t>(info.v3);
}

void wyn_check_update_command::do_work()
{
    WYN_LOG(2) << "Check for update";
    // Read once, so a check that runs past midnight is stored under the day on which it began.
    const std::string today = get_current_time_as_string();
    const std::string last = wyn_check_update_settings::get_last_checked_time();
    if (last == today) {
        WYN_LOG(2) << "Skip update. Last update time: " << last << ". Current time: " << today;
        WYN_LOG(0) << "Skip update - check only once per day";
        return;
    }
    // Only an https location is ever asked: the check stays off until the user sets one.
    const std::string location = wyn_check_update_settings::get_update_location();
    if (!is_https_address(location)) {
        WYN_LOG(0) << "... canceled: no https update location";
        tell_user("IDS_UPDATE_NO_LOCATION");
        return;
    }

    const std::uint32_t installed = get_installed_build_number();
    const std::string url = wyn_check_update_settings::get_update_index_url(location, installed);
    update_index_ctx index;
    WYN_LOG(2) << "Download UIC from " << url;
    download_failure_handler failure;
    try {
        services_->downloader.download(url, index.text, failure);
    } catch (const std::exception& e) {
        log_exception(e);
        // An exception is treated like a failure reported to the handler, so both leave through
        // the same exit without storing the date.
        failure.failed = true;
    }
    // The downloader has logged what went wrong (a refusal, a time-out). The day counts as
    // checked only when the server answered, so the user's next check tries again.
    if (failure.failed) {
        WYN_LOG(2) << "Unable to download UIC from " << url;
        WYN_LOG(0) << "... canceled: unable to download UIC";
        return;
    }
    // Stored before parsing: an answer with an unusable index uses up the day as well.
    wyn_check_update_settings::store_last_checked_time(today);
    if (!index.parse()) {
        WYN_LOG(0) << "... canceled: invalid UIC";
        return;
    }

    bool update = false;
    // With build 100 installed, an index naming 100 or less offers nothing, and one naming 120
    // goes on to the ignored test.
    if (installed != 0 && installed < index.update_build_number) {
        const std::uint32_t ignored = wyn_check_update_settings::get_last_ignored_build_number();
        // Compared for equality, not order: once 120 is ignored, an index naming 120 stays silent,
        // but 121 is offered again.
        if (ignored != index.update_build_number) {
            WYN_LOG(0) << "New update is available. Installed version: " << installed
                       << ". Update version: " << index.update_build_number;
            update = true;
        } else {
            WYN_LOG(2) << "Detect ignored update. Last user ignored version: " << ignored
                       << ". Update version: " << index.update_build_number;
        }
    } else if (installed != 0) {
        WYN_LOG(2) << "No new update available. Installed version: " << installed
                   << ". Update version: " << index.update_build_number;
    }
    if (!update) {
        WYN_LOG(0) << "... canceled: not need to update";
        return;
    }

    // The closure shares ownership of the argument, because it runs later on the queue, when
    // `index` may be gone. It captures the service pointer rather than `this`, so it does not need
    // the command to be alive.
    auto arg = std::make_shared<wyn_check_update_arg>(index.update_build_number,
                                                      index.whats_new_url, index.download_url);
    wyn_service* services = services_;
    services_->traverse_queue.schedule(
        [services, arg] { services->dialogs.run_check_update_dlg(arg); });
}

void wyn_check_update_command::tell_user(const char* text_key)
{
    // A check that the user did not ask for ends here, with nothing but its log lines.
    if (!asked_by_user_) return;
    wyn_service* services = services_;
    // The closure holds its own copy of the key, so the caller's pointer need not outlive this
    // call. The text is looked up only when the queue runs it.
    const std::string key = text_key;
    services_->traverse_queue.schedule([services, key] {
        services->dialogs.report_message(services->localize.load_string(key.c_str()));
    });
}

}  // namespace wyn::command

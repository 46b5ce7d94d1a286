/*
 * Answers the calls the 7-zip module makes while it works: progress, item results and password
 * requests. The open callback only forwards its COM methods to the shared state class, which keeps
 * the totals, current object and password under one mutex. Work that can throw runs inside
 * com_guard with failure_, so a user's stop leaves the module as a result code and is raised again
 * afterwards. A total should arrive before progress values, and set_object before an item's
 * result, because later messages use what those calls stored.
 */
#include "packers/jup7z/wyn_7zip_callbacks.h"

#include <string.h>

#include "wyn_faces.h"
#include "wyn_log.h"

namespace wyn::zip {

namespace {

constexpr unsigned c_item_answers = action_abort | action_skip | action_skip_all;
constexpr unsigned c_password_answers = action_abort | action_retry;
constexpr unsigned c_wrong_password_answers = action_abort | action_retry | action_skip;
// The module's item results: unsupported method, data error, CRC error, wrong password.
constexpr std::int32_t c_result_wrong_password = 9;

// Results 1 to 3 count as well as 9, because a wrong key can surface as bad data or a failed
// checksum. So 3 gives true, while 4 gives false.
bool is_password_result(std::int32_t result)
{
    return (result >= 1 && result <= 3) || result == c_result_wrong_password;
}

// Used for failures not put down to the password. Data and CRC errors (2 and 3) share one status;
// anything unlisted, 9 included, becomes an internal error.
wyn_status status_of_result(std::int32_t result)
{
    switch (result) {
    case 1: return status_error_unsupported_compression;
    case 2:
    case 3: return status_error_crc_mismatch;
    default: return status_error_internal;
    }
}

// The user's "stop" inside the module, thrown again once the module has returned.
[[noreturn]] void throw_break()
{
    throw wyn_exception(status_break_by_user, "break of execution");
}

// clear() alone would leave the characters in the buffer, and a plain memset before it could be
// optimised away; explicit_bzero is not.
void wipe(std::string& secret)
{
    if (!secret.empty()) ::explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

void wipe(std::wstring& secret)
{
    // The size is in characters, so it is multiplied to cover whole wchar_t units.
    if (!secret.empty()) ::explicit_bzero(secret.data(), secret.size() * sizeof(wchar_t));
    secret.clear();
}

}  // namespace

wyn_7zip_callback_state::wyn_7zip_callback_state(std::shared_ptr<wyn_filesystem> fs,
                                                 std::shared_ptr<wyn_progress> progress_in,
                                                 wyn_error_handler& handler_in, std::string path_in)
    : filesystem(std::move(fs)),
      progress(std::move(progress_in)),
      handler(handler_in),
      path(std::move(path_in))
{
}

wyn_7zip_callback_state::~wyn_7zip_callback_state()
{
    wipe(password_);
}

com::HRESULT wyn_7zip_callback_state::set_total(std::uint64_t total)
{
    return com::com_guard(&failure_, [&] {
        std::lock_guard lock(mutex_);
        total_ = total;
        // A fresh estimater for each total, so that the time estimate restarts with it.
        estimater_ = std::make_shared<wyn_time_estimater>();
        estimater_->start(total);
        return com::S_OK;
    });
}

com::HRESULT wyn_7zip_callback_state::set_completed(const std::uint64_t* value)
{
    if (!value) return com::S_OK;
    return com::com_guard(&failure_, [&] {
        std::lock_guard lock(mutex_);
        // With a total of 200, a value of 50 gives 25 percent. A zero total gives 0 instead of
        // dividing by zero.
        percent_ = total_ == 0 ? 0 : static_cast<std::uint32_t>((*value * 100) / total_);
        if (!progress) return com::S_OK;
        // Throws "break of execution" once the user has cancelled.
        progress->set_progress(percent_);
        if (estimater_) {
            estimater_->update(*value);
            progress->set_details(get_services()->localize.format_details(*estimater_, true));
        }
        return com::S_OK;
    });
}

// Success returns at once. A failure is treated as a password problem only if the user typed the
// password; otherwise it is reported against the current item.
com::HRESULT wyn_7zip_callback_state::set_operation_result(std::int32_t result)
{
    if (result == 0) return com::S_OK;
    return com::com_guard(&failure_, [&] {
        std::string object;
        bool wrong_password = false;
        bool retrying = false;
        {
            // Copied out under the lock, which is released before the handler puts its question.
            std::lock_guard lock(mutex_);
            object = current_object_;
            // With a password the user typed, a damaged item is what a wrong password gives:
            // the module cannot tell them apart (zip says so, 7z reports bad data).
            wrong_password = password_from_user_ && is_password_result(result);
            retrying = wrong_password && retrying_;
        }
        // After one "retry" answer, later password failures go straight to another attempt without
        // asking again.
        if (retrying) {
            retry_with_other_password();
            return com::S_OK;
        }
        if (wrong_password) {
            // Names the archive path, not the item, since the password question concerns the
            // archive as a whole.
            const wyn_file_exception e(status_error_access_denied, place_password, path,
                                       "zip_callback/wrong_password", 0);
            switch (handler.process_error(e, c_wrong_password_answers)) {
            case action_abort: throw_break();
            case action_retry: {
                {
                    std::lock_guard lock(mutex_);
                    retrying_ = true;
                }
                retry_with_other_password();
                return com::S_OK;
            }
            // Skip: S_OK lets the module carry on with its next item.
            default: return com::S_OK;
            }
        }
        const wyn_file_exception e(status_of_result(result), place_archive_item, object,
                                   "zip_callback/set_result", 0);
        // Only abort stops the run; both skip answers return S_OK.
        if (handler.process_error(e, c_item_answers) == action_abort) throw_break();
        return com::S_OK;
    });
}

bool wyn_7zip_callback_state::password_from_user() const
{
    std::lock_guard lock(mutex_);
    return password_from_user_;
}

// Asks the user only while no password is defined; later calls hand out the stored one.
com::HRESULT wyn_7zip_callback_state::get_password(com::BSTR* out)
{
    if (!out) return com::S_FALSE;
    *out = nullptr;
    return com::com_guard(&failure_, [&] {
        std::lock_guard lock(mutex_);
        ++password_requests_;
        if (!password_defined_) {
            wyn_properties properties;
            const wyn_file_exception e(status_need_password, place_password, current_object_,
                                       "unpack_files", 0);
            const auto answer = handler.process_error2(e, c_password_answers, properties);
            if (answer == action_abort) throw_break();
            if (answer != action_retry) return com::S_FALSE;
            password_defined_ = true;
            const auto found = properties.find(property_password);
            if (found == properties.end()) return com::S_FALSE;
            password_ = std::any_cast<std::string>(found->second);
            // Set only here, so a preset password never leads to the wrong-password question.
            password_from_user_ = true;
            // The pointer form of any_cast reaches the string inside the properties, so this
            // clears that copy too.
            if (auto* text = std::any_cast<std::string>(&found->second)) wipe(*text);
        }
        std::wstring wide = wyn_to_unicode(password_);
        *out = com::alloc_bstr(wide);
        wipe(wide);
        return com::S_OK;
    });
}

// Leaves password_from_user_ alone: with a preset password, result 3 is reported as a CRC error of
// the item.
void wyn_7zip_callback_state::preset_password(const std::string& password)
{
    std::lock_guard lock(mutex_);
    password_defined_ = true;
    password_ = password;
}

// On false, `out` is left untouched. True can come with an empty string, if that was the password
// set.
bool wyn_7zip_callback_state::password_given(std::string& out) const
{
    std::lock_guard lock(mutex_);
    if (!password_defined_) return false;
    out = password_;
    return true;
}

void wyn_7zip_callback_state::set_object(const std::string& object, const std::string& caption,
                                         unsigned long count)
{
    {
        std::lock_guard lock(mutex_);
        // Stored even without a progress object, because error and password messages name it.
        current_object_ = object;
    }
    if (!progress) return;
    auto& localize = get_services()->localize;
    progress->set_caption(localize.format_file_operation(localize.load_string(caption.c_str()),
                                                         object, count, path, true));
}

wyn_7zip_open_callback::wyn_7zip_open_callback(std::shared_ptr<wyn_filesystem> fs,
                                               std::shared_ptr<wyn_progress> progress,
                                               wyn_error_handler& handler, std::string path)
    : wyn_7zip_callback_state(std::move(fs), std::move(progress), handler, std::move(path))
{
}

com::HRESULT wyn_7zip_open_callback::SetTotal(const std::uint64_t* files, const std::uint64_t*)
{
    // Progress of opening is measured in files; the second counter is ignored. A null pointer
    // leaves the earlier total in place.
    return files ? set_total(*files) : com::S_OK;
}

com::HRESULT wyn_7zip_open_callback::SetCompleted(const std::uint64_t* files,
                                                  const std::uint64_t*)
{
    return set_completed(files);
}

com::HRESULT wyn_7zip_open_callback::CryptoGetTextPassword(com::BSTR* password)
{
    return get_password(password);
}

}  // namespace wyn::zip

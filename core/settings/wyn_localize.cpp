/*
 * Builds the user's sentences for file operations, errors and the version from translated texts.
 * Actions and statuses are first mapped to a string key, and load_string then looks the key up in
 * a provider that is made on the first lookup and shared by later ones. Values without a key of
 * their own still give some text: a generic caption, question marks or the status number.
 */
#include "core/settings/wyn_localize.h"

#include <cstdio>

#include "wyn_log.h"
#include "wyn_path_api.h"

namespace wyn {

namespace {

// Does not return null, so the caller can look the result up unchecked; an action outside the list
// gets the key for an unknown one.
const char* error_action_key(wyn_error_action action)
{
    switch (action) {
        case action_abort:
            return "IDS_ERROR_ACTION_ABORT";
        case action_retry:
            return "IDS_ERROR_ACTION_RETRY";
        case action_ignore:
            return "IDS_ERROR_ACTION_IGNORE";
        case action_skip:
            return "IDS_ERROR_ACTION_SKIP";
        case action_skip_all:
            return "IDS_ERROR_ACTION_SKIP_ALL";
        case action_overwrite:
            return "IDS_ERROR_ACTION_OVERWRITE";
        case action_overwrite_all:
            return "IDS_ERROR_ACTION_OVERWRITE_ALL";
        case action_ignore_ro:
            return "IDS_ERROR_ACTION_IGNORE_RO";
        case action_ignore_ro_all:
            return "IDS_ERROR_ACTION_IGNORE_RO_ALL";
        case action_connect:
            return "IDS_ERROR_ACTION_CONNECT";
        default:
            return "IDS_ERROR_ACTION_UNKNOWN";
    }
}

// Null for a status without a description of its own.
const char* status_key(wyn_status status)
{
    // The switch has no default: a status that is not listed leaves it and reaches the null below,
    // which makes get_error_description show the number instead. A new status needs a case here
    // and its key in the strings files. Some keys are worded differently from their status, so
    // they cannot be derived from its name.
    switch (status) {
        case status_success:
            return "IDS_STATUS_SUCCESS";
        case status_break_by_user:
            return "IDS_STATUS_BREAK_BY_USER";
        case status_need_password:
            return "IDS_STATUS_NEED_PASSWORD";
        case status_not_connected:
            return "IDS_STATUS_NOT_CONNECTED";
        case status_error_access_denied:
            return "IDS_ERROR_ACCESS_DENIED";
        case status_error_invalid_path:
            return "IDS_ERROR_INVALID_PATH";
        case status_error_path_is_exist:
            return "IDS_ERROR_PATH_EXIST";
        case status_error_internal:
            return "IDS_ERROR_INTERNAL";
        case status_error_not_implemented:
            return "IDS_ERROR_NOT_IMPLEMENTED";
        case status_error_device_full:
            return "IDS_ERROR_DEVICE_FULL";
        case status_error_read_only:
            return "IDS_ERROR_READ_ONLY";
        case status_error_hardware_fault:
            return "IDS_ERROR_HARDWARE_FAULT";
        case status_error_sharing_violation:
            return "IDS_ERROR_SHARING_VIOLATION";
        case status_error_busy:
            return "IDS_ERROR_BUSY";
        case status_error_dir_not_empty:
            return "IDS_ERROR_DIR_NOT_EMPTY";
        case status_error_device_not_ready:
            return "IDS_ERROR_TARGET_NOT_READY";
        case status_error_source_equal_destination:
            return "IDS_ERROR_SOURCE_EQUAL_DESTINATION";
        case status_error_no_proc:
            return "IDS_ERROR_NO_PROC";
        case status_error_unsupported_compression:
            return "IDS_ERROR_UNSUPPORTED_COMPRESSION";
        case status_error_crc_mismatch:
            return "IDS_ERROR_CRC_MISMATCH";
        case status_error_read_data_fault:
            return "IDS_ERROR_GENERIC_READ_FAULT";
        case status_error_write_data_fault:
            return "IDS_ERROR_GENERIC_WRITE_FAULT";
        case status_error_not_found:
            return "IDS_ERROR_NOT_FOUND";
        case status_error_filesystem_has_no_attributes:
            return "IDS_ERROR_FILESYSTEM_HAS_NO_ATTRIBUTES";
        case status_error_different_filesystems:
            return "IDS_ERROR_DIFFERENT_FILESYSTEMS";
        case status_error_cant_connect:
            return "IDS_ERROR_CANT_CONNECT_REMOTE_SERVER";
        case status_error_remote_server_error:
            return "IDS_ERROR_REMOTE_SERVER_ERROR";
        case status_error_cant_download:
            return "IDS_ERROR_CANT_DOWNLOAD";
    }
    return nullptr;
}

// The copy-family action's key, or null for any other action.
const char* copy_key(wyn_action action, const char* copy, const char* move, const char* pack)
{
    // The caller passes its own three keys, so the captions and the sentences share one choice of
    // action.
    switch (action) {
        case wyn_action::copy_files:
            return copy;
        case wyn_action::move_files:
            return move;
        case wyn_action::pack_files:
            return pack;
        default:
            return nullptr;
    }
}

std::string current_language()
{
    try {
        return get_services()->system.get_current_language_suffix();
    } catch (const std::exception& e) {
        // Only a test or a tool without the registry gets here; English is always shipped.
        WYN_LOG(0) << "localization: no system service, using English: " << e.what();
        return "en";
    }
}

}  // namespace

// An empty `resource_dir` has the same effect as the default constructor: the folder is then asked
// for at the first lookup.
wyn_localize::wyn_localize(std::string resource_dir) : resource_dir_(std::move(resource_dir)) {}

// For the language "en" the file name is "strings.en".
std::string wyn_localize::strings_path(const std::string& resource_dir, const std::string& language)
{
    return path_api::append_path(resource_dir, "strings." + language, "");
}

wyn_string_provider& wyn_localize::provider()
{
    // Threads that arrive during the first call wait until the provider exists. If making it
    // throws, the flag stays unset and the next lookup tries again. Once made, the provider is not
    // replaced, so the returned reference stays valid as long as this object, and a language
    // changed later is not picked up.
    std::call_once(provider_made_, [this] {
        const std::string dir =
            resource_dir_.empty() ? path_api::get_resource_dir() : resource_dir_;
        provider_ = std::make_unique<wyn_string_provider>(strings_path(dir, current_language()));
    });
    return *provider_;
}

std::string wyn_localize::load_string(const char* key)
{
    return provider().get_string(key);
}

std::string wyn_localize::get_error_button_caption(wyn_error_action action)
{
    return load_string(error_action_key(action));
}

// An action other than copy, move or pack has no caption and gives question marks instead of an
// error.
std::string wyn_localize::get_copy_caption(wyn_action action)
{
    const char* key = copy_key(action, "IDS_COPY_FILES_CAPTION", "IDS_MOVE_FILES_CAPTION",
                               "IDS_PACK_FILES_CAPTION");
    return key ? load_string(key) : "???";
}

std::string wyn_localize::get_copy_text(wyn_action action, unsigned long count)
{
    const char* key = copy_key(action, "IDS_COPY_TEXT", "IDS_MOVE_TEXT", "IDS_PACK_TEXT");
    // The translations end in their own blank where the language wants one.
    std::string text = key ? load_string(key) : "???";
    // A count of 0 is worded like 1, with the singular text and no number. A count of 5 gives the
    // action's text, "5 " and the plural text.
    if (count < 2) return text + load_string("IDS_FILE");
    return text + std::to_string(count) + " " + load_string("IDS_FILES");
}

std::string wyn_localize::get_delete_text(const std::string& what)
{
    // `what` is inserted as it stands between the two translated sentences, with an empty line on
    // either side; the caller has to format it.
    return load_string("IDS_MSG_DELETE_FILES") + "\n\n" + what + "\n\n" +
           load_string("IDS_MSG_ARE_SURE");
}

std::string wyn_localize::get_build_no()
{
    wyn_version_info info;
    // After a failed call the record is reset, so that the text shows default values and nothing
    // half filled in.
    if (!get_services()->system.get_version_info(info)) info = wyn_version_info();
    // With v1 = 1, v2 = 2 and v3 = 345 the numbers appear as "1.2" and "345". No blank is put
    // between a label and its number, so the translation has to bring it.
    return load_string("IDS_TEXT_VERSION") + std::to_string(info.v1) + "." +
           std::to_string(info.v2) + " " + load_string("IDS_TEXT_BUILD_NUMBER") +
           std::to_string(info.v3);
}

std::string wyn_localize::get_error_description(wyn_status status)
{
    if (const char* key = status_key(status)) return load_string(key);
    char code[16];
    // At least four hex digits: status number 31 is written as "001f". A 32-bit value needs eight
    // digits and the terminator, which fits the buffer.
    std::snprintf(code, sizeof code, "%04x", static_cast<unsigned>(status));
    return load_string("IDS_ERROR_UNKNOWN_STATUS") + code;
}

}  // namespace wyn

// libimobiledevice, opened when a device is first connected to: the module does not depend on
// it, so a program that never connects to a device maps neither it nor the OpenSSL it needs.
// One forwarder for every function the device layer calls; a call to a function missing here
// fails to link.
#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include "core/services/wyn_system_library.h"

namespace {

// The one library object behind all the forwarders below. Because they share it, handles made by
// one function, such as the device from idevice_new_with_options, are later passed to functions of
// the same loaded library.
wyn::wyn_system_library& imobiledevice()
{
    // A static inside the function is built on the first call and not when the module is loaded,
    // and the language makes that first call safe to race from several threads. A global object
    // would be built at load time, in an order among files that is not fixed. The number at the
    // end of the name is part of the library's soname and stands for its binary interface, so it
    // has to match the headers these declarations come from.
    static wyn::wyn_system_library library("libimobiledevice-1.0.so.6");
    return library;
}

}  // namespace

extern "C" {

// Each entry gives the library, the return type, the function name, the parameter list and the
// bare argument names. The names are listed again because the preprocessor cannot pick them out of
// the parameters, and both lists stand in parentheses so that their commas do not split the
// macro's arguments. They must keep the same order: two swapped arguments of one type, such as
// from and to in afc_rename_path, would still compile.
WYN_FORWARD_TO_LIBRARY(imobiledevice(), idevice_error_t, idevice_new_with_options,
                       (idevice_t * device, const char* udid, enum idevice_options options),
                       (device, udid, options))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), idevice_error_t, idevice_free, (idevice_t device),
                       (device))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), lockdownd_error_t, lockdownd_client_new_with_handshake,
                       (idevice_t device, lockdownd_client_t* client, const char* label),
                       (device, client, label))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), lockdownd_error_t, lockdownd_client_free,
                       (lockdownd_client_t client), (client))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), lockdownd_error_t, lockdownd_start_service,
                       (lockdownd_client_t client, const char* identifier,
                        lockdownd_service_descriptor_t* service),
                       (client, identifier, service))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), lockdownd_error_t, lockdownd_service_descriptor_free,
                       (lockdownd_service_descriptor_t service), (service))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), lockdownd_error_t, lockdownd_get_device_name,
                       (lockdownd_client_t client, char** device_name), (client, device_name))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_client_new,
                       (idevice_t device, lockdownd_service_descriptor_t service,
                        afc_client_t* client),
                       (device, service, client))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_client_free, (afc_client_t client),
                       (client))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_dictionary_free, (char** dictionary),
                       (dictionary))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_read_directory,
                       (afc_client_t client, const char* path, char*** directory_information),
                       (client, path, directory_information))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_get_file_info,
                       (afc_client_t client, const char* path, char*** file_information),
                       (client, path, file_information))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_get_device_info,
                       (afc_client_t client, char*** device_information),
                       (client, device_information))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_make_directory,
                       (afc_client_t client, const char* path), (client, path))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_remove_path,
                       (afc_client_t client, const char* path), (client, path))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_rename_path,
                       (afc_client_t client, const char* from, const char* to),
                       (client, from, to))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_file_open,
                       (afc_client_t client, const char* filename, afc_file_mode_t file_mode,
                        uint64_t* handle),
                       (client, filename, file_mode, handle))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_file_read,
                       (afc_client_t client, uint64_t handle, char* data, uint32_t length,
                        uint32_t* bytes_read),
                       (client, handle, data, length, bytes_read))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_file_write,
                       (afc_client_t client, uint64_t handle, const char* data, uint32_t length,
                        uint32_t* bytes_written),
                       (client, handle, data, length, bytes_written))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_file_seek,
                       (afc_client_t client, uint64_t handle, int64_t offset, int whence),
                       (client, handle, offset, whence))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_file_tell,
                       (afc_client_t client, uint64_t handle, uint64_t* position),
                       (client, handle, position))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_file_truncate,
                       (afc_client_t client, uint64_t handle, uint64_t newsize),
                       (client, handle, newsize))
WYN_FORWARD_TO_LIBRARY(imobiledevice(), afc_error_t, afc_file_close,
                       (afc_client_t client, uint64_t handle), (client, handle))

}  // extern "C"

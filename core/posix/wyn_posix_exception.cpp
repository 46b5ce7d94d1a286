/*
 * Turns the errno of a failed system call into a status, packs it with the place, path and
 * operation name into a file exception, and offers that exception to a handler with the answers
 * the caller allows. Several error numbers share one status, so the exception also keeps the
 * number itself.
 */
#include "core/posix/wyn_posix_exception.h"

#include <cerrno>

namespace wyn::posix {

wyn_status wyn_status_by_errno(int error_number)
{
    switch (error_number) {
        case EPERM:
        case EACCES:
            return status_error_access_denied;
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return status_error_invalid_path;
        case EBUSY:
        case ETXTBSY:
            return status_error_busy;
        case EEXIST:
            return status_error_path_is_exist;
        case ENOSPC:
        case EDQUOT:
            return status_error_device_full;
        case EROFS:
            return status_error_read_only;
        case ENOTEMPTY:
            return status_error_dir_not_empty;
        case EXDEV:
            return status_error_different_filesystems;
        case EIO:
            return status_error_hardware_fault;
        case ENOSYS:
        case EOPNOTSUPP:
            return status_error_not_implemented;
        // Zero ends up here too, so ask only after a call has really failed.
        default:
            return status_error_internal;
    }
}

// For a rename across volumes the status is status_error_different_filesystems, while get_errno()
// still gives EXDEV.
wyn_posix_file_exception::wyn_posix_file_exception(int error_number, wyn_error_place place,
                                                   std::string path, const char* operation)
    : wyn_file_exception(wyn_status_by_errno(error_number), place, std::move(path), operation,
                         static_cast<unsigned>(error_number)),
      errno_(error_number)
{
}

wyn_error_action offer_failure(wyn_error_handler& handler, int error_number, wyn_error_place place,
                               const std::string& path, const char* operation, unsigned allowed)
{
    // The exception is a temporary that lives until the handler's answer is back.
    return wyn::offer_failure(
        handler, wyn_posix_file_exception(error_number, place, path, operation), allowed);
}

}  // namespace wyn::posix

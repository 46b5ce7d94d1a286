// Failures of the local file system: the error-number table, the file exception and the
// offer step that every local operation shares.
#pragma once

#include <string>

#include "core/services/wyn_failure_offer.h"
#include "wyn_exception.h"

namespace wyn::posix {

// The status of a system error number (EXDEV is "different file systems", unknown ones are
// "internal").
wyn_status wyn_status_by_errno(int error_number);

// A failed local file operation; the system code of the exception is the error number.
class wyn_posix_file_exception : public wyn_file_exception {
public:
    wyn_posix_file_exception(int error_number, wyn_error_place place, std::string path,
                             const char* operation);
    wyn_posix_file_exception(const wyn_posix_file_exception&) = default;

    int get_errno() const { return errno_; }

private:
    int errno_;
};

// Builds the exception of `error_number` and offers it to `handler` with the `allowed`
// answers (`wyn::offer_failure`): abort throws it, every other answer is returned.
wyn_error_action offer_failure(wyn_error_handler& handler, int error_number, wyn_error_place place,
                               const std::string& path, const char* operation, unsigned allowed);

using wyn_posix_attempt = wyn_attempt<wyn_posix_file_exception>;

// A failed try of a local step, for `wyn::offer_and_retry`.
inline wyn_posix_attempt failed_attempt(int error_number, wyn_error_place place,
                                        const std::string& path, const char* operation,
                                        unsigned allowed)
{
    return wyn_posix_attempt::failed(
        wyn_posix_file_exception(error_number, place, path, operation), allowed);
}

}  // namespace wyn::posix

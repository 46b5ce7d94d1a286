// Failures of the local file system: the error-number table, the file exception and the
// offer step that every local operation shares.
#pragma once

#include <string>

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

// Thrown by a local stream when a read or write failure was answered with anything but
// retry or abort (skip, ignore): the transfer of this file is incomplete and the caller must
// count it as failed, never as copied. Callers that go on with the next file catch this type.
class wyn_posix_stream_failure : public wyn_posix_file_exception {
public:
    explicit wyn_posix_stream_failure(const wyn_posix_file_exception& cause)
        : wyn_posix_file_exception(cause)
    {
    }
};

// Builds the exception of `error_number` and offers it to `handler` with the `allowed`
// answers. An abort answer throws a copy of the exception; the handler's own exceptions pass
// through. Returns every other answer, allowed or not.
wyn_error_action offer_failure(wyn_error_handler& handler, int error_number, wyn_error_place place,
                               const std::string& path, const char* operation, unsigned allowed);

}  // namespace wyn::posix

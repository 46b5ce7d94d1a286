// Exceptions, error questions and the shared error handlers.
#pragma once

#include <any>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "wyn_defs.h"

namespace wyn {

using wyn_properties = std::map<wyn_property, std::any>;

// A program or protocol failure: a status and a text.
class wyn_exception : public std::exception {
public:
    wyn_exception(wyn_status status, std::string text);
    wyn_exception(const wyn_exception&) = default;
    ~wyn_exception() override = default;

    const char* what() const noexcept override { return text_.c_str(); }
    wyn_status get_status() const { return status_; }

private:
    std::string text_;
    wyn_status status_;
};

// A failed file operation: adds the error place and the path; the text is built by `format`.
class wyn_file_exception : public wyn_exception {
public:
    wyn_file_exception(wyn_status status, wyn_error_place place, std::string path,
                       const char* operation, unsigned system_error);
    // A failure whose own text says all the user needs (why a server is not trusted, with
    // its names and fingerprints): shown as it is.
    wyn_file_exception(wyn_status status, wyn_error_place place, std::string path,
                       std::string text);
    wyn_file_exception(const wyn_file_exception&) = default;

    wyn_error_place get_place() const { return place_; }
    const std::string& get_path() const { return path_; }

    // "error happens during OP\n - status is STATUS\n - file is: \"PATH\"", plus
    // "\n - system-specific error code is: N" when N is not 0.
    static std::string format(wyn_status status, const std::string& path, const char* operation,
                              unsigned system_error);

private:
    wyn_error_place place_;
    std::string path_;
};

// Thrown by a stream's `read`, `write` (and a stream's own copy step) when the handler
// answered a failure with anything but retry or abort (skip, ignore): this file is
// incomplete and skipped. The stream then refuses to commit, and the caller counts the file
// as failed, never as copied; callers that go on with the next file catch this type. Every
// file system's streams throw it, so commands need no file system's own types.
class wyn_stream_failure : public wyn_file_exception {
public:
    explicit wyn_stream_failure(const wyn_file_exception& cause) : wyn_file_exception(cause) {}
};

// A question to the user, shared by the worker that asks and the main thread that answers.
class wyn_error {
public:
    wyn_error(const wyn_file_exception& e, unsigned allowed_actions);

    // Blocks until an answer is set and returns it. An answer set earlier returns at once.
    // Once `abort_pending_questions` ran (the program is quitting), answers abort.
    wyn_error_action wait_decision();
    void set_decision(wyn_error_action action, const wyn_properties& properties);
    void set_decision(wyn_error_action action);

    // The answer set so far (0 for none) and a copy of the properties that came with it.
    wyn_error_action get_decision() const;
    wyn_properties get_properties() const;

    // At quit: answers every question still waiting with abort and makes later questions
    // answer abort at once, so no worker waits for a window that will never open.
    static void abort_pending_questions();
    // Undoes `abort_pending_questions` (for tests that start again in one process).
    static void reset_quitting();

    wyn_file_exception exception;
    unsigned allowed_actions;

private:
    wyn_error_action decision_ = action_none;
    wyn_properties properties_;
    mutable std::mutex mutex_;
    std::condition_variable cond_;
};

// Turns a failure into an answer, possibly by asking the user.
class wyn_error_handler {
public:
    // Returns the chosen answer, one of the bits of `allowed`, or throws.
    virtual wyn_error_action process_error(const wyn_file_exception& e, unsigned allowed) = 0;
    // As `process_error`, and may fill `properties` (a password, for example).
    virtual wyn_error_action process_error2(const wyn_file_exception& e, unsigned allowed,
                                            wyn_properties& properties);

protected:
    ~wyn_error_handler() = default;
};

// Throws a copy of the offered exception.
class wyn_throw_error_handler final : public wyn_error_handler {
public:
    wyn_error_action process_error(const wyn_file_exception& e, unsigned allowed) override;
};

// Logs the failure (not shown) and answers ignore.
class wyn_ignore_error_handler final : public wyn_error_handler {
public:
    wyn_error_action process_error(const wyn_file_exception& e, unsigned allowed) override;
};

// Answers ignore and does nothing else.
class wyn_silent_error_handler final : public wyn_error_handler {
public:
    wyn_error_action process_error(const wyn_file_exception& e, unsigned allowed) override;
};

inline wyn_throw_error_handler throw_error_handler;
inline wyn_ignore_error_handler ignore_error_handler;
inline wyn_silent_error_handler silent_error_handler;

// Shows `e` through the dialogs service when `show` is true (main thread only), then logs
// "wyn::exception: " and its text.
void process_wyn_exception(const wyn_exception& e, bool show);
// Logs "std::exception: " and the text; shows nothing.
void process_std_exception(const std::exception& e);
// From a worker thread: posts `process_wyn_exception` of a copy of `e` to the main thread.
void process_wyn_exception_thread(const wyn_exception& e, bool show);

// Runs `call` where nothing may escape: every Qt slot and event handler that calls the core,
// and steps whose failure must not stop the next. A program failure goes to
// `process_wyn_exception` (shown when `show`; main thread only then; false only logs it, for
// handlers that run on their own such as a timer's), any other exception is logged. True when
// `call` returned normally.
template <class Call>
bool guarded(Call&& call, bool show = true)
{
    try {
        call();
        return true;
    } catch (const wyn_exception& e) {
        process_wyn_exception(e, show);
    } catch (const std::exception& e) {
        process_std_exception(e);
    }
    return false;
}

// As `guarded`, for a call that gives a value: its result, or `fallback` when it failed.
template <class T, class Call>
T guarded_or(T fallback, Call&& call, bool show = true)
{
    try {
        return call();
    } catch (const wyn_exception& e) {
        process_wyn_exception(e, show);
    } catch (const std::exception& e) {
        process_std_exception(e);
    }
    return fallback;
}

}  // namespace wyn

// How every file system turns a failure into a question and acts on the answer, so that all
// of them treat the user's answers alike.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "wyn_exception.h"

namespace wyn {

// Offers `failure` to `handler` with the `allowed` answers. An abort answer throws a copy of
// `failure` (of its own type, so a file system's exception type survives); the handler's own
// exceptions pass through. Returns every other answer, allowed or not.
template <class Failure>
wyn_error_action offer_failure(wyn_error_handler& handler, const Failure& failure,
                               unsigned allowed)
{
    static_assert(std::is_base_of_v<wyn_file_exception, Failure>);
    const wyn_error_action answer = handler.process_error(failure, allowed);
    if (answer == action_abort) throw failure;
    return answer;
}

// One try of a step: no failure when it succeeded, else the failure and the answers the
// step can act on.
template <class Failure = wyn_file_exception>
struct wyn_attempt {
    std::optional<Failure> failure;
    unsigned allowed = 0;

    static wyn_attempt done() { return {}; }
    static wyn_attempt failed(Failure failure, unsigned allowed)
    {
        return {std::move(failure), allowed};
    }
};

// Runs `step(bool overwrite)`, which returns a `wyn_attempt`, until it succeeds or an answer
// ends it, offering each failure:
//  - `action_retry` runs the step again as it was;
//  - `action_overwrite`, when the failure allowed it, runs the step again with `overwrite`
//    true (and keeps it true for later tries);
//  - `action_abort` throws the failure (see `offer_failure`);
//  - any other answer (skip, ignore, an answer not allowed) ends the loop.
// Returns `action_none` when the step succeeded, else the answer that gave it up: the step
// did nothing, and the caller leaves nothing behind.
template <class Step>
wyn_error_action offer_and_retry(wyn_error_handler& handler, Step&& step)
{
    bool overwrite = false;
    for (;;) {
        const auto attempt = step(overwrite);
        if (!attempt.failure) return action_none;
        const wyn_error_action answer = offer_failure(handler, *attempt.failure, attempt.allowed);
        if (answer == action_retry) continue;
        if (answer == action_overwrite && (attempt.allowed & action_overwrite)) {
            overwrite = true;
            continue;
        }
        return answer;
    }
}

}  // namespace wyn

/*
 * Questions from file systems become answers here: a remembered decision is tried first, then the
 * user is asked. The rename handler stands in front of the command's handler and keeps two kinds
 * of failure away from the user, so that its caller can tell a copy fallback from a skipped file.
 */
#include "core/commands/wyn_command_error_handler.h"

#include <memory>

#include "core/services/wyn_main_thread.h"
#include "wyn_faces.h"

namespace wyn::command {

namespace {

// The single answer that an answer for all stands for; action_none for other answers.
wyn_error_action single_form(wyn_error_action answer)
{
    switch (answer) {
    case action_skip_all:
        return action_skip;
    case action_overwrite_all:
        return action_overwrite;
    case action_ignore_ro_all:
        return action_ignore_ro;
    default:
        return action_none;
    }
}

}  // namespace

wyn_error_action wyn_command_error_handler::process_error(const wyn_file_exception& e,
                                                          unsigned allowed)
{
    wyn_properties scratch;
    return process_error2(e, allowed, scratch);
}

wyn_error_action wyn_command_error_handler::process_error2(const wyn_file_exception& e,
                                                           unsigned allowed,
                                                           wyn_properties& properties)
{
    const std::pair key{e.get_place(), e.get_status()};
    // Answers are bit flags. After "skip all" the stored value is the plain skip: a later question
    // that allows abort and skip gets it at once, one that allows only abort is asked. A
    // remembered answer leaves `properties` untouched.
    const auto stored = stored_decisions_.find(key);
    if (stored != stored_decisions_.end() && (stored->second & allowed) != 0)
        return stored->second;

    auto error = std::make_shared<wyn_error>(e, allowed);
    wyn_service* services = get_services();
    wyn_error_action answer;
    if (is_main_thread()) {
        // Posting to the queue and waiting here would wait for ourselves.
        services->dialogs.show_error(error);
        answer = error->get_decision();
        // No decision after the dialog returns counts as abort.
        if (answer == action_none)
            answer = action_abort;
    } else {
        // The closure and the waiting worker share the error object, so it lives until both are
        // done with it.
        services->traverse_queue.schedule([error, services] {
            services->dialogs.show_error(error);
        });
        answer = error->wait_decision();
    }
    properties = error->get_properties();

    const wyn_error_action single = single_form(answer);
    if (single == action_none)
        return answer;
    // A later answer for all with the same key replaces the earlier one.
    stored_decisions_[key] = single;
    return single;
}

wyn_error_action try_rename_error_handler::process_error(const wyn_file_exception& e,
                                                         unsigned allowed)
{
    const wyn_status status = e.get_status();
    if (status == status_error_sharing_violation || status == status_error_different_filesystems) {
        rename_failed_ = true;
        // Skip makes the file system give up this rename. `skipped_` stays false, which lets the
        // caller tell this case from a skip chosen by the user.
        return action_skip;
    }
    const wyn_error_action answer = command_handler_.process_error(e, allowed);
    // Testing the single form is enough, since the command's handler has already turned "skip all"
    // into it.
    if (answer == action_skip)
        skipped_ = true;
    return answer;
}

}  // namespace wyn::command

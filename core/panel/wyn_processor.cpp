/*
 * Runs user actions as command objects and keeps unfinished ones until they end. run_command has
 * make_command build the object, from a replacement factory or a row of the action table, and
 * invokes it. One still running afterwards waits in running_ until process_idle finds it finished,
 * clears the panel's selection if it worked on files, and drops it. The panels sit in one list per
 * side, most recently activated first: the front of the active side is the source, the front of
 * the other side the target.
 */
#include "core/panel/wyn_processor.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/commands/wyn_check_update_command.h"
#include "core/commands/wyn_bookmark_commands.h"
#include "core/commands/wyn_choose_drive_command.h"
#include "core/commands/wyn_command.h"
#include "core/commands/wyn_create_process_command.h"
#include "core/commands/wyn_make_directory_command.h"
#include "core/commands/wyn_open_command.h"
#include "core/commands/wyn_open_root_command.h"
#include "core/commands/wyn_open_target_command.h"
#include "core/commands/wyn_copy_move_command.h"
#include "core/commands/wyn_delete_command.h"
#include "core/commands/wyn_change_atributes_command.h"
#include "core/commands/wyn_directory_stat_command.h"
#include "core/commands/wyn_find_command.h"
#include "core/commands/wyn_rename_command.h"
#include "core/commands/wyn_launch_commands.h"
#include "core/commands/wyn_search_sort_commands.h"
#include "core/commands/wyn_select_commands.h"
#include "core/commands/wyn_stub_command.h"
#include "core/commands/wyn_view_commands.h"
#include "core/commands/wyn_tab_commands.h"
#include "core/commands/wyn_unmount_volume_command.h"
#include "core/commands/wyn_viewer_commands.h"
#include "core/commands/wyn_visited_dirs_command.h"
#include "core/services/wyn_main_thread.h"
#include "core/panel/wyn_context.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn {

namespace {

using command::wyn_command_context;
using command_ptr = wyn_processor::command_ptr;
using context_ptr = wyn_processor::context_ptr;

// Declared ahead of its definition because the maker's signature takes a reference to the row that
// holds it.
struct action_entry;
using make_function = command_ptr (*)(context_ptr, wyn_action, const wyn_run_details&,
                                      const action_entry&);

// One row of the action table. The flags describe the action; only a stand-in command takes
// them from here, a real command class answers them itself.
struct action_entry {
    // A plain function pointer, so that the table can be constexpr; the lambdas in the rows
    // convert to it because they capture nothing.
    make_function make;
    // Changing a flag in a row whose maker ignores the entry has no effect: make_command and
    // process_idle ask the command's own need_files(), and run_command asks its
    // is_visited_action().
    bool need_files;
    bool visited;
};

command_ptr stub(context_ptr context, wyn_action action, const wyn_run_details&,
                 const action_entry& entry)
{
    return std::make_shared<command::wyn_stub_command>(std::move(context), action,
                                                       entry.need_files, entry.visited);
}

// Commands whose constructor takes the context alone.
template <class Command>
command_ptr plain(context_ptr context, wyn_action, const wyn_run_details&, const action_entry&)
{
    // Moves the maker's own copy of the pointer; make_command still holds the context and goes on
    // to read its active view.
    return std::make_shared<Command>(std::move(context));
}

// Commands whose constructor takes the context and the action.
template <class Command>
command_ptr with_action(context_ptr context, wyn_action action, const wyn_run_details&,
                        const action_entry&)
{
    return std::make_shared<Command>(std::move(context), action);
}

// Copy, move and pack: the dialog unless the caller asked to run without it.
command_ptr copy_move(context_ptr context, wyn_action action, const wyn_run_details& details,
                      const action_entry&)
{
    // The constructor's flag is the reverse of the caller's: no_dialog true arrives here as false.
    return std::make_shared<command::wyn_copy_move_command>(std::move(context), action,
                                                            !details.no_dialog);
}

// Quick search keeps the key of the run details.
command_ptr make_search_append(context_ptr context, wyn_action, const wyn_run_details& details,
                               const action_entry&)
{
    // The key isn't 0 here, because make_command refuses this action without a key before it picks
    // a maker.
    return std::make_shared<command::wyn_search_append_command>(std::move(context), details.key);
}

// Indexed by action number - 1. A real command replaces its stand-in by changing `stub` to
// its maker, e.g. `plain<command::wyn_reload_command>`, or a maker that also passes the
// action or the run details for the commands that take them.
constexpr action_entry c_action_table[] = {
    {with_action<command::wyn_choose_drive_command>, false, false},  // 1 choose_drive
    {with_action<command::wyn_choose_drive_command>, false, false},  // 2 choose_drive_left
    {with_action<command::wyn_choose_drive_command>, false, false},  // 3 choose_drive_right
    {[](auto c, auto a, auto&, auto&) -> command_ptr {
         // The same command class serves rows 4 to 6, so the action has to be passed on to tell
         // them apart.
         return std::make_shared<command::wyn_open_command>(c, a);
     }, false, false},  // 4 open_object
    {[](auto c, auto a, auto&, auto&) -> command_ptr {
         return std::make_shared<command::wyn_open_command>(c, a);
     }, false, false},  // 5 open_parent
    {[](auto c, auto a, auto&, auto&) -> command_ptr {
         return std::make_shared<command::wyn_open_command>(c, a);
     }, false, false},  // 6 open_deep
    {[](auto c, auto, auto&, auto&) -> command_ptr {
         // The action isn't passed here: rows 7 and 8 differ by the fixed location alone, so that
         // constant has to match the row.
         return std::make_shared<command::wyn_open_target_command>(c, location_left);
     }, false, false},  // 7 open_left
    {[](auto c, auto, auto&, auto&) -> command_ptr {
         return std::make_shared<command::wyn_open_target_command>(c, location_right);
     }, false, false},  // 8 open_right
    {plain<command::wyn_open_root_command>, false, false},  // 9 open_root
    {plain<command::wyn_visited_dirs_command>, false, false},  // 10 visited_dirs
    {plain<command::wyn_connect_command>, false, false},  // 11 connect
    {plain<command::wyn_reload_command>, false, false},  // 12 reload
    {plain<command::wyn_run_options_command>, false, false},  // 13 options
    {plain<command::wyn_show_about_command>, false, false},  // 14 show_about
    {copy_move, true, true},  // 15 copy_files
    {copy_move, true, true},  // 16 move_files
    {copy_move, true, true},  // 17 pack_files
    {plain<command::wyn_make_directory_command>, false, true},  // 18 create_directory
    {plain<command::wyn_delete_command>, true, true},  // 19 delete_files
    {plain<command::wyn_change_atributes_command>, true, true},  // 20 change_files_attr
    {plain<command::wyn_find_command>, false, true},  // 21 find_files
    {plain<command::wyn_rename_command>, true, true},  // 22 rename_files
    {plain<command::wyn_search_activate_command>, false, false},  // 23 search_activate
    {make_search_append, false, false},  // 24 search_append
    {plain<command::wyn_unmount_volume_command>, false, true},  // 25 unmount_volume
    {plain<command::wyn_activate_view_command>, false, false},  // 26 activate_view
    {with_action<command::wyn_set_view_mode_command>, false, false},  // 27 brief_view
    {with_action<command::wyn_set_view_mode_command>, false, false},  // 28 list_view
    {with_action<command::wyn_select_command>, false, true},  // 29 select_all
    {with_action<command::wyn_select_command>, false, true},  // 30 select_invert
    {with_action<command::wyn_select_command>, false, true},  // 31 select_single
    {plain<command::wyn_group_select_command>, false, false},  // 32 select_group
    {with_action<command::wyn_compare_dirs_command>, false, false},  // 33 compare_dirs
    {with_action<command::wyn_compare_dirs_command>, false, false},  // 34 compare_dirs_hide_same
    {plain<command::wyn_create_process_command>, false, true},  // 35 create_process
    {[](context_ptr context, wyn_action, const wyn_run_details& details, const action_entry&)
         -> command_ptr {
         // A scheduled check comes with no_dialog set and so passes false; a run without that flag
         // passes true.
         return std::make_shared<command::wyn_check_update_command>(std::move(context),
                                                                    !details.no_dialog);
     },
     false, false},  // 36 check_update
    {plain<command::wyn_view_command>, false, true},  // 37 view_file
    {plain<command::wyn_preview_command>, false, true},  // 38 preview_file
    {plain<command::wyn_directory_stat_command>, false, true},  // 39 directory_stat
    {plain<command::wyn_open_terminal_command>, false, true},  // 40 run_terminal
    {with_action<command::wyn_open_media_command>, false, true},  // 41 open_images
    {with_action<command::wyn_open_media_command>, false, true},  // 42 open_music
    {plain<command::wyn_create_tab_command>, false, false},  // 43 action_create_tab
    {plain<command::wyn_delete_tab_command>, false, false},  // 44 action_delete_tab
    {[](context_ptr context, wyn_action action, const wyn_run_details&,
        const action_entry&) -> command_ptr {
         // Rows 45 and 46 build the same class, and the action is what tells it which of the two
         // was asked for.
         return std::make_shared<command::wyn_activate_tab_command>(std::move(context), action);
     },
     false, false},  // 45 action_activate_next_tab
    {[](context_ptr context, wyn_action action, const wyn_run_details&,
        const action_entry&) -> command_ptr {
         return std::make_shared<command::wyn_activate_tab_command>(std::move(context), action);
     },
     false, false},  // 46 action_activate_prev_tab
    {plain<command::wyn_bookmark_add_command>, false, false},  // 47 action_bookmark_add
    {plain<command::wyn_bookmark_delete_command>, false, false},  // 48 action_bookmark_delete
    {plain<command::wyn_bookmark_list_command>, false, false},  // 49 action_bookmark_list
    {plain<command::wyn_sort_by_name_command>, false, false},  // 50 action_sort_by_name
    {plain<command::wyn_sort_by_ext_command>, false, false},  // 51 action_sort_by_ext
    {plain<command::wyn_sort_by_size_command>, false, false},  // 52 action_sort_by_size
    {plain<command::wyn_sort_by_time_command>, false, false},  // 53 action_sort_by_time
};
// Catches a row added or left out, but not two rows in the wrong order: rows are found by
// position, so a new action's row must stand at its number.
static_assert(std::size(c_action_table) == c_action_last - c_action_first + 1);

// Rounds down to whole seconds, so 12:00:05.9 counts as 12:00:05 and the scheduler's comparisons
// work in full seconds.
wyn_time system_now()
{
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// Takes the same road as a user action, so run_command catches and reports a failure. The empty
// context makes make_command build one from the panels active at that moment.
void run_check_update()
{
    // The scheduler's check says nothing when it can't check; the user's own does.
    get_services()->processor.run_command(wyn_action::check_update, wyn_run_details{0, true},
                                          {});
}

}  // namespace

// ------------------------------------------------------------------------------------------
// Update scheduler

check_update_sheduller::check_update_sheduller() : clock_(system_now), last_trigger_(clock_())
{
}

void check_update_sheduller::set_clock(clock_function clock)
{
    // The clock has to be replaced before it is read: otherwise last_trigger_ would hold the old
    // clock's time and on_idle would subtract times of two different clocks. Clearing started_
    // makes the start-up check due again.
    clock_ = std::move(clock);
    last_trigger_ = clock_();
    started_ = false;
}

void check_update_sheduller::on_idle()
{
    // One reading serves both tests, so they judge the same moment. If the clock is set back, the
    // differences turn negative and the checks wait until it has caught up.
    const wyn_time now = clock_();
    // The comparison is strict and counts whole seconds: with a delay of 5 the check runs once 6
    // seconds have passed.
    if (!started_ && now - last_trigger_ > startup_delay_) {
        // Stamped before the check runs, so a nested idle step would not find it due again. It
        // also keeps the daily test below from firing in the same step: after a gap of 100,000
        // seconds only this check runs, since now - last_trigger_ is then 0.
        last_trigger_ = now;
        started_ = true;
        WYN_LOG(2) << "sheduler: check for update on startup...";
        run_check_update();
    }
    // Counts from the latest check of either kind, so the first daily one comes more than 86,400
    // seconds after the start-up one.
    if (now - last_trigger_ > period_) {
        last_trigger_ = now;
        WYN_LOG(2) << "sheduler: check for update once per day...";
        run_check_update();
    }
}

// ------------------------------------------------------------------------------------------
// Start-up

void wyn_processor::init()
{
    cmd_line_.init();
}

// ------------------------------------------------------------------------------------------
// Panels

std::list<wyn_context*>& wyn_processor::side(wyn_view_location location)
{
    // Returns the live list, not a copy, so callers change the processor's own order. A location
    // other than left means the right side.
    return location == location_left ? left_views_ : right_views_;
}

// The new panel becomes the active one at once. Register a panel a single time: a second call
// would add a second entry, and unregister_view removes one. The list doesn't own the panel, so it
// must be unregistered before it is destroyed.
void wyn_processor::register_view(wyn_context* view)
{
    active_side_ = view->get_view_location();
    side(active_side_).push_front(view);
}

// Searches the side the panel reports now, so its location must still be the one it was registered
// with; a panel that isn't found is ignored. The active side stays as it is: if it becomes empty,
// get_active_view returns null even when the other side has panels.
void wyn_processor::unregister_view(wyn_context* view)
{
    auto& views = side(view->get_view_location());
    const auto it = std::find(views.begin(), views.end(), view);
    if (it != views.end())
        views.erase(it);
}

void wyn_processor::activate_view(wyn_context* view)
{
    // The side changes even when the panel turns out not to be registered; the active panel is
    // then the front one of that side.
    active_side_ = view->get_view_location();
    auto& views = side(active_side_);
    const auto it = std::find(views.begin(), views.end(), view);
    if (it == views.end())
        return;
    // Moves the list node to the front without copying or allocating: A, B, C with C activated
    // becomes C, A, B. The order of the rest is kept, so when C is closed A is active again.
    views.splice(views.begin(), views, it);
    WYN_LOG(2) << "processor view is activated: " << view->get_view_id()
               << ", location = " << active_side_;
}

wyn_context* wyn_processor::get_active_view()
{
    const auto& views = side(active_side_);
    return views.empty() ? nullptr : views.front();
}

// The target is the panel last activated on the side opposite the active one, or null when that
// side has none.
wyn_context* wyn_processor::get_target_view()
{
    const auto other = active_side_ == location_left ? location_right : location_left;
    WYN_LOG(2) << "processor get target view, location = " << other;
    const auto& views = side(other);
    return views.empty() ? nullptr : views.front();
}

// ------------------------------------------------------------------------------------------
// Commands

context_ptr wyn_processor::make_command_context()
{
    // The file list stays empty here. make_command fills it later, because whether files are
    // needed is known only once the command exists.
    auto context = std::make_shared<wyn_command_context>();
    wyn_context* active = get_active_view();
    wyn_context* target = get_target_view();
    // Either panel may be missing; the fields taken from it then keep their defaults, and the view
    // pointer below is null.
    if (active) {
        context->object = active->get_current_file();
        context->current_directory = active->get_current_directory();
        context->view_id = active->get_view_id();
        context->source_filesystem = active->get_filesystem();
    }
    if (target)
        context->target_directory = target->get_current_directory();
    context->active_view = active;
    context->target_view = target;
    return context;
}

void wyn_processor::set_command_factory(wyn_action action, command_factory factory)
{
    // Replaces an earlier factory for the same action. An empty function doesn't bring the table's
    // command back: the entry is still found, and calling it throws std::bad_function_call, which
    // run_command reports.
    factories_[action] = std::move(factory);
}

// The context goes in and out: a null one is replaced by a new one, which run_command then reads
// for the active view. A context supplied by the caller is used with the files it already has.
command_ptr wyn_processor::make_command(wyn_action action, const wyn_run_details& details,
                                        context_ptr& context)
{
    const int number = static_cast<int>(action);
    // Keeps the table index below in range and refuses a quick search without a key. The exception
    // ends up in run_command's handler.
    if (number < c_action_first || number > c_action_last ||
        (action == wyn_action::search_append && details.key == 0))
        throw wyn_exception(status_error_internal, "command_processor/make_command");

    // Has to be noted before the context is filled in, since afterwards a new context can't be
    // told from the caller's.
    const bool made_context = !context;
    if (made_context)
        context = make_command_context();

    command_ptr command;
    // A factory set for the action goes before the table's row.
    if (const auto it = factories_.find(action); it != factories_.end()) {
        command = it->second(context, action, details);
    } else {
        // With numbers starting at 1, action 12 takes index 11, the reload row.
        const action_entry& entry = c_action_table[number - c_action_first];
        command = entry.make(context, action, details, entry);
    }
    if (!command)
        throw wyn_exception(status_error_internal, "command_processor/make_command");

    // Files are collected only for a context made here, so a caller's own file list isn't
    // overwritten.
    if (made_context && command->need_files() && context->active_view) {
        // Counted before the next call, which may mark the file under the cursor when nothing is
        // marked. 0 marked before and 1 after sets cursor_marked; 3 marked before leaves it false,
        // so the user's own marks aren't dropped later.
        const bool none_marked = context->active_view->get_selection_count() == 0;
        context->active_view->get_selected_files(context->files, true);
        context->cursor_marked = none_marked && context->active_view->get_selection_count() != 0;
    }
    return command;
}

void wyn_processor::run_command(wyn_action action, const wyn_run_details& details,
                                context_ptr context)
{
    wyn_context* view = nullptr;
    std::weak_ptr<const void> view_alive;
    // A mark made on the user's behalf goes with a command that ends here (cancelled at its
    // dialog, not available, refused); one that runs on clears the selection when it ends.
    const auto drop_cursor_mark = [&] {
        // The context is still null when make_command refused the action before building one.
        if (!context || !context->cursor_marked) return;
        // Reset before clearing: if clear_selection throws, the handler below calls this again and
        // must not repeat it.
        context->cursor_marked = false;
        if (const auto alive = view_alive.lock()) view->clear_selection();
    };
    try {
        const command_ptr command = make_command(action, details, context);
        WYN_LOG(2) << print::print_action(command->get_action()) << " called";
        // Taken before the command runs: it may close the panel (a tab) it came from.
        view = context->active_view;
        view_alive = view ? view->get_liveness() : std::weak_ptr<const void>();
        // May end the work at once or leave it running; is_running() below decides which.
        command->invoke();
        if (command->is_visited_action() && view) {
            if (const auto alive = view_alive.lock())
                view->store_visited_directory("");
        }
        // The list's shared pointer keeps the command alive after this function returns. A command
        // already finished is released here, and marks the user set stay.
        if (command->is_running())
            running_.push_back({command, view, view_alive});
        else
            drop_cursor_mark();
    } catch (const wyn_exception& e) {
        // The mark goes before the error is reported, on this path and the next.
        drop_cursor_mark();
        process_wyn_exception(e, true);
    } catch (const std::exception& e) {
        drop_cursor_mark();
        process_std_exception(e);
    }
}

void wyn_processor::process_idle()
{
    check_main_thread("processor's idle");
    for (auto it = running_.begin(); it != running_.end();) {
        const auto& command = it->command;
        if (command->is_running()) {
            ++it;
            continue;
        }
        // Copied while the entry exists: command refers into the list node, which erase destroys
        // before the last log line.
        const std::string name = print::print_action(command->get_action());
        WYN_LOG(2) << name << ": going to remove from running list";
        // Clears the user's own marks too, not just a mark made for the cursor file.
        if (command->need_files()) {
            WYN_LOG(2) << "... file action, need to clear selection";
            // The tab of that panel may have been closed while the command ran.
            if (const auto alive = it->view_alive.lock())
                it->view->clear_selection();
        }
        it = running_.erase(it);
        WYN_LOG(2) << name << ": removed, say goodbye...";
    }
    // Runs after the loop so that the status bar sees the selections just cleared in this same
    // step. The scheduler comes last; a command it starts is first looked at in the next idle
    // step.
    status_bar_.on_idle();
    sheduller_.on_idle();
}

// Asks the running commands to stop and waits for them, blocking the main thread. True means that
// none is running any more. Finished entries stay in running_, because process_idle isn't called
// here.
bool wyn_processor::shutdown(unsigned timeout_ms)
{
    for (const auto& entry : running_)
        entry.command->cancel();
    // The steady clock doesn't jump when the system time is changed, so the wait keeps its length.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const bool any_running = std::any_of(running_.begin(), running_.end(),
                                             [](const running_command& entry) {
                                                 return entry.command->is_running();
                                             });
        // Tested before the deadline, so a timeout of 0 still gives one look and returns true when
        // nothing is running.
        if (!any_running)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Looks again about every 10 ms, so the wait may pass the deadline by roughly that much.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace wyn

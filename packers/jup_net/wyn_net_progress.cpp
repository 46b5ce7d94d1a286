#include "packers/jup_net/wyn_net_progress.h"

#include "wyn_faces.h"

namespace wyn::net {

namespace {

void schedule_show(const std::shared_ptr<wyn_progress>& progress, bool show)
{
    wyn_service* services = get_services();
    services->traverse_queue.schedule([services, progress, show] {
        services->dialogs.show_progress(progress, show);
    });
}

}  // namespace

wyn_net_progress_adapter::wyn_net_progress_adapter()
    : progress_(std::make_shared<wyn_progress>(progress_network))
{
    // Makes the progress row a session log from the start; no line of its own to show.
    progress_->add_entry("", progress_entry_open);
    schedule_show(progress_, true);
}

wyn_net_progress_adapter::~wyn_net_progress_adapter()
{
    try {
        schedule_show(progress_, false);
    } catch (const std::exception& e) {
        process_std_exception(e);
    }
}

void wyn_net_progress_adapter::add_text(const std::string& text, wyn_progress_entry_type type)
{
    progress_->add_entry(text, type);
}

bool wyn_net_progress_adapter::is_cancelled()
{
    return progress_->is_cancelled();
}

}  // namespace wyn::net

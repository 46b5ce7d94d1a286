// Start-up and shutdown of the core services.
#pragma once

#include <memory>

#include "wyn_faces.h"

namespace wyn {

// Creates every core service once, in the fixed order, then the registry; publishes it and
// runs its start-up sequence. `places` is the desktop's provider of local places (may be
// empty). Main thread, once.
void init_services(wyn_shell_face& shell, wyn_dialogs_face& dialogs, wyn_system_face& system,
                   wyn_downloader_face& downloader,
                   std::shared_ptr<wyn_shortcut_provider> places = {});

// At quit, before the desktop services go: cancels running commands, answers open questions
// with abort, waits (bounded) for the workers, writes pending options, then destroys the
// registry and the services in the reverse order of their creation.
void shutdown_services();

}  // namespace wyn

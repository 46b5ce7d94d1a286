// What a file-system plug-in receives from the host and the shape of its entry function.
#pragma once

#include <memory>

namespace wyn {

class wyn_filesystem;
class wyn_log;
class wyn_service;

// The argument record of a file-system plug-in's entry. It lives on the host's stack for the
// duration of the call: the plug-in copies what it keeps.
struct wyn_filesystem_plugin_arg {
    // The host's local file system.
    std::shared_ptr<wyn_filesystem> host_filesystem;
    // The registry; the plug-in publishes it as its own process-wide registry pointer.
    wyn_service* services = nullptr;
    // The log object; the plug-in publishes it as its own process-wide log pointer.
    wyn_log* log = nullptr;
};

// The entry every file-system plug-in exports unmangled under `c_wyn_proc_name`. It sets
// `out` to its file system (built and destroyed by the plug-in's own code) or leaves it
// empty, and answers 0, or 1003 after catching and logging a failure. The host judges by
// `out` only; nothing may be thrown out of the entry.
using wyn_create_plugin_proc = int (*)(wyn_filesystem_plugin_arg* arg,
                                       std::shared_ptr<wyn_filesystem>& out);

}  // namespace wyn

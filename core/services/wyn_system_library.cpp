/*
 * Loads a shared library at the first request for one of its functions and looks up entry points
 * in it. The mutex lets one thread do the loading; a failed load leaves the handle null, so the
 * next request tries again.
 */
#include "core/services/wyn_system_library.h"

#include <dlfcn.h>

#include "wyn_exception.h"
#include "wyn_log.h"

namespace wyn {

void* wyn_system_library::function(const char* function)
{
    std::lock_guard lock(mutex_);
    if (!handle_) {
        // RTLD_NOW resolves the library's undefined symbols at once, so a missing one fails here,
        // not in a later call.
        handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* error = ::dlerror();
            const std::string why = error ? error : "unknown";
            WYN_LOG(0) << "failed to load: " << name_ << ", err = " << why;
            throw wyn_exception(status_error_no_proc,
                                "the library " + name_ + " can't be loaded: " + why);
        }
        WYN_LOG(2) << "library loaded: " << name_;
    }
    ::dlerror();
    void* address = ::dlsym(handle_, function);
    if (!address) {
        WYN_LOG(0) << "failed to find: " << function << " in " << name_;
        throw wyn_exception(status_error_no_proc,
                            std::string("the entry point not found: ") + function + " in " + name_);
    }
    return address;
}

}  // namespace wyn

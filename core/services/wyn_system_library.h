// A library of the system that a plug-in opens the first time it calls into it, rather than
// when the plug-in is loaded, so that a program that never needs it does not map it.
//
// The plug-in's module does not name the library as a dependency. For each function it calls,
// it defines a function of the same name and signature (WYN_FORWARD_TO_LIBRARY) that finds the
// library's function on its first call and hands every call on to it; code and headers that
// call the library (Boost.Asio's TLS streams over OpenSSL, say) stay as they are.
#pragma once

#include <mutex>
#include <string>

namespace wyn {

class wyn_system_library {
public:
    // `name` is found as the loader finds a module's dependencies: a soname ("libssl.so.3")
    // along the library path, or an absolute path.
    explicit wyn_system_library(std::string name) : name_(std::move(name)) {}
    wyn_system_library(const wyn_system_library&) = delete;
    wyn_system_library& operator=(const wyn_system_library&) = delete;

    // The address of `function`, the library opened on the first call (once, whatever the
    // thread). A library that cannot be opened, or lacks the function, throws wyn_exception
    // status_error_no_proc with the name and the loader's words, and is logged; a later call
    // tries again. The library stays open for the life of the process: the addresses handed
    // out stay valid.
    void* function(const char* function);
    const std::string& name() const { return name_; }

private:
    const std::string name_;
    std::mutex mutex_;
    void* handle_ = nullptr;
};

}  // namespace wyn

// Defines the C function `name` taking `params` to call the function of the same name in
// `library` (a wyn_system_library), found on the first call. `args` names the parameters in
// order. The header that declares `name` must be included: the compiler checks the signature
// against it.
#define WYN_FORWARD_TO_LIBRARY(library, result, name, params, args)                              \
    result name params                                                                           \
    {                                                                                            \
        static const auto real = reinterpret_cast<decltype(&::name)>((library).function(#name)); \
        return real args;                                                                        \
    }

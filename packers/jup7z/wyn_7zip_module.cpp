/*
 * Finds, loads and wraps the 7-Zip module. find_module_path picks the file, wyn_dll holds the
 * dlopen handle, and wyn_7zip_client refuses a module of another interface layout, looks up its
 * exports and makes its string and value helpers the current ones. The count and property exports
 * may be absent, and the methods that use them check for that. wyn_7zip_lazy_client puts the
 * loading off until the first object is asked for, then keeps that one client for all callers.
 */
#include "packers/jup7z/wyn_7zip_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn {

void* wyn_dll_traits::load(const std::string& path)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Saved first, since dlerror and the logging may change errno.
        const int error = errno;
        const char* details = ::dlerror();
        WYN_LOG(1) << "failed to load: " << path << ", err = " << error
                   << ", details: " << (details ? details : "");
    }
    return handle;
}

wyn_dll::wyn_dll(const std::string& path) : path_(path)
{
    handle_ = wyn_dll_traits::load(path);
    // The destructor does not run after a throw from here, and there is no handle to close.
    if (!handle_)
        throw wyn_exception(status_error_path_is_exist,
                            "the module  " + print::print_path(path) + " can't be loaded");
}

wyn_dll::~wyn_dll()
{
    if (handle_) ::dlclose(handle_);
}

void* wyn_dll::symbol(const char* name) const
{
    return ::dlsym(handle_, name);
}

}  // namespace wyn

namespace wyn::zip {

namespace {

// Gives null for a name the module does not export; the caller decides whether that is an error.
template <typename T>
T resolve(const wyn_dll& dll, const char* name)
{
    return reinterpret_cast<T>(dll.symbol(name));
}

bool is_file(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

std::string configured_module_path()
{
    try {
        const std::string option = get_services()->options.get_string(c_7zip_module_option, "");
        if (!option.empty()) return option;
    } catch (const std::exception&) {
        // No registry (a test that builds the plug-in's parts alone): the environment only.
    }
    // An empty variable counts as not set, like an empty option, because find_module_path tests
    // the result for empty.
    const char* env = std::getenv(c_7zip_module_env);
    return env ? env : "";
}

}  // namespace

std::string find_module_path(const std::string& name)
{
    const std::string configured = configured_module_path();
    // A configured path is returned without a look at the disk, so a wrong one shows as a load
    // failure and is not quietly replaced by another module.
    if (!configured.empty()) return configured;
    const std::string beside = path_api::append_path(path_api::get_exec_dir(), name, "");
    if (is_file(beside)) return beside;
    if (is_file(c_7zip_system_module)) return c_7zip_system_module;
    // Nothing readable was found; this path is returned all the same, so that the load failure
    // names it.
    return beside;
}

wyn_7zip_client::wyn_7zip_client(const std::string& path) : dll_(path)
{
    // Comes before the other exports are looked up or used. A throw from here on also unloads the
    // module, because dll_ is already built.
    check_layout();
    create_object_ = resolve<com::create_object_proc>(dll_, c_7zip_create_object);
    get_number_of_formats_ = resolve<com::get_count_proc>(dll_, c_7zip_get_number_of_formats);
    get_handler_property2_ =
        resolve<com::get_indexed_property_proc>(dll_, c_7zip_get_handler_property2);
    get_handler_property_ = resolve<com::get_property_proc>(dll_, c_7zip_get_handler_property);
    get_method_property_ =
        resolve<com::get_indexed_property_proc>(dll_, c_7zip_get_method_property);
    get_number_of_methods_ = resolve<com::get_count_proc>(dll_, c_7zip_get_number_of_methods);
    if (!create_object_)
        throw wyn_exception(status_error_no_proc, "the entry point not found: CreateObject");

    api_.sys_alloc_string = resolve<com::sys_alloc_string_proc>(dll_, "SysAllocString");
    api_.sys_free_string = resolve<com::sys_free_string_proc>(dll_, "SysFreeString");
    api_.variant_clear = resolve<com::variant_clear_proc>(dll_, "VariantClear");
    if (!api_.sys_alloc_string || !api_.variant_clear)
        throw wyn_exception(status_error_no_proc,
                            "the module " + print::print_path(path) +
                                " lacks SysAllocString or VariantClear");
    // Done after every check, so a refused module never becomes the current one.
    previous_api_ = com::loaded_module();
    com::loaded_module() = api_;
}

wyn_7zip_client::~wyn_7zip_client()
{
    // The helpers go with the module; a module loaded before this one keeps serving.
    auto& api = com::loaded_module();
    // Puts the former helpers back only while this client's are the current ones. It has to happen
    // in this body, because dll_, a member, unloads the module after it.
    if (api.variant_clear == api_.variant_clear) api = previous_api_;
}

void wyn_7zip_client::check_layout()
{
    auto get_module_prop = resolve<com::get_property_proc>(dll_, c_7zip_get_module_prop);
    bool supported = false;
    if (get_module_prop) {
        // The value is read without the module's VariantClear: nothing was allocated for a
        // number, and the helpers are not trusted before the layout is.
        com::PROPVARIANT value{};
        // A call that answers S_OK but writes nothing leaves VT_EMPTY here and is refused; the
        // zeroed ulVal alone would pass for layout 0.
        value.vt = com::VT_EMPTY;
        const com::HRESULT hr = get_module_prop(0, &value);
        supported = hr == com::S_OK && value.vt == com::VT_UI4 && value.ulVal == 0;
    }
    if (!supported)
        throw wyn_exception(status_error_internal,
                            "the module " + print::print_path(dll_.path()) +
                                " has an unsupported interface layout");
}

unsigned wyn_7zip_client::get_formats_count()
{
    if (!get_number_of_formats_) return 0;
    std::uint32_t count = 0;
    const com::HRESULT hr = get_number_of_formats_(&count);
    if (hr != com::S_OK) throw com::com_exception(hr, "get_formats_count");
    return count;
}

com::HRESULT wyn_7zip_client::get_handler_property(unsigned format, com::PROPID id,
                                                   com::com_variant& value)
{
    if (get_handler_property2_) return get_handler_property2_(format, id, value.reset());
    // This export takes no format index, so it can answer for format 0 only.
    if (get_handler_property_ && format == 0) return get_handler_property_(id, value.reset());
    throw wyn_file_exception(status_error_no_proc, place_create, "", "get_handler_property_procs",
                             0);
}

unsigned wyn_7zip_client::get_codecs_count()
{
    // Codecs whose properties cannot be read are not counted, so a loop over the count never meets
    // a missing property export.
    if (!get_number_of_methods_ || !get_method_property_) return 0;
    std::uint32_t count = 0;
    const com::HRESULT hr = get_number_of_methods_(&count);
    if (hr != com::S_OK) throw com::com_exception(hr, "get_codecs_count");
    return count;
}

void wyn_7zip_client::get_codec_property(unsigned codec, com::PROPID id, com::com_variant& value)
{
    // Without the export `value` is left as it was.
    if (!get_method_property_) return;
    const com::HRESULT hr = get_method_property_(codec, id, value.reset());
    if (hr != com::S_OK) throw com::com_exception(hr, "get_codec_property");
}

// The object's code lies in the module, so the object must be released before this client is
// destroyed.
void wyn_7zip_client::create_object(const com::GUID& clsid, const com::GUID& iid, void** out)
{
    *out = nullptr;
    const com::HRESULT hr = create_object_(&clsid, &iid, out);
    // S_OK with a null object counts as a failure too, so `*out` is set whenever this returns
    // normally.
    if (hr != com::S_OK || !*out) throw com::com_exception(hr, "create_object");
}

void wyn_7zip_lazy_client::create_object(const com::GUID& clsid, const com::GUID& iid, void** out)
{
    wyn_7zip_client* client = nullptr;
    {
        // When two first calls come at once, the second waits here and finds client_ set, so the
        // module is loaded once.
        std::lock_guard lock(mutex_);
        if (!client_) {
            client_ = std::make_unique<wyn_7zip_client>(path_);
            WYN_LOG(2) << "module loaded: " << print::print_path(path_);
        }
        client = client_.get();
    }
    // Runs without the lock, so one slow creation does not hold up other threads. The plain
    // pointer stays good because client_, once set, is never replaced.
    client->create_object(clsid, iid, out);
}

}  // namespace wyn::zip

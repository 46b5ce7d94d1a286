// Loading the 7-Zip module and the thin client over its exported functions.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "packers/jup7z/wyn_com.h"

namespace wyn {

// The loading policy of `wyn_dll`.
struct wyn_dll_traits {
    // dlopen with RTLD_NOW | RTLD_LOCAL (every symbol bound now, none of the module's
    // generic names exported to the process); null and a log line on failure.
    static void* load(const std::string& path);
};

// Owns one loaded module; unloads it when destroyed.
class wyn_dll {
public:
    // Throws wyn_exception 1002 "the module  \"PATH\" can't be loaded" on failure.
    explicit wyn_dll(const std::string& path);
    ~wyn_dll();
    wyn_dll(const wyn_dll&) = delete;
    wyn_dll& operator=(const wyn_dll&) = delete;

    void* symbol(const char* name) const;
    const std::string& path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
};

}  // namespace wyn

namespace wyn::zip {

inline constexpr const char* c_7zip_library_name = "7z.so";
inline constexpr const char* c_rar29_library_name = "Codecs/Rar29.so";
inline constexpr const char* c_7zip_system_module = "/usr/lib/p7zip/7z.so";
// Where the user may point the plug-in at another module: an option key and an environment
// variable (the option wins).
inline constexpr const char* c_7zip_module_option = "archives.module_path";
inline constexpr const char* c_7zip_module_env = "JUP_7Z_MODULE";

inline constexpr const char* c_7zip_create_object = "CreateObject";
inline constexpr const char* c_7zip_get_number_of_formats = "GetNumberOfFormats";
inline constexpr const char* c_7zip_get_handler_property2 = "GetHandlerProperty2";
inline constexpr const char* c_7zip_get_handler_property = "GetHandlerProperty";
inline constexpr const char* c_7zip_get_method_property = "GetMethodProperty";
inline constexpr const char* c_7zip_get_number_of_methods = "GetNumberOfMethods";
inline constexpr const char* c_7zip_get_module_prop = "GetModuleProp";

// The module to load: the option, the environment variable, `name` beside the executable,
// then Debian's p7zip module; the first that names an existing file.
std::string find_module_path(const std::string& name);

// One loaded 7-Zip module and its entry points. Before anything is created the module must
// report, through GetModuleProp(0), the interface layout our declarations follow (VT_UI4 0:
// no virtual destructor in IUnknown); any other answer, or no GetModuleProp (the old layout
// with destructor slots), is refused with wyn_exception 1003 naming the module and
// "unsupported interface layout".
class wyn_7zip_client {
public:
    explicit wyn_7zip_client(const std::string& path);
    // The module's string and value helpers serve every value from now on; when the client
    // goes, the helpers current before it was made serve again.
    ~wyn_7zip_client();
    wyn_7zip_client(const wyn_7zip_client&) = delete;
    wyn_7zip_client& operator=(const wyn_7zip_client&) = delete;

    unsigned get_formats_count();
    com::HRESULT get_handler_property(unsigned format, com::PROPID id, com::com_variant& value);
    unsigned get_codecs_count();
    void get_codec_property(unsigned codec, com::PROPID id, com::com_variant& value);
    // CreateObject; throws com_exception "create_object" on failure.
    void create_object(const com::GUID& clsid, const com::GUID& iid, void** out);
    const std::string& path() const { return dll_.path(); }

private:
    void check_layout();

    wyn_dll dll_;
    com::create_object_proc create_object_ = nullptr;
    com::get_count_proc get_number_of_formats_ = nullptr;
    com::get_indexed_property_proc get_handler_property2_ = nullptr;
    com::get_property_proc get_handler_property_ = nullptr;
    com::get_indexed_property_proc get_method_property_ = nullptr;
    com::get_count_proc get_number_of_methods_ = nullptr;
    com::module_api api_;
    com::module_api previous_api_;
};

// The module behind a format table that has been read: loaded again when an archive first
// needs one of its objects, and kept from then on, so that a program that never opens an
// archive holds none of the module's code or tables. Safe to call from any thread.
class wyn_7zip_lazy_client {
public:
    explicit wyn_7zip_lazy_client(std::string path) : path_(std::move(path)) {}

    // Loads the module on the first call (throws as wyn_7zip_client's constructor, the
    // next call tries again), then CreateObject as wyn_7zip_client::create_object.
    void create_object(const com::GUID& clsid, const com::GUID& iid, void** out);
    const std::string& path() const { return path_; }

private:
    std::mutex mutex_;
    const std::string path_;
    std::unique_ptr<wyn_7zip_client> client_;
};

}  // namespace wyn::zip

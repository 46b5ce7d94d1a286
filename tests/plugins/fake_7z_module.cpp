// A stand-in for the 7-Zip module that reports an interface layout the plug-in must refuse:
// GetModuleProp(0) answers VT_UI4 1 (a virtual destructor in IUnknown), or, built with
// JUP_FAKE_7Z_NO_MODULE_PROP, there is no GetModuleProp at all (the old p7zip layout).
#include <cstdint>

namespace {
struct propvariant {
    std::uint16_t vt;
    std::uint16_t reserved[3];
    std::uint64_t value;
};
}  // namespace

#define JUP_EXPORT extern "C" __attribute__((visibility("default")))

JUP_EXPORT std::int32_t CreateObject(const void*, const void*, void** out)
{
    // Never to be reached: the layout is refused first.
    *out = nullptr;
    return static_cast<std::int32_t>(0x80004005u);
}

JUP_EXPORT std::int32_t GetNumberOfFormats(std::uint32_t* count)
{
    *count = 0;
    return 0;
}

#ifndef JUP_FAKE_7Z_NO_MODULE_PROP
JUP_EXPORT std::int32_t GetModuleProp(std::uint32_t id, propvariant* value)
{
    value->vt = 0;
    if (id == 0) {
        value->vt = 19;
        value->value = 1;
    }
    return 0;
}
#endif

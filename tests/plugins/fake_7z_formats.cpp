// A stand-in for the 7-Zip module with the supported layout and a made-up format list, for
// the registry cases: two formats sharing an extension in two letter cases, blanks doubled
// and at the ends of an extension list, a disabled format. Built with
// JUP_FAKE_7Z_ONLY_HANDLER_PROPERTY it offers GetHandlerProperty (format 0) instead of
// GetHandlerProperty2; with JUP_FAKE_7Z_NO_FORMATS_COUNT it lacks GetNumberOfFormats.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// The type tag and the reserved words fill 8 bytes, which puts the union at offset 8, where the
// caller reads the value.
struct propvariant {
    std::uint16_t vt;
    std::uint16_t reserved[3];
    union {
        std::uint32_t ulVal;
        wchar_t* bstrVal;
    };
};

constexpr std::uint16_t c_vt_bstr = 8;
constexpr std::uint16_t c_vt_ui4 = 19;

// Builds a BSTR: a 4-byte length in bytes, the data, then a closing wide zero. The pointer
// returned is to the data, past the length. With a 4-byte wchar_t "Upper" takes 4 + 20 + 4 = 28
// bytes and its prefix holds 20.
wchar_t* alloc_bytes(const void* data, std::uint32_t bytes)
{
    auto* block = static_cast<char*>(std::malloc(4 + bytes + sizeof(wchar_t)));
    std::memcpy(block, &bytes, 4);
    std::memcpy(block + 4, data, bytes);
    std::memset(block + 4 + bytes, 0, sizeof(wchar_t));
    return reinterpret_cast<wchar_t*>(block + 4);
}

struct format {
    const wchar_t* name;
    const wchar_t* extensions;
    const wchar_t* add_extensions;
};
// The row number is the format index; GetNumberOfFormats and the bound in handler_property both
// repeat the count of 2 and must change with the table.
const format c_formats[] = {
    {L"Upper", L"Z  up ", L"* *"},
    {L"bzip2", L" z", L"*"},
};

// Ids 0, 2 and 3 give texts and id 1 the class id. Any other id succeeds with an empty value (vt
// 0), while an index past the table fails with a negative code. The caller owns the string it
// gets.
std::int32_t handler_property(std::uint32_t index, std::uint32_t id, propvariant* value)
{
    value->vt = 0;
    if (index >= 2) return static_cast<std::int32_t>(0x80070057u);
    const format& f = c_formats[index];
    const wchar_t* text = id == 0 ? f.name : id == 2 ? f.extensions : id == 3 ? f.add_extensions
                                                                          : nullptr;
    if (text) {
        value->vt = c_vt_bstr;
        value->bstrVal = alloc_bytes(text, std::wcslen(text) * sizeof(wchar_t));
    } else if (id == 1) {
        // The index goes into byte 13, so the two formats get different ids. The array has zero
        // bytes in it, so its length is passed as 16 and not measured.
        unsigned char clsid[16] = {0x69, 0x0F, 0x17, 0x23, 0xC1, 0x40, 0x8A, 0x27,
                                   0x10, 0,    0,    0x01, 0x10, static_cast<unsigned char>(index), 0, 0};
        value->vt = c_vt_bstr;
        value->bstrVal = alloc_bytes(clsid, 16);
    }
    return 0;
}

}  // namespace

#define JUP_EXPORT extern "C" __attribute__((visibility("default")))

JUP_EXPORT wchar_t* SysAllocString(const wchar_t* text)
{
    return text ? alloc_bytes(text, std::wcslen(text) * sizeof(wchar_t)) : nullptr;
}

JUP_EXPORT void SysFreeString(wchar_t* text)
{
    // Steps back over the length prefix to the address malloc returned.
    if (text) std::free(reinterpret_cast<char*>(text) - 4);
}

JUP_EXPORT std::int32_t VariantClear(propvariant* value)
{
    // Only strings own memory here. Resetting vt afterwards keeps a second clear from freeing the
    // same block again.
    if (value->vt == c_vt_bstr) SysFreeString(value->bstrVal);
    value->vt = 0;
    return 0;
}

JUP_EXPORT std::int32_t GetModuleProp(std::uint32_t id, propvariant* value)
{
    value->vt = 0;
    // Id 0 is answered with the number 0; other ids succeed with an empty value.
    if (id == 0) {
        value->vt = c_vt_ui4;
        value->ulVal = 0;
    }
    return 0;
}

// No object can be created: each call nulls the output and fails, so this module serves only for
// listing formats.
JUP_EXPORT std::int32_t CreateObject(const void*, const void*, void** out)
{
    *out = nullptr;
    return static_cast<std::int32_t>(0x80040111u);
}

#ifndef JUP_FAKE_7Z_NO_FORMATS_COUNT
JUP_EXPORT std::int32_t GetNumberOfFormats(std::uint32_t* count)
{
    *count = 2;
    return 0;
}
#endif

#ifdef JUP_FAKE_7Z_ONLY_HANDLER_PROPERTY
// This older call has no index parameter, so only the first row, "Upper", can be seen through it.
JUP_EXPORT std::int32_t GetHandlerProperty(std::uint32_t id, propvariant* value)
{
    return handler_property(0, id, value);
}
#else
JUP_EXPORT std::int32_t GetHandlerProperty2(std::uint32_t index, std::uint32_t id,
                                            propvariant* value)
{
    return handler_property(index, id, value);
}
#endif

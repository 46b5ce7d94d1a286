// Our declarations of the 7-Zip module's binary interface: the value types, the interface
// identifiers and the interfaces, in the module's method order. The module's IUnknown has no
// virtual destructor: an interface's own methods follow Release directly (the loader refuses
// any module that reports another layout). None of these interfaces declares a destructor;
// an implementation class may add one after the interface's slots.
#pragma once

#include <cstdint>

namespace wyn::com {

using HRESULT = std::int32_t;
using PROPID = std::uint32_t;
using VARTYPE = std::uint16_t;
using BSTR = wchar_t*;

// Callers in this layer compare with S_OK exactly, so S_FALSE, although not negative, does not
// pass as S_OK.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// HRESULT is signed, so codes with the top bit set turn negative: 0x80004001 becomes -2147467263.
// The cast keeps the bits the module expects.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// The tag tells which union member of PROPVARIANT holds the value. The 16-bit underlying type
// matches `vt`, and the numbers cross the module boundary, so they cannot be renumbered.
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_FILETIME = 64,
};

// One 64-bit tick count in two halves: (high << 32) | low. The struct is only 4-byte aligned, so
// join the halves rather than casting its address to a 64-bit pointer.
struct FILETIME {
    std::uint32_t low;
    std::uint32_t high;
};

// 4 + 2 + 2 + 8 bytes leave no padding, so the layout matches the 16-byte identifier the module
// reads through a pointer.
struct GUID {
    std::uint32_t d1;
    std::uint16_t d2;
    std::uint16_t d3;
    std::uint8_t d4[8];
};

// com_unknown_impl::QueryInterface matches the requested identifier with this; a plain struct has
// no equality of its own.
bool operator==(const GUID& a, const GUID& b);

// Of the tags above only VT_BSTR refers to separate memory, so overwriting such a value without
// clearing it first leaks the string. com_variant takes care of that for values held by the
// plug-in.
struct PROPVARIANT {
    VARTYPE vt;
    std::uint16_t reserved1;
    std::uint16_t reserved2;
    std::uint16_t reserved3;
    union {
        // By COM convention true is -1, with all bits set, so test for non-zero and not for 1.
        std::int16_t boolVal;
        std::uint32_t ulVal;
        std::uint64_t uhVal;
        std::int64_t hVal;
        FILETIME filetime;
        BSTR bstrVal;
    };
};
// Four 16-bit fields and an 8-byte union make 16. The module steps through arrays of these in
// SetProperties, so another size would misplace every element after the first.
static_assert(sizeof(PROPVARIANT) == 16);

// {23170F69-40C1-278A-0000-00GG00SS0000}
constexpr GUID seven_zip_iid(std::uint8_t group, std::uint8_t sub)
{
    // The group lands in d4[3] and the sub-number in d4[5]: (0x06, 0x60) gives
    // {23170F69-40C1-278A-0000-000600600000}.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, sub, 0, 0}};
}

// These three methods fill the first slots of every interface here. Each derived interface
// declares its own `iid`, which hides the inherited one, so `I::iid` names the interface asked
// about and not its base.
struct IUnknown {
    static constexpr GUID iid{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
};

// Its two methods come before the own methods of the extract and update callbacks.
// com_unknown_impl answers only for the interfaces it is given, so an object listing just a
// derived callback refuses a query for IProgress.
struct IProgress : IUnknown {
    static constexpr GUID iid = seven_zip_iid(0x00, 0x05);
    virtual HRESULT SetTotal(std::uint64_t total) = 0;
    // The value comes by pointer, unlike in SetTotal, so check the pointer before reading it.
    virtual HRESULT SetCompleted(const std::uint64_t* completed) = 0;
};

struct ISequentialInStream : IUnknown {
    static constexpr GUID iid = seven_zip_iid(0x03, 0x01);
    // The size is 32-bit, so 4 GiB or more takes several calls, and `processed` reports how much
    // one call really moved.
    virtual HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) = 0;
};

struct ISequentialOutStream : IUnknown {
    static constexpr GUID iid = seven_zip_iid(0x03, 0x02);
    virtual HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) = 0;
};

struct IInStream : ISequentialInStream {
    static constexpr GUID iid = seven_zip_iid(0x03, 0x03);
    // The offset is signed because it may go backwards from the current position or the end; the
    // resulting position is absolute and unsigned.
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) = 0;
};

struct IOutStream : ISequentialOutStream {
    static constexpr GUID iid = seven_zip_iid(0x03, 0x04);
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) = 0;
    virtual HRESULT SetSize(std::uint64_t size) = 0;
};

// Not an IProgress: the method names are the same, but both counters arrive by pointer, so the two
// cannot share an implementation.
struct IArchiveOpenCallback : IUnknown {
    static constexpr GUID iid = seven_zip_iid(0x06, 0x10);
    virtual HRESULT SetTotal(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
};

struct IArchiveExtractCallback : IProgress {
    static constexpr GUID iid = seven_zip_iid(0x06, 0x20);
    // By COM rules the stream stored in `*out` carries a reference that passes to the module. A
    // new com_unknown_impl object already has that count of 1.
    virtual HRESULT GetStream(std::uint32_t index, ISequentialOutStream** out,
                              std::int32_t ask_mode) = 0;
    virtual HRESULT PrepareOperation(std::int32_t ask_mode) = 0;
    virtual HRESULT SetOperationResult(std::int32_t result) = 0;
};

struct ICryptoGetTextPassword : IUnknown {
    static constexpr GUID iid = seven_zip_iid(0x05, 0x10);
    // The module takes over the string, so it has to come from alloc_bstr and not from `new` or a
    // local buffer.
    virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;
};

struct ICryptoGetTextPassword2 : IUnknown {
    static constexpr GUID iid = seven_zip_iid(0x05, 0x11);
    virtual HRESULT CryptoGetTextPassword2(std::int32_t* password_is_defined, BSTR* password) = 0;
};

struct IArchiveUpdateCallback : IProgress {
    static constexpr GUID iid = seven_zip_iid(0x06, 0x80);
    // The flags are 32-bit integers and not `bool`, whose size would differ from what the module
    // reads and writes.
    virtual HRESULT GetUpdateItemInfo(std::uint32_t index, std::int32_t* new_data,
                                      std::int32_t* new_properties,
                                      std::uint32_t* index_in_archive) = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID id, PROPVARIANT* value) = 0;
    virtual HRESULT GetStream(std::uint32_t index, ISequentialInStream** stream) = 0;
    virtual HRESULT SetOperationResult(std::int32_t result) = 0;
};

// Calls go by slot position, not by name. Swapping two declarations still compiles but makes the
// module run the wrong method, so keep the order.
struct IInArchive : IUnknown {
    static constexpr GUID iid = seven_zip_iid(0x06, 0x60);
    virtual HRESULT Open(IInStream* stream, const std::uint64_t* max_check_start,
                         IArchiveOpenCallback* callback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(std::uint32_t* count) = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID id, PROPVARIANT* value) = 0;
    virtual HRESULT Extract(const std::uint32_t* indices, std::uint32_t count,
                            std::int32_t test_mode, IArchiveExtractCallback* callback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID id, PROPVARIANT* value) = 0;
    virtual HRESULT GetNumberOfProperties(std::uint32_t* count) = 0;
    // The name is returned as a BSTR that the caller owns and frees with the module's
    // SysFreeString.
    virtual HRESULT GetPropertyInfo(std::uint32_t index, BSTR* name, PROPID* id,
                                    VARTYPE* type) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(std::uint32_t* count) = 0;
    virtual HRESULT GetArchivePropertyInfo(std::uint32_t index, BSTR* name, PROPID* id,
                                           VARTYPE* type) = 0;
};

// A separate interface that has to be asked for; com_ptr::query gives an empty pointer when the
// object refuses it.
struct IInArchiveGetStream : IUnknown {
    static constexpr GUID iid = seven_zip_iid(0x06, 0x40);
    virtual HRESULT GetStream(std::uint32_t index, ISequentialInStream** stream) = 0;
};

struct IArchiveOpenSeq : IUnknown {
    static constexpr GUID iid = seven_zip_iid(0x06, 0x61);
    virtual HRESULT OpenSeq(ISequentialInStream* stream) = 0;
};

struct IOutArchive : IUnknown {
    static constexpr GUID iid = seven_zip_iid(0x06, 0xA0);
    virtual HRESULT UpdateItems(ISequentialOutStream* out, std::uint32_t count,
                                IArchiveUpdateCallback* callback) = 0;
    virtual HRESULT GetFileTimeType(std::uint32_t* type) = 0;
};

// `names` and `values` are parallel arrays of `count` entries: names[i] belongs to values[i].
struct ISetProperties : IUnknown {
    static constexpr GUID iid = seven_zip_iid(0x06, 0x03);
    virtual HRESULT SetProperties(const wchar_t* const* names, const PROPVARIANT* values,
                                  std::uint32_t count) = 0;
};

// Item properties (kpid...).
enum : PROPID {
    kpidMainSubfile = 1,
    kpidPath = 3,
    kpidExtension = 5,
    kpidIsDir = 6,
    kpidSize = 7,
    kpidPackSize = 8,
    kpidAttrib = 9,
    kpidCTime = 10,
    kpidMTime = 12,
    kpidEncrypted = 15,
    kpidMethod = 22,
    kpidHostOS = 23,
    kpidBlock = 27,
    kpidTimeType = 40,
    kpidPosixAttrib = 53,
    kpidSymLink = 54,
    kpidError = 55,
    kpidErrorFlags = 71,
    kpidHardLink = 90,
};

// Handler properties of GetHandlerProperty2.
enum : PROPID {
    // These numbers overlap the item properties: 1 is kHandlerClassID here and kpidMainSubfile
    // above. An id has meaning only together with the function it is passed to.
    kHandlerName = 0,
    kHandlerClassID = 1,
    kHandlerExtension = 2,
    kHandlerAddExtension = 3,
};

// Method properties of GetMethodProperty.
enum : PROPID { kMethodName = 1, kMethodDecoder = 2, kMethodEncoder = 3 };

// The fixed 32-bit type matches the `ask_mode` parameters of GetStream and PrepareOperation.
enum ask_mode : std::int32_t { ask_extract = 0, ask_test = 1, ask_skip = 2 };

// The module's exports.
using create_object_proc = HRESULT (*)(const GUID* clsid, const GUID* iid, void** out);
using get_count_proc = HRESULT (*)(std::uint32_t* count);
using get_indexed_property_proc = HRESULT (*)(std::uint32_t index, PROPID id,
                                              PROPVARIANT* value);
using get_property_proc = HRESULT (*)(PROPID id, PROPVARIANT* value);
using sys_alloc_string_proc = BSTR (*)(const wchar_t* text);
using sys_free_string_proc = void (*)(BSTR text);
using variant_clear_proc = HRESULT (*)(PROPVARIANT* value);

}  // namespace wyn::com

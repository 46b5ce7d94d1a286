/*
 * Converts strings, variants, times and errors between the core and the 7-Zip module. Strings are
 * allocated by a function held in loaded_module(), so that table must be filled before alloc_bstr
 * or set_string is used. A com_variant frees its content on reset() and on destruction. A
 * failure_slot holds an exception until rethrow_if_any() raises it again.
 */
#include "packers/jup7z/wyn_com.h"

#include <cstring>

namespace wyn::com {

namespace {

// The module hands back each byte of a name that is not valid UTF-8 as U+EF00 + byte.
constexpr wchar_t c_raw_byte_first = 0xEF80;
// Covers the bytes 0x80 to 0xFF; a lower byte is plain ASCII, valid in UTF-8 by itself.
constexpr wchar_t c_raw_byte_last = 0xEFFF;

}  // namespace

std::string wide_to_utf8(const wchar_t* p, std::size_t n, bool raw_bytes)
{
    // Code points gather in `run` (pairs joined) and go through the core's encoder; a
    // stand-in for a raw byte ends the run and becomes that byte.
    std::string out;
    std::wstring run;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto v = static_cast<char32_t>(p[i]);
        // Zero at the end of the text, so a high surrogate in last place finds no partner and goes
        // into the run alone.
        const auto next = i + 1 < n ? static_cast<char32_t>(p[i + 1]) : 0;
        if (v >= 0xD800 && v <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            // For example 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. This needs a
            // wchar_t wider than 16 bits.
            run.push_back(static_cast<wchar_t>(0x10000 + ((v - 0xD800) << 10) + (next - 0xDC00)));
            ++i;
        } else if (raw_bytes && p[i] >= c_raw_byte_first && p[i] <= c_raw_byte_last) {
            // The run goes out first, or the byte would land ahead of the text before it. Then
            // 0xEFE9, for one, becomes the byte 0xE9.
            out += unicode_to_wyn(run);
            run.clear();
            out.push_back(static_cast<char>(p[i] - 0xEF00));
        } else {
            run.push_back(p[i]);
        }
    }
    return out + unicode_to_wyn(run);
}

bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

module_api& loaded_module()
{
    static module_api api;
    return api;
}

BSTR alloc_bstr(const std::wstring& text)
{
    auto alloc = loaded_module().sys_alloc_string;
    if (!alloc) throw com_exception(E_FAIL, "the 7-Zip module's string allocator is missing");
    BSTR result = alloc(text.c_str());
    // Callers can use the result without a null test.
    if (!result) throw com_exception(static_cast<HRESULT>(0x8007000Eu), "SysAllocString");
    return result;
}

com_variant::com_variant() : PROPVARIANT{}
{
    vt = VT_EMPTY;
}

com_variant::~com_variant()
{
    reset();
}

PROPVARIANT* com_variant::reset()
{
    if (vt != VT_EMPTY) {
        // Without the module's function a string is freed by hand: its block starts four bytes
        // earlier, at the length prefix.
        if (auto clear = loaded_module().variant_clear)
            clear(this);
        else if (vt == VT_BSTR && bstrVal)
            std::free(reinterpret_cast<char*>(bstrVal) - 4);
    }
    vt = VT_EMPTY;
    reserved1 = reserved2 = reserved3 = 0;
    uhVal = 0;
    return this;
}

std::string com_variant::as_string() const
{
    if (vt == VT_EMPTY) return {};
    if (vt != VT_BSTR) throw wyn_exception(status_error_internal, "can't get string value from variant");
    if (!bstrVal) return {};
    // The prefix counts bytes, not characters: 12 bytes are three characters where wchar_t is four
    // bytes wide.
    const auto bytes = *reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(bstrVal) - 4);
    return wide_to_utf8(bstrVal, bytes / sizeof(wchar_t), true);
}

bool com_variant::as_bool() const
{
    if (vt == VT_EMPTY) return false;
    if (vt != VT_BOOL) throw wyn_exception(status_error_internal, "can't get bool value from variant");
    return boolVal != 0;
}

namespace {
bool is_integer(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8:
        return true;
    default:
        return false;
    }
}
}  // namespace

std::uint32_t com_variant::as_dword() const
{
    if (vt == VT_EMPTY) return 0;
    if (!is_integer(vt)) throw wyn_exception(status_error_internal, "can't get dword value from variant");
    return ulVal;
}

std::uint64_t com_variant::as_ddword() const
{
    if (vt == VT_EMPTY) return 0;
    if (!is_integer(vt)) throw wyn_exception(status_error_internal, "can't get ddword value from variant");
    // A narrower value leaves the upper bytes of the union undefined.
    switch (vt) {
    // Signed values are not sign-extended: a VT_I1 of -1 reads as 255.
    case VT_UI1: case VT_I1: return ulVal & 0xFF;
    case VT_UI2: case VT_I2: return ulVal & 0xFFFF;
    case VT_UI4: case VT_I4: return ulVal;
    default: return uhVal;
    }
}

GUID com_variant::as_clsid() const
{
    if (vt != VT_BSTR || !bstrVal)
        throw wyn_exception(status_error_internal, "can't get CLSID value from variant");
    GUID id{};
    // The string serves as a container for raw bytes, not text, and must hold at least
    // sizeof(GUID) of them.
    std::memcpy(&id, bstrVal, sizeof id);
    return id;
}

void com_variant::set_string(const std::string& text)
{
    // Allocated before reset(), so a failure leaves the old value in place.
    BSTR value = alloc_bstr(wyn_to_unicode(text));
    reset();
    vt = VT_BSTR;
    bstrVal = value;
}

com_exception::com_exception(HRESULT hr, const char* text)
    : wyn_exception(hr == S_OK ? status_success
                    : hr == S_FALSE ? status_break_by_user
                                    : status_error_internal,
                    text),
      hr_(hr)
{
}

// Must be called from a catch block. The first exception wins, as later ones are often only its
// consequences.
void failure_slot::keep_current() noexcept
{
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
}

bool failure_slot::has_failure() const
{
    std::lock_guard lock(mutex_);
    return failure_ != nullptr;
}

void failure_slot::rethrow_if_any()
{
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        // Taking the exception out empties the slot, so it is raised once and the slot can be used
        // again.
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace wyn::com

namespace wyn {

std::uint64_t wyn_to_ftime(wyn_time t)
{
    constexpr std::int64_t c_epoch_shift = 11644473600;
    const std::int64_t seconds = t.time_since_epoch().count() + c_epoch_shift;
    // A time before 1601 becomes 0; the Unix epoch becomes 116444736000000000.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds) * 10000000u;
}

wyn_time wyn_time_by_filetime(std::uint64_t ticks)
{
    // Zero means "not set" here, not the year 1601.
    if (ticks == 0) return c_not_a_date_time;
    constexpr std::int64_t c_epoch_shift = 11644473600;
    return wyn_time(std::chrono::seconds(static_cast<std::int64_t>(ticks / 10000000u) - c_epoch_shift));
}

}  // namespace wyn

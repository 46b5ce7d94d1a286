// The plug-in's minimal COM layer over the 7-Zip module: reference-counted objects, held
// interface pointers, property values, HRESULT exceptions and the conversions every crossing
// of the module boundary needs.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "packers/jup7z/wyn_com_types.h"
#include "wyn_exception.h"
#include "wyn_unicode.h"

namespace wyn::com {

// The module's own string and value helpers: every BSTR handed to the module comes from its
// SysAllocString, every value it fills is cleared by its VariantClear (another allocator
// corrupts its heap). Set by the module client once the module is loaded.
struct module_api {
    sys_alloc_string_proc sys_alloc_string = nullptr;
    sys_free_string_proc sys_free_string = nullptr;
    variant_clear_proc variant_clear = nullptr;
};
module_api& loaded_module();

// IUnknown for plug-in objects over the interfaces `I...`. The first interface also answers
// IUnknown. The count starts at 1, owned by the creator; it is atomic because the module's
// coders take and drop references from their own threads.
template <typename... I>
class com_unknown_impl : public I... {
public:
    com_unknown_impl() = default;
    com_unknown_impl(const com_unknown_impl&) = delete;
    com_unknown_impl& operator=(const com_unknown_impl&) = delete;

    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (!out) return E_INVALIDARG;
        void* found = nullptr;
        if (iid == IUnknown::iid) found = static_cast<first_interface*>(this);
        ((found == nullptr && iid == I::iid ? (found = static_cast<I*>(this), 0) : 0), ...);
        if (!found) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = found;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++count_; }
    std::uint32_t Release() override
    {
        const std::uint32_t left = --count_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // After the interfaces' slots; the module never calls it.
    virtual ~com_unknown_impl() = default;

private:
    template <typename F, typename...>
    struct first {
        using type = F;
    };
    using first_interface = typename first<I...>::type;
    std::atomic<std::uint32_t> count_{1};
};

// Holds one reference to an interface of the module (or of the plug-in).
template <typename T>
class com_ptr {
public:
    com_ptr() = default;
    // Adopts a reference already counted (from CreateObject, QueryInterface or `new`).
    explicit com_ptr(T* adopted) : p_(adopted) {}
    com_ptr(const com_ptr& other) { assign(other.p_, true); }
    com_ptr(com_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    com_ptr& operator=(com_ptr other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~com_ptr() { assign(nullptr, false); }

    void assign(T* p, bool add_ref)
    {
        if (p == p_) return;
        if (p_) p_->Release();
        p_ = p;
        if (add_ref && p_) p_->AddRef();
    }
    // For out-parameters: releases what is held and gives the slot.
    T** put()
    {
        assign(nullptr, false);
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // The same object's interface U, or empty.
    template <typename U>
    com_ptr<U> query() const
    {
        com_ptr<U> result;
        if (p_ && p_->QueryInterface(U::iid, result.put_void()) != S_OK) result.assign(nullptr, false);
        return result;
    }

private:
    T* p_ = nullptr;
};

// A PROPVARIANT that owns its value; cleared with the module's VariantClear.
class com_variant : public PROPVARIANT {
public:
    com_variant();
    ~com_variant();
    com_variant(const com_variant&) = delete;
    com_variant& operator=(const com_variant&) = delete;

    // Empties the value; call before handing it to a GetProperty.
    PROPVARIANT* reset();
    bool empty() const { return vt == VT_EMPTY; }

    std::string as_string() const;
    bool as_bool() const;
    std::uint32_t as_dword() const;
    std::uint64_t as_ddword() const;
    GUID as_clsid() const;
    void set_string(const std::string& text);
};

// A failure with an HRESULT: status 0 for S_OK, 1 for S_FALSE, 1003 for anything else.
class com_exception : public wyn_exception {
public:
    com_exception(HRESULT hr, const char* text);
    HRESULT result() const { return hr_; }

private:
    HRESULT hr_;
};

// A failed Extract or UpdateItems; the HRESULT is its system code.
class com_file_exception : public wyn_file_exception {
public:
    using wyn_file_exception::wyn_file_exception;
};

// The first exception that stopped an operation inside the module, kept until the module
// returns; any of the module's threads may store it.
class failure_slot {
public:
    // Inside a catch clause: keeps the exception being handled unless one is kept already.
    void keep_current() noexcept;
    bool has_failure() const;
    // Throws the kept exception, if any, and forgets it.
    void rethrow_if_any();

private:
    mutable std::mutex mutex_;
    std::exception_ptr failure_;
};

// Runs the body of a COM method the module calls: nothing may leave it (the module's
// callbacks are no-throw, an exception ends the process). A com_exception is logged and
// becomes its HRESULT; any other exception is logged and kept in `failure` for the caller of
// the module to throw again once the module returns, and answers E_ABORT so that the module
// stops (E_FAIL when there is no slot).
template <typename F>
HRESULT com_guard(failure_slot* failure, F&& body) noexcept
{
    try {
        return body();
    } catch (const com_exception& e) {
        process_wyn_exception(e, false);
        return e.result();
    } catch (const wyn_exception& e) {
        process_wyn_exception(e, false);
        if (failure) failure->keep_current();
    } catch (const std::exception& e) {
        process_std_exception(e);
        if (failure) failure->keep_current();
    } catch (...) {
        if (failure) failure->keep_current();
    }
    return failure ? E_ABORT : E_FAIL;
}

// Wide units (code points, or UTF-16 pairs) to UTF-8; with `raw_bytes`, the module's
// stand-ins U+EF80..U+EFFF for name bytes that were not UTF-8 become those bytes again.
std::string wide_to_utf8(const wchar_t* text, std::size_t count, bool raw_bytes);

// A BSTR of the module's allocator holding `text` as UTF-32 code points.
BSTR alloc_bstr(const std::wstring& text);

}  // namespace wyn::com

namespace wyn {

// 100-ns ticks since 1601-01-01 UTC.
std::uint64_t wyn_to_ftime(wyn_time t);
wyn_time wyn_time_by_filetime(std::uint64_t ticks);

}  // namespace wyn

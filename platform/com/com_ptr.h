#pragma once
// _com_ptr_t<I>: a counted pointer to a COM interface.
//
// - Using a null pointer (->, *, AddRef, Release) raises _com_error(E_POINTER).
// - Construction or assignment from a pointer of any other type (raw or counted; another
//   interface, a derived one or an implementing class) asks the object for I with
//   QueryInterface: E_NOINTERFACE leaves the pointer null, any other failure raises _com_error
//   with that code and leaves the target as it was.
// - From an I* the pointer adds a reference; Attach and (p, false) take one over instead.
// - I may also be a class implementing interfaces (com::makeObject returns such a pointer);
//   converting into it needs an interface, converting out of it queries as above.
//
// COM_SMARTPTR_TYPEDEF(IGauge) declares IGaugePtr.

#include "platform/com/com_error.h"
#include "platform/com/com_runtime.h"
#include "platform/com/unknown.h"

#include <concepts>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace com {

template <class T>
concept Counted = requires(T* p) {
    p->AddRef();
    p->Release();
};

template <class T>
concept Queryable = Counted<T> && requires(T* p, const IID& iid, void** object) {
    { p->QueryInterface(iid, object) } -> std::same_as<HRESULT>;
};

} // namespace com

// No constraint on I itself: interfaces name counted pointers to interfaces that are declared
// later, so I may still be incomplete where _com_ptr_t<I> is named.
template <class I>
class _com_ptr_t {
public:
    using Interface = I;

    _com_ptr_t() noexcept = default;
    _com_ptr_t(std::nullptr_t) noexcept {}
    _com_ptr_t(I* p) noexcept : p_(p) { addRef(); }
    _com_ptr_t(I* p, bool addReference) noexcept : p_(p) {
        if (addReference) {
            addRef();
        }
    }
    template <class Q>
    requires(!std::is_same_v<Q, I>) _com_ptr_t(Q* p) { queryFrom(p); }
    template <class Q>
    requires(!std::is_same_v<Q, I>) _com_ptr_t(const _com_ptr_t<Q>& other) {
        queryFrom(other.GetInterfacePtr());
    }
    // Creates an instance of the class; a failure other than E_NOINTERFACE raises _com_error,
    // E_NOINTERFACE leaves the pointer null.
    explicit _com_ptr_t(const CLSID& clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
        const HRESULT hr = CreateInstance(clsid, outer, context);
        if (FAILED(hr) && hr != E_NOINTERFACE) {
            _com_issue_error(hr);
        }
    }

    _com_ptr_t(const _com_ptr_t& other) noexcept : p_(other.p_) { addRef(); }
    _com_ptr_t(_com_ptr_t&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~_com_ptr_t() { releaseRef(); }

    _com_ptr_t& operator=(const _com_ptr_t& other) noexcept {
        _com_ptr_t(other).swap(*this);
        return *this;
    }
    _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
        _com_ptr_t(std::move(other)).swap(*this);
        return *this;
    }
    _com_ptr_t& operator=(std::nullptr_t) noexcept {
        releaseRef();
        p_ = nullptr;
        return *this;
    }
    _com_ptr_t& operator=(I* p) noexcept {
        _com_ptr_t(p).swap(*this);
        return *this;
    }
    template <class Q>
    requires(!std::is_same_v<Q, I>) _com_ptr_t& operator=(Q* p) {
        _com_ptr_t(p).swap(*this);
        return *this;
    }
    template <class Q>
    requires(!std::is_same_v<Q, I>) _com_ptr_t& operator=(const _com_ptr_t<Q>& other) {
        _com_ptr_t(other).swap(*this);
        return *this;
    }

    I* operator->() const {
        checkNotNull();
        return p_;
    }
    I& operator*() const {
        checkNotNull();
        return *p_;
    }
    // Lets a counted pointer go where a raw interface pointer is expected.
    operator I*() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    I* GetInterfacePtr() const noexcept { return p_; }

    // Takes over p's reference (or adds one with addReference); the old pointer is released.
    void Attach(I* p, bool addReference = false) noexcept {
        _com_ptr_t(p, addReference).swap(*this);
    }
    // Hands the reference to the caller and leaves the pointer null.
    I* Detach() noexcept { return std::exchange(p_, nullptr); }
    void AddRef() {
        checkNotNull();
        p_->AddRef();
    }
    // Releases the reference and leaves the pointer null.
    void Release() {
        checkNotNull();
        std::exchange(p_, nullptr)->Release();
    }

    // Releases what the pointer held, then creates an instance through CoCreateInstance.
    HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer = nullptr,
                           DWORD context = CLSCTX_ALL) {
        static_assert(com::ComInterface<I>, "CreateInstance needs an interface");
        *this = nullptr;
        void* object = nullptr;
        const HRESULT hr = CoCreateInstance(clsid, outer, context, I::iid(), &object);
        if (SUCCEEDED(hr)) {
            p_ = static_cast<I*>(object);
        }
        return hr;
    }

    void swap(_com_ptr_t& other) noexcept { std::swap(p_, other.p_); }

    friend bool operator==(const _com_ptr_t& a, const _com_ptr_t& b) noexcept {
        return a.p_ == b.p_;
    }
    friend bool operator==(const _com_ptr_t& a, I* b) noexcept { return a.p_ == b; }
    friend bool operator==(const _com_ptr_t& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    void addRef() noexcept {
        if (p_) {
            p_->AddRef();
        }
    }
    void releaseRef() noexcept {
        if (p_) {
            std::exchange(p_, nullptr)->Release();
        }
    }
    void checkNotNull() const {
        if (!p_) {
            _com_issue_error(E_POINTER);
        }
    }
    template <class Q>
    void queryFrom(Q* p) {
        static_assert(com::ComInterface<I>, "only an interface can be asked for");
        static_assert(com::Queryable<Q>, "the source must answer QueryInterface");
        if (!p) {
            return;
        }
        void* object = nullptr;
        const HRESULT hr = p->QueryInterface(I::iid(), &object);
        if (SUCCEEDED(hr)) {
            p_ = static_cast<I*>(object);
        } else if (hr != E_NOINTERFACE) {
            _com_issue_error(hr);
        }
    }

    I* p_ = nullptr;
};

#define COM_SMARTPTR_TYPEDEF(Interface) using Interface##Ptr = _com_ptr_t<Interface>

COM_SMARTPTR_TYPEDEF(IUnknown);

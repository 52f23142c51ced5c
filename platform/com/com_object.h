#pragma once
// com::ComObject<Interfaces...>: reference counting and QueryInterface for a class that
// implements the listed interfaces. QueryInterface answers IUnknown (always through the first
// interface, so the identity of an object is one pointer), each listed interface and every base
// interface of one. Objects live on the heap and die at their last Release; create them with
// com::makeObject, which returns the first counted pointer.
//
//     class Gauge : public com::ComObject<IGauge, IDisplay> {
//     public:
//         HRESULT get_Count(long* count) override { ... }
//     };
//     auto gauge = com::makeObject<Gauge>();   // _com_ptr_t<Gauge>
//     IGaugePtr asGauge = gauge;               // asks for IGauge

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

#include <atomic>
#include <type_traits>
#include <utility>

namespace com {

namespace detail {

// The interface of p's inheritance chain (I, its base, ... below IUnknown) whose IID is riid.
template <class I>
void* findInChain(I* p, const IID& riid) noexcept {
    if (riid == I::iid()) {
        return p;
    }
    if constexpr (std::is_same_v<typename I::BaseInterface, IUnknown>) {
        return nullptr;
    } else {
        return findInChain<typename I::BaseInterface>(p, riid);
    }
}

template <class I>
constexpr bool chainIsDeclared() {
    if constexpr (std::is_same_v<I, IUnknown>) {
        return true;
    } else if constexpr (!ComInterface<I>) {
        return false;
    } else {
        return chainIsDeclared<typename I::BaseInterface>();
    }
}

template <class First, class...>
struct FirstOf {
    using type = First;
};

} // namespace detail

template <class... Interfaces>
class ComObject : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "a COM object implements at least one interface");
    static_assert((detail::chainIsDeclared<Interfaces>() && ...),
                  "every interface and each of its bases must derive through com::Interface");
    static_assert((!std::is_same_v<Interfaces, IUnknown> && ...),
                  "IUnknown comes with every interface; do not list it");

public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(const IID& riid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        *object = nullptr;
        void* found = nullptr;
        if (riid == IUnknown::iid()) {
            found = identity();
        } else {
            ((found = detail::findInChain<Interfaces>(static_cast<Interfaces*>(this), riid)) ||
             ...);
        }
        if (!found) {
            return E_NOINTERFACE;
        }
        AddRef();
        *object = found;
        return S_OK;
    }

    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

    // The canonical IUnknown of this object.
    IUnknown* identity() noexcept {
        return static_cast<typename detail::FirstOf<Interfaces...>::type*>(this);
    }

private:
    std::atomic<ULONG> refs_{0};
};

// A new object of T holding its first reference.
template <class T, class... Args>
_com_ptr_t<T> makeObject(Args&&... args) {
    return _com_ptr_t<T>(new T(std::forward<Args>(args)...));
}

} // namespace com

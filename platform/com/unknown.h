#pragma once
// IUnknown and the way an interface declares its identity.
//
// Every interface derives from com::Interface, naming itself, its base interface and its IID:
//
//     struct IGauge : com::Interface<IGauge, IUnknown, com::guid("{...}")> {
//         virtual HRESULT get_Count(long* count) = 0;
//         ...
//     };
//
// com::uuidOf<IGauge>() is then its IID. Because each interface names itself, an interface that
// forgets to derive through com::Interface is caught (com::ComInterface is false for it) instead
// of silently inheriting its base's IID.

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <concepts>
#include <type_traits>

struct IUnknown {
    using DeclaredInterface = IUnknown;
    static constexpr IID iid() noexcept {
        return com::guid("{00000000-0000-0000-C000-000000000046}");
    }

    // Sets *object to a counted pointer to the requested interface, or to null with E_NOINTERFACE.
    virtual HRESULT QueryInterface(const IID& riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    // Destroys the object when the last reference goes.
    virtual ULONG Release() = 0;

protected:
    // Objects are destroyed by their last Release, never through an interface pointer.
    ~IUnknown() = default;
};

namespace com {

template <class T>
concept ComInterface = std::derived_from<T, IUnknown> && requires {
    typename T::DeclaredInterface;
    { T::iid() } -> std::same_as<IID>;
} && std::same_as<typename T::DeclaredInterface, T>;

template <class Self, class Base, GUID Iid>
struct Interface : Base {
    static_assert(ComInterface<Base>, "the base of an interface must be an interface");

    using DeclaredInterface = Self;
    using BaseInterface = Base;
    static constexpr IID iid() noexcept { return Iid; }

protected:
    ~Interface() = default;
};

template <ComInterface T>
constexpr IID uuidOf() noexcept {
    return T::iid();
}

} // namespace com

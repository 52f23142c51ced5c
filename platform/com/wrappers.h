#pragma once
// The two forms of every interface method.
//
// An interface declares each operation twice: a raw virtual that returns the HRESULT and passes
// its result through a last out parameter, and a non-virtual wrapper that callers use. The
// wrapper hands a failed HRESULT to the program's _com_issue_errorex(hr, this, iid of the
// interface declaring the raw method) and then returns the out value as the raw call left it:
// value-initialised before the call, so normally no object, 0, false or a null text.
//
// Names:
//   property read    raw get_Name(T* value)       wrapper GetName()
//   property write   raw put_Name(T value)        wrapper PutName(T value)
//   method           raw raw_Name(args, T* out)   wrapper Name(args) returning T
//   method, no out   raw raw_Name(args)           wrapper Name(args) returning the HRESULT
// Raw names are not overloaded, so that &I::raw_Name names one function.
//
// Out values as the wrapper returns them: a BSTR becomes a _bstr_t that owns it, an interface
// pointer a counted pointer that owns its reference, anything else stays as it is.
//
//     struct IGauge : com::Interface<IGauge, IUnknown, com::guid("{...}")> {
//         virtual HRESULT get_Count(long* count) = 0;
//         virtual HRESULT put_Count(long count) = 0;
//         virtual HRESULT raw_GetAt(long index, IDial** dial) = 0;
//         virtual HRESULT raw_Reset() = 0;
//
//         long GetCount() { return com::retval(this, &IGauge::get_Count); }
//         void PutCount(long count) { com::call(this, &IGauge::put_Count, count); }
//         IDialPtr GetAt(long index) { return com::retval(this, &IGauge::raw_GetAt, index); }
//         HRESULT Reset() { return com::call(this, &IGauge::raw_Reset); }
//     };
//
// A wrapper that returns a counted pointer to an interface declared further down may be written
// in the class like the others; only the interface's own definition must come before any code
// that calls the wrapper.

#include "platform/com/bstr.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_support_hooks.h"
#include "platform/com/unknown.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace com {

// How a raw out value becomes the wrapper's result.
template <class T>
struct RetvalTraits {
    static T take(T value) noexcept { return value; }
};

template <>
struct RetvalTraits<BSTR> {
    static _bstr_t take(BSTR value) noexcept { return _bstr_t(value, false); }
};

// is_class rather than ComInterface: the interface may not be complete yet where the wrapper is
// written.
template <class Q>
requires std::is_class_v<Q>
struct RetvalTraits<Q*> {
    static _com_ptr_t<Q> take(Q* value) noexcept { return _com_ptr_t<Q>(value, false); }
};

// Calls the raw method; a failed HRESULT goes to _com_issue_errorex. Returns the HRESULT.
template <class Self, class C, class... Params, class... Args>
requires std::is_base_of_v<C, Self> HRESULT call(Self* self, HRESULT (C::*method)(Params...),
                                                 Args&&... args) {
    const HRESULT hr = (self->*method)(std::forward<Args>(args)...);
    if (FAILED(hr)) {
        _com_issue_errorex(hr, static_cast<C*>(self), C::iid());
    }
    return hr;
}

// Calls the raw method with args and an out value for its last parameter; a failed HRESULT goes
// to _com_issue_errorex. Returns the out value (see RetvalTraits).
template <class Self, class C, class... Params, class... Args>
requires std::is_base_of_v<C, Self> &&
    (sizeof...(Params) ==
     sizeof...(Args) + 1) auto retval(Self* self, HRESULT (C::*method)(Params...), Args&&... args) {
    using OutPointer = std::tuple_element_t<sizeof...(Params) - 1, std::tuple<Params...>>;
    static_assert(std::is_pointer_v<OutPointer>,
                  "the last parameter of a raw method is its out value");
    using Out = std::remove_pointer_t<OutPointer>;

    Out value{};
    const HRESULT hr = (self->*method)(std::forward<Args>(args)..., &value);
    // Owned before the hook runs, so that a hook that throws does not leak it.
    auto result = RetvalTraits<Out>::take(value);
    if (FAILED(hr)) {
        _com_issue_errorex(hr, static_cast<C*>(self), C::iid());
    }
    return result;
}

} // namespace com

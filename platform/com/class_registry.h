#pragma once
// The in-process class registry behind CoCreateInstance and _com_ptr_t::CreateInstance. A class
// is a factory that makes a new object; the registry is shared by all threads.

#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <expected>
#include <functional>
#include <optional>

namespace com {

// A new object, or the HRESULT that creation fails with.
using ClassFactory = std::function<std::expected<IUnknownPtr, HRESULT>()>;

// Replaces any factory the class had.
void registerClass(const CLSID& clsid, ClassFactory factory);
// Returns whether the class was registered.
bool unregisterClass(const CLSID& clsid);

namespace detail {

// The class's factory, copied out so that it runs without the registry's lock.
std::optional<ClassFactory> findClass(const CLSID& clsid);

} // namespace detail

} // namespace com

#pragma once
// Texts for HRESULT codes, as _com_error::ErrorMessage gives them. The codes this library
// defines have built-in texts; a component registers texts for its own codes. A code without
// a text reads "Unknown error 0x80040408" (eight upper-case hex digits).

#include "platform/com/hresult.h"

#include <string>

namespace com {

// Replaces any text the code had, built-in ones included. Thread-safe.
void registerErrorMessage(HRESULT hr, std::wstring text);
// Back to the built-in text or none; returns whether a text was registered.
bool unregisterErrorMessage(HRESULT hr);
std::wstring errorMessage(HRESULT hr);

} // namespace com

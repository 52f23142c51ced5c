#pragma once
// What a QuickBooks failure becomes: the user's text for the codes that opening a company file
// can fail with, and the importer's two exceptions.

#include "common/wexception.h"
#include "platform/com/hresult.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

// The user's text for each HRESULT that QuickBooks gives when a connection or session cannot be
// opened; other codes have no entry.
extern const std::unordered_map<HRESULT, std::wstring_view> qbErrorsDescription;

// A QuickBooks failure the user can act on; the message is the text shown to the user.
class EQb : public ClientError {
public:
    explicit EQb(const std::wstring& message) : ClientError(message) {}
};

// QuickBooks did not answer the host query at all.
class EBadConnection : public std::runtime_error {
public:
    EBadConnection() : std::runtime_error("Cannot connect to QuickBooks") {}
};

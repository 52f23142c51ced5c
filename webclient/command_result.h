#pragma once
// The result of a background command: success or failure, interface flags, an optional server
// error, an optional background operation id and an optional payload.

#include "common/string_id.h"
#include "webclient/api_errors.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>

// A set of flags of a bit-mask enumeration, held by value.
template <typename E, bool atomic>
class Flags {
    static_assert(std::is_enum_v<E>);
    static_assert(!atomic, "only plain flag sets are used");
    using Bits = std::underlying_type_t<E>;

public:
    Flags() = default;
    Flags(std::initializer_list<E> flags) {
        for (const E flag : flags) {
            bits_ |= static_cast<Bits>(flag);
        }
    }

    bool has(E flag) const noexcept { return (bits_ & static_cast<Bits>(flag)) != 0; }
    bool empty() const noexcept { return bits_ == 0; }

    friend bool operator==(const Flags&, const Flags&) = default;

private:
    Bits bits_ = 0;
};

// What the user interface should do after a command.
enum class UiFlags : unsigned {
    reloadView = 1u << 0,
    showNotification = 1u << 1,
};

struct BackgroundOperationIdTag {};
using BackgroundOperationId = StringId<char, BackgroundOperationIdTag>;

namespace svr {

// Extra data of a command result; copied through copy().
class CommandPayload {
public:
    virtual ~CommandPayload() = default;
    virtual std::unique_ptr<CommandPayload> copy() const = 0;

protected:
    CommandPayload() = default;
    CommandPayload(const CommandPayload&) = default;
    CommandPayload& operator=(const CommandPayload&) = default;
};

class CommandResult {
public:
    using UiFlagSet = Flags<UiFlags, false>;

    // Failure without error.
    CommandResult() = default;
    // Failure holding the error.
    CommandResult(api::ServerError&& error);

    static CommandResult constructSuccessful(UiFlagSet flags);
    static CommandResult success(UiFlagSet flags);
    static CommandResult constructSuccessful(BackgroundOperationId operationId);
    static CommandResult failure();

    // The payload is copied through its copy(); the server error's metainfo is shared.
    CommandResult(const CommandResult& other);
    CommandResult(CommandResult&& other) noexcept;
    CommandResult& operator=(CommandResult other) noexcept;
    ~CommandResult();

    void swap(CommandResult& other) noexcept;

    bool isSuccess() const noexcept { return success_; }
    const UiFlagSet& uiFlags() const noexcept { return uiFlags_; }
    const std::optional<api::ServerError>& error() const noexcept { return error_; }
    const std::optional<BackgroundOperationId>& operationId() const noexcept {
        return operationId_;
    }
    const CommandPayload* payload() const noexcept { return payload_.get(); }
    void setPayload(std::unique_ptr<CommandPayload> payload) noexcept {
        payload_ = std::move(payload);
    }

private:
    bool success_ = false;
    UiFlagSet uiFlags_;
    std::optional<api::ServerError> error_;
    std::optional<BackgroundOperationId> operationId_;
    std::unique_ptr<CommandPayload> payload_;
};

inline void swap(CommandResult& a, CommandResult& b) noexcept {
    a.swap(b);
}

} // namespace svr

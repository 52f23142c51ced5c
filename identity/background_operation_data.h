#pragma once
// What a background operation tells its watchers it wants or produced: one replaceable,
// polymorphic data object, copied into every snapshot.

#include "common/com_Localize.h"
#include "common/enum_names.h"
#include "common/l_Dictionary.h"
#include "webclient/command_result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum class BackgroundOperationDataType : std::int32_t {
    needOAuth = 0,
    commandResult = 1,
    readResult = 2,
    awaitForAction = 3,
    timeMachineStartSimulation = 4,
};

template <>
inline constexpr std::size_t enumCount<BackgroundOperationDataType> = 5;
template <>
inline constexpr EcArray<std::string_view, BackgroundOperationDataType>
    enumNameTable<BackgroundOperationDataType> = {"needOAuth", "commandResult", "readResult",
                                                  "awaitForAction", "timeMachineStartSimulation"};

class AbstractBackgroundOperationData {
public:
    virtual BackgroundOperationDataType type() const = 0;
    virtual std::unique_ptr<AbstractBackgroundOperationData> clone() const = 0;
    // A copy whose texts are rendered with the dictionary; here the plain clone().
    virtual std::unique_ptr<AbstractBackgroundOperationData>
    cloneLocalized(const loc::Dictionary& dictionary) const;
    virtual ~AbstractBackgroundOperationData() = default;
    virtual std::optional<std::wstring> getErrorMessage() const { return std::nullopt; }

protected:
    AbstractBackgroundOperationData() = default;
    AbstractBackgroundOperationData(const AbstractBackgroundOperationData&) = default;
    AbstractBackgroundOperationData& operator=(const AbstractBackgroundOperationData&) = default;
};

// The sign-in address the user must open, as the OAuth client publishes it.
struct NeedOAuthData {
    std::string url; // UTF-8
};

class BackgroundNeedOAuthData : public AbstractBackgroundOperationData {
public:
    explicit BackgroundNeedOAuthData(NeedOAuthData&& data) : url_(std::move(data.url)) {}

    BackgroundOperationDataType type() const override {
        return BackgroundOperationDataType::needOAuth;
    }
    std::unique_ptr<AbstractBackgroundOperationData> clone() const override;

    const std::string& url() const noexcept { return url_; }

private:
    std::string url_;
};

class BackgroundCommandResult : public AbstractBackgroundOperationData {
public:
    explicit BackgroundCommandResult(const svr::CommandResult& result) : result_(result) {}

    BackgroundOperationDataType type() const override {
        return BackgroundOperationDataType::commandResult;
    }
    std::unique_ptr<AbstractBackgroundOperationData> clone() const override;
    // " Error message: <message>." when the result holds a server error.
    std::optional<std::wstring> getErrorMessage() const override;

    const svr::CommandResult& result() const noexcept { return result_; }

private:
    svr::CommandResult result_;
};

// A message asking the user to act, with its text rendered in the default wording or, in a
// localized copy, from a dictionary.
class BackgroundAwaitForActionData : public AbstractBackgroundOperationData {
public:
    explicit BackgroundAwaitForActionData(const SmallRetString& message)
        : message_(message), text_(message.toString()) {}

    BackgroundOperationDataType type() const override {
        return BackgroundOperationDataType::awaitForAction;
    }
    // Again in the default wording.
    std::unique_ptr<AbstractBackgroundOperationData> clone() const override;
    std::unique_ptr<AbstractBackgroundOperationData>
    cloneLocalized(const loc::Dictionary& dictionary) const override;

    const SmallRetString& message() const noexcept { return message_; }
    const std::wstring& text() const noexcept { return text_; }

private:
    SmallRetString message_;
    std::wstring text_;
};

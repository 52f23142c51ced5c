/*
 * Checks svr::CommandResult, which holds a success flag, UI flags, an optional ServerError, an
 * optional background operation id and an owned payload. The tests pin how each constructor fills
 * these parts. They also pin how copying treats them: the error's metainfo is shared, the payload
 * is copied through its own copy(), and moving hands over the same payload object.
 */
#include "webclient/command_result.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>

namespace {

using api::ErrorCode;
using svr::CommandResult;

// Counts calls to copy() through the caller's counter, so a test sees each time a CommandResult
// duplicates its payload.
class TextPayload : public svr::CommandPayload {
public:
    TextPayload(std::string text, int& copies) : text(std::move(text)), copies_(&copies) {}
    std::unique_ptr<svr::CommandPayload> copy() const override {
        ++*copies_;
        return std::make_unique<TextPayload>(*this);
    }
    std::string text;

private:
    int* copies_;
};

class CountedMetainfo : public api::ErrorMetainfo {
public:
    std::unique_ptr<api::ErrorMetainfo> copy() const override {
        return std::make_unique<CountedMetainfo>(*this);
    }
};

// A default result is a failure with no error, no flags, no operation id and no payload. failure()
// likewise carries no error, while constructing from a ServerError keeps that error.
TEST(CommandResult, Constructors) {
    const CommandResult none;
    EXPECT_FALSE(none.isSuccess());
    EXPECT_TRUE(none.uiFlags().empty());
    EXPECT_FALSE(none.error());
    EXPECT_FALSE(none.operationId());
    EXPECT_EQ(none.payload(), nullptr);

    const CommandResult failed(api::ServerError::buildError(ErrorCode::project_closed));
    EXPECT_FALSE(failed.isSuccess());
    ASSERT_TRUE(failed.error());
    EXPECT_EQ(failed.error()->code(), ErrorCode::project_closed);

    const CommandResult plainFailure = CommandResult::failure();
    EXPECT_FALSE(plainFailure.isSuccess());
    EXPECT_FALSE(plainFailure.error());

    const CommandResult flagged = CommandResult::constructSuccessful({UiFlags::reloadView});
    EXPECT_TRUE(flagged.isSuccess());
    EXPECT_TRUE(flagged.uiFlags().has(UiFlags::reloadView));
    EXPECT_FALSE(flagged.uiFlags().has(UiFlags::showNotification));
    // success with a set of flags gives the same flags as constructSuccessful with them.
    EXPECT_EQ(CommandResult::success({UiFlags::reloadView}).uiFlags(), flagged.uiFlags());

    // A result built from an operation id is a success whose flags are empty.
    const CommandResult started =
        CommandResult::constructSuccessful(BackgroundOperationId(std::string("op-17")));
    EXPECT_TRUE(started.isSuccess());
    EXPECT_TRUE(started.uiFlags().empty());
    ASSERT_TRUE(started.operationId());
    EXPECT_EQ(started.operationId()->view(), "op-17");
}

// A copy shares the error's metainfo pointer but copies the payload exactly once, into a new
// object of the same type.
TEST(CommandResult, CopySharesErrorMetainfoAndCopiesThePayload) {
    int payloadCopies = 0;
    CommandResult original(api::ServerError(ErrorCode::export_issue, L"Export failed", "disk full",
                                            std::make_shared<CountedMetainfo>()));
    original.setPayload(std::make_unique<TextPayload>("rows", payloadCopies));

    const CommandResult copy = original;
    ASSERT_TRUE(copy.error());
    EXPECT_EQ(copy.error()->code(), ErrorCode::export_issue);
    EXPECT_EQ(copy.error()->message(), L"Export failed");
    EXPECT_EQ(copy.error()->description(), "disk full");
    EXPECT_EQ(copy.error()->metainfo(), original.error()->metainfo());

    EXPECT_EQ(payloadCopies, 1);
    ASSERT_NE(copy.payload(), nullptr);
    EXPECT_NE(copy.payload(), original.payload());
    EXPECT_EQ(dynamic_cast<const TextPayload&>(*copy.payload()).text, "rows");
}

TEST(CommandResult, AssignmentAndSwapExchangeEveryField) {
    int payloadCopies = 0;
    CommandResult a = CommandResult::constructSuccessful(BackgroundOperationId(std::string("a")));
    a.setPayload(std::make_unique<TextPayload>("pa", payloadCopies));
    CommandResult b(api::ServerError::buildError(ErrorCode::limit_reached));

    // swap exchanges every field, payload and operation id included, without copying the payload.
    swap(a, b);
    EXPECT_FALSE(a.isSuccess());
    ASSERT_TRUE(a.error());
    EXPECT_EQ(a.payload(), nullptr);
    EXPECT_TRUE(b.isSuccess());
    EXPECT_FALSE(b.error());
    ASSERT_TRUE(b.operationId());
    EXPECT_EQ(b.operationId()->view(), "a");
    ASSERT_NE(b.payload(), nullptr);

    a = b; // copy-assignment copies the payload
    EXPECT_EQ(payloadCopies, 1);
    EXPECT_TRUE(a.isSuccess());
    EXPECT_FALSE(a.error());
    ASSERT_NE(a.payload(), nullptr);
    EXPECT_NE(a.payload(), b.payload());

    const svr::CommandPayload* moved = b.payload();
    // Moving hands over the same payload object and calls copy() no more times.
    CommandResult c = std::move(b);
    EXPECT_EQ(c.payload(), moved);
    EXPECT_EQ(payloadCopies, 1);
}

} // namespace

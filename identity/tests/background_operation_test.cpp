/*
 * Tests background operations. The areas covered are how state changes wake waiting threads,
 * snapshots that copy and localise attached data, progress, metadata, the access policy,
 * placeholder objects, command results, enum names, and predicates that select operations. Each
 * test builds its operation through makeOperation with fixed identifiers. Waiting tests use
 * waitInBackground so that a thread is known to be inside waitForStateChange before the state is
 * changed, and they check the waiter count afterwards.
 */
#include "common/tests/fake_dictionary.h"
#include "identity/background_operation.h"
#include "identity/background_operation_predicates.h"
#include "webclient/tests/logic_error_of.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using State = BackgroundOperationState;
using UserId = BackgroundOperation::UserId;

// The defaults are InitiatorOnly, no project and empty metadata, with id "op-1" and initiator
// "alice". Later tests depend on these values, for example availability for "alice".
std::shared_ptr<BackgroundOperation> makeOperation(
    BackgroundOperationAccessPolicy policy = BackgroundOperationAccessPolicy::InitiatorOnly,
    std::optional<ProjectId> project = std::nullopt, BackgroundOperationMetadata metadata = {}) {
    return std::make_shared<BackgroundOperation>(BackgroundOperationMeaning::Authorization,
                                                 BackgroundOperationId("op-1"), UserId("alice"),
                                                 std::move(project), policy, std::move(metadata));
}

// Far beyond any wake-up of a thread: only a waiter that never wakes reaches it.
constexpr auto hangCutoff = 60s;

// Starts a thread that waits for a state change and returns once it is inside the wait, holding
// its own reference to the state; the future is ready when the wait has returned.
std::future<void> waitInBackground(const BackgroundOperation& op) {
    // The count is taken before the thread starts, so the loop can tell when this thread has
    // entered the wait even while others are already waiting.
    const int before = op.waiterCount();
    auto done = std::async(std::launch::async, [&op] { op.waitForStateChange(); });
    const auto cutoff = std::chrono::steady_clock::now() + hangCutoff;
    // Polls every millisecond until one more waiter is counted or the cutoff passes.
    while (op.waiterCount() == before && std::chrono::steady_clock::now() < cutoff) {
        std::this_thread::sleep_for(1ms);
    }
    // On a time-out the test fails, but the future is still returned so the caller can go on.
    EXPECT_EQ(op.waiterCount(), before + 1) << "the waiter never started waiting";
    return done;
}

TEST(BackgroundOperationTest, NewOperationIsCreatedAndEmpty) {
    const auto op = makeOperation();
    EXPECT_EQ(op->state(), State::Created);
    EXPECT_EQ(op->meaning(), BackgroundOperationMeaning::Authorization);
    EXPECT_EQ(op->id().view(), "op-1");
    EXPECT_EQ(op->initiatorId().view(), "alice");
    EXPECT_FALSE(op->projectId().has_value());
    EXPECT_FALSE(op->hasProgress());
    // Without progress, no serializer is offered.
    EXPECT_FALSE(op->progressSerializer(nullptr).has_value());
    // Until the operation first runs, the start is the default time point.
    EXPECT_EQ(op->startTimePoint(), std::chrono::system_clock::time_point());
    const FakeDictionary dictionary({});
    const BackgroundOperationInfo info = op->info(dictionary);
    EXPECT_FALSE(info.progress.has_value());
    EXPECT_EQ(info.data, nullptr);
    EXPECT_EQ(info.state, State::Created);
}

TEST(BackgroundOperationTest, RunningRecordsTheStartEachTime) {
    const auto op = makeOperation();
    const auto before = std::chrono::system_clock::now();
    op->setState(State::Running);
    const auto first = op->startTimePoint();
    EXPECT_GE(first, before);
    // The pause makes the second system_clock reading later than the first.
    std::this_thread::sleep_for(2ms);
    op->setState(State::Running);
    EXPECT_GT(op->startTimePoint(), first);
    // Leaving Running keeps the latest start; it does not reset it.
    op->setState(State::AwaitingAction);
    EXPECT_EQ(op->state(), State::AwaitingAction);
    EXPECT_GT(op->startTimePoint(), first);
}

TEST(BackgroundOperationTest, FinalStatesRefuseRunningOnly) {
    for (const State final : {State::Completed, State::Cancelled}) {
        const auto op = makeOperation();
        op->setState(final);
        auto waiter = waitInBackground(*op);
        // In a final state, Running is ignored entirely: the state and the start stay unchanged
        // and the waiter is not woken.
        op->setState(State::Running);
        EXPECT_EQ(op->state(), final);
        EXPECT_EQ(op->startTimePoint(), std::chrono::system_clock::time_point());
        // The 50 ms time-out shows that the waiter is still waiting.
        EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
        // Other states are still accepted, and this one moves the operation out of the final state
        // and wakes the waiter.
        op->setState(State::AwaitingAction);
        EXPECT_EQ(op->state(), State::AwaitingAction);
        EXPECT_EQ(waiter.wait_for(hangCutoff), std::future_status::ready);
        // The count drops back to 0 once the wait has returned.
        EXPECT_EQ(op->waiterCount(), 0);
    }
}

TEST(BackgroundOperationTest, WaitEndsOnlyOnADifferentState) {
    const auto op = makeOperation();
    auto waiter = waitInBackground(*op);
    // Setting the state the operation already has does not end the wait.
    op->setState(State::Created);
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    op->setState(State::AwaitingAction);
    EXPECT_EQ(waiter.wait_for(hangCutoff), std::future_status::ready);
    EXPECT_EQ(op->waiterCount(), 0);
}

TEST(BackgroundOperationTest, DestructionReleasesWaitersSafely) {
    auto op = makeOperation();
    auto first = waitInBackground(*op);
    auto second = waitInBackground(*op);
    // Confirms that the first waiter is still blocked before the operation is destroyed.
    EXPECT_EQ(first.wait_for(20ms), std::future_status::timeout);
    // The waiters hold no reference to the operation; they must not touch it once it is freed.
    op.reset();
    // Both waiters must return after destruction instead of hanging until the cutoff.
    EXPECT_EQ(first.wait_for(hangCutoff), std::future_status::ready);
    EXPECT_EQ(second.wait_for(hangCutoff), std::future_status::ready);
}

TEST(BackgroundOperationTest, SnapshotHoldsCopiesOfTheData) {
    const auto op = makeOperation();
    op->setData<BackgroundNeedOAuthData>(NeedOAuthData{"https://sign.in/a"});
    // setData is used here with a NeedOAuthData value.
    EXPECT_EQ(op->state(), State::Created); // setting data changes no state
    const FakeDictionary dictionary({});
    BackgroundOperationInfo info = op->info(dictionary);
    // Replacing the data after the snapshot leaves the snapshot with address "a". This shows that
    // info() copied the data.
    op->setData<BackgroundNeedOAuthData>(NeedOAuthData{"https://sign.in/b"});
    ASSERT_NE(info.data, nullptr);
    EXPECT_EQ(info.data->type(), BackgroundOperationDataType::needOAuth);
    EXPECT_EQ(static_cast<const BackgroundNeedOAuthData&>(*info.data).url(), "https://sign.in/a");
    EXPECT_EQ(static_cast<const BackgroundNeedOAuthData&>(*op->info(dictionary).data).url(),
              "https://sign.in/b");

    // Moving the snapshot carries its data along.
    BackgroundOperationInfo moved = std::move(info);
    EXPECT_EQ(moved.data->type(), BackgroundOperationDataType::needOAuth);
}

TEST(BackgroundOperationTest, SnapshotLocalizesAwaitForActionData) {
    const auto op = makeOperation();
    // The message pairs the key "confirm" with a default text.
    const SmallRetString message(TinyRetString("confirm", L"Please confirm"));
    op->setData<BackgroundAwaitForActionData>(message);
    const FakeDictionary dictionary({{"confirm", L"Bitte bestätigen"}});
    // The snapshot resolves the key through the dictionary, so text() gives the translation.
    const BackgroundOperationInfo info = op->info(dictionary);
    const auto& localized = static_cast<const BackgroundAwaitForActionData&>(*info.data);
    EXPECT_EQ(localized.text(), L"Bitte bestätigen");
    const auto clone = localized.clone();
    // The clone of localised data gives the default text, not the translation.
    EXPECT_EQ(static_cast<const BackgroundAwaitForActionData&>(*clone).text(), L"Please confirm");
    EXPECT_EQ(clone->type(), BackgroundOperationDataType::awaitForAction);
}

TEST(BackgroundOperationTest, ProgressIsAdvancedAndSerialisedThroughTheOperation) {
    const auto op = makeOperation();
    op->advanceProgress(); // nothing set: nothing happens
    // A counter of two steps, advanced once, serialises its current position as 1.0.
    op->setProgress(std::make_shared<CounterProgress>(2));
    EXPECT_TRUE(op->hasProgress());
    op->advanceProgress();
    nlohmann::json j = nlohmann::json::object();
    op->progressSerializer(nullptr)->toJson(j);
    EXPECT_EQ(j["progress"]["current"], 1.0);
    const FakeDictionary dictionary({});
    EXPECT_TRUE(op->info(dictionary).progress.has_value());
}

TEST(BackgroundOperationTest, MetadataAndLogsFlag) {
    const auto op = makeOperation(BackgroundOperationAccessPolicy::InitiatorOnly, std::nullopt,
                                  {{"kind", L"import"}});
    EXPECT_FALSE(op->hasLogs());
    // Writing "true" under "hasLogs" does not turn the flag on.
    op->addMetadata("hasLogs", std::wstring(L"true"));
    EXPECT_FALSE(op->hasLogs());
    op->setHasLogs();
    EXPECT_TRUE(op->hasLogs());
    // setHasLogs stores L"1" under the same key, replacing the earlier text.
    EXPECT_EQ(op->metadata().data().at("hasLogs"), L"1");

    // A narrow string is read as UTF-8: the two bytes after "Z" become the single character
    // U+00FC.
    op->addMetadata("city", std::string("Z\xC3\xBCrich"));
    EXPECT_EQ(op->metadata().data().at("city"), L"Z\u00FCrich");
    // Adding an existing key replaces its value.
    op->addMetadata("kind", std::wstring(L"export"));
    EXPECT_EQ(op->metadata().data().at("kind"), L"export");

    BackgroundOperationMetadata metadata{{"a", L"1"}};
    // add replaces "1" with "2" and returns a reference to the stored value, so the append changes
    // the map itself.
    metadata.add("a", L"2") += L"!";
    EXPECT_EQ(metadata.data().at("a"), L"2!");
}

TEST(BackgroundOperationTest, AvailabilityFollowsThePolicy) {
    const auto shared = makeOperation(BackgroundOperationAccessPolicy::AllUsers);
    // AllUsers opens the operation to a user other than the initiator.
    EXPECT_TRUE(shared->isAvailableForUser(UserId("bob")));
    const auto own = makeOperation(BackgroundOperationAccessPolicy::InitiatorOnly);
    EXPECT_TRUE(own->isAvailableForUser(UserId("alice")));
    // InitiatorOnly compares user ids exactly: case and a trailing space both make the comparison
    // fail.
    EXPECT_FALSE(own->isAvailableForUser(UserId("Alice")));
    EXPECT_FALSE(own->isAvailableForUser(UserId("alice ")));
}

TEST(BackgroundOperationTest, DummiesHaveThePlaceholderValues) {
    const auto op = dummyBackgroundOperation();
    EXPECT_EQ(op->meaning(), BackgroundOperationMeaning::Authorization);
    // The placeholder meaning has the number 1.
    EXPECT_EQ(static_cast<int>(op->meaning()), 1);
    EXPECT_EQ(op->id().view(), "no-id");
    EXPECT_EQ(op->initiatorId().view(), "no-id");
    EXPECT_FALSE(op->projectId().has_value());
    // The placeholder operation refuses the user tried here.
    EXPECT_FALSE(op->isAvailableForUser(UserId("someone")));
    EXPECT_TRUE(op->metadata().data().empty());

    const auto progress = dummyBackgroundOperationProgress();
    nlohmann::json j = nlohmann::json::object();
    progress->serializer(nullptr).toJson(j);
    // The placeholder progress serialises as a bare node: type "named", status 0 (Pending) and no
    // name.
    EXPECT_EQ(j["progress"], (nlohmann::json{{"type", "named"}, {"status", 0}}));
}

TEST(BackgroundCommandResultTest, ErrorMessageOnlyWithAServerError) {
    const BackgroundCommandResult plain(svr::CommandResult::success({}));
    EXPECT_FALSE(plain.getErrorMessage().has_value());
    const BackgroundCommandResult failed(svr::CommandResult(
        api::ServerError(api::ErrorCode::internal_error, L"Disk full", "disk", nullptr)));
    // The message starts with a space and ends with a period around the server's text.
    EXPECT_EQ(failed.getErrorMessage(), std::wstring(L" Error message: Disk full."));
    const auto copy = failed.clone();
    EXPECT_EQ(copy->type(), BackgroundOperationDataType::commandResult);
    EXPECT_EQ(copy->getErrorMessage(), failed.getErrorMessage());
    // Data types other than command results give no message.
    EXPECT_FALSE(BackgroundNeedOAuthData(NeedOAuthData{"u"}).getErrorMessage().has_value());
}

TEST(BackgroundOperationDataTypeTest, NamesAreExact) {
    EXPECT_EQ(parseEnum<BackgroundOperationDataType>("awaitForAction"),
              BackgroundOperationDataType::awaitForAction);
    // Names must match exactly; a difference only in case gives nothing.
    EXPECT_EQ(parseEnum<BackgroundOperationDataType>("AwaitForAction"), std::nullopt);
    EXPECT_EQ(enumName(BackgroundOperationDataType::timeMachineStartSimulation),
              "timeMachineStartSimulation");
    // Index 1 maps to "commandResult".
    EXPECT_EQ(enumName<BackgroundOperationDataType>(1ULL), "commandResult");
    // An unknown name gives the fallback value passed in.
    EXPECT_EQ(parseEnum<BackgroundOperationDataType>("x", BackgroundOperationDataType::readResult),
              BackgroundOperationDataType::readResult);
}

// Counts its evaluations.
class CountingPredicate : public Predicate<BackgroundOperation> {
public:
    // Holds a reference to the caller's counter, which must outlive the predicate.
    CountingPredicate(bool answer, int& calls) : answer_(answer), calls_(calls) {}
    bool matches(const BackgroundOperation&) const override {
        ++calls_;
        return answer_;
    }

private:
    bool answer_;
    int& calls_;
};

using Member = CompoundBackgroundOperationsPredicate::Member;

// Builds one counting predicate per answer, all sharing one counter.
std::vector<Member> members(std::initializer_list<bool> answers, int& calls) {
    std::vector<Member> result;
    for (bool answer : answers) {
        result.emplace_back(std::make_unique<CountingPredicate>(answer, calls));
    }
    return result;
}

TEST(BackgroundOperationPredicatesTest, SimplePredicates) {
    const auto global = makeOperation();
    const auto inProject =
        makeOperation(BackgroundOperationAccessPolicy::AllUsers, ProjectId(std::string("p1")));
    EXPECT_TRUE(AllOperationsPredicate().matches(*global));
    EXPECT_TRUE(GlobalBackgroundOperationsPredicate().matches(*global));
    // An operation that belongs to a project is not global.
    EXPECT_FALSE(GlobalBackgroundOperationsPredicate().matches(*inProject));
    EXPECT_TRUE(ProjectIdPredicate(ProjectId(std::string("p1"))).matches(*inProject));
    EXPECT_FALSE(ProjectIdPredicate(ProjectId(std::string("p2"))).matches(*inProject));
    // An empty project id does not match an operation without a project.
    EXPECT_FALSE(ProjectIdPredicate(ProjectId()).matches(*global));

    const BackgroundOperationStatePredicate running(State::Running);
    EXPECT_FALSE(running.matches(*global));
    global->setState(State::Running);
    EXPECT_TRUE(running.matches(*global));
}

TEST(BackgroundOperationPredicatesTest, MetadataPredicateNeedsKeyAndAcceptedValue) {
    const ContainsMetadataPredicate predicate("kind", {L"import", L"export"});
    const auto import = makeOperation({}, std::nullopt, {{"kind", L"import"}});
    const auto exportOp = makeOperation({}, std::nullopt, {{"kind", L"export"}});
    const auto other = makeOperation({}, std::nullopt, {{"kind", L"sync"}});
    // The accepted value under a different key does not match: both the key and the value are
    // needed.
    const auto none = makeOperation({}, std::nullopt, {{"type", L"import"}});
    EXPECT_TRUE(predicate.matches(*import));
    EXPECT_TRUE(predicate.matches(*exportOp));
    EXPECT_FALSE(predicate.matches(*other));
    EXPECT_FALSE(predicate.matches(*none));
}

TEST(BackgroundOperationPredicatesTest, CompoundEvaluatesEveryMember) {
    const auto op = makeOperation();
    int calls = 0;
    // With no members, the compound matches nothing, for "and" as well as for "or".
    EXPECT_FALSE(CompoundBackgroundOperationsPredicate({}, std::logical_or<void>()).matches(*op));
    EXPECT_FALSE(CompoundBackgroundOperationsPredicate({}, std::logical_and<void>()).matches(*op));

    const CompoundBackgroundOperationsPredicate anyOf(members({false, true}, calls),
                                                      std::logical_or<void>());
    EXPECT_TRUE(anyOf.matches(*op));
    // Both members run, since "or" needs the second to find a true.
    EXPECT_EQ(calls, 2);

    calls = 0;
    const CompoundBackgroundOperationsPredicate allOf(members({false, true, true}, calls),
                                                      std::logical_and<void>());
    EXPECT_FALSE(allOf.matches(*op));
    EXPECT_EQ(calls, 3); // no short-circuit after the first false

    calls = 0;
    const CompoundBackgroundOperationsPredicate orTrueFirst(members({true, false}, calls),
                                                            std::logical_or<void>());
    EXPECT_TRUE(orTrueFirst.matches(*op));
    // "Or" still evaluates the second member after an early true, so there is no short-circuit in
    // either direction.
    EXPECT_EQ(calls, 2);
}

TEST(BackgroundOperationPredicatesTest, MovedFromMembersThrowWhenReached) {
    const auto op = makeOperation();
    int calls = 0;
    std::vector<Member> later = members({true, true}, calls);
    // Moving the second member out leaves a null not_null in the vector handed to the compound.
    Member taken = std::move(later[1]);
    const CompoundBackgroundOperationsPredicate withHole(std::move(later), std::logical_or<void>());
    // The compound throws std::logic_error only when it reaches the empty slot.
    EXPECT_EQ(webtest::logicErrorOf([&] { (void)withHole.matches(*op); }),
              "Trying to access a null (moved-from) not_null");
    EXPECT_EQ(calls, 1); // the first member ran before the hole was reached

    calls = 0;
    std::vector<Member> first = members({true, true}, calls);
    // With the empty slot first, the throw comes before any member is evaluated.
    Member takenFirst = std::move(first[0]);
    const CompoundBackgroundOperationsPredicate headless(std::move(first),
                                                         std::logical_and<void>());
    EXPECT_THROW((void)headless.matches(*op), std::logic_error);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(taken->matches(*op)); // the moved-to member still works
}

} // namespace

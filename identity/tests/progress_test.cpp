/*
 * Checks the background-operation progress types by driving them with advance() and
 * setNextSubprogress() and then reading the JSON their serializer writes under a "progress" key.
 * Numerical states clamp to a positive bound, and named stages stop their index at the last stage.
 * Percentage and counter progress appear as numerical nodes whose status numbers 0, 1 and 2 the
 * tests read as pending, running and finished. Hierarchies show their sub-progress under the
 * current stage name, and a dictionary can translate that name. The last test serializes while
 * another thread advances, and expects the values it reads never to go down.
 */
#include "common/tests/fake_dictionary.h"
#include "identity/progress.h"
#include "webclient/tests/logic_error_of.h"

#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using webtest::logicErrorOf;

// Serializes into an empty object and returns only the "progress" member; at() throws
// json::out_of_range if the serializer wrote nothing, so such a case fails the test instead of
// comparing against null.
json progressOf(const BackgroundOperationProgress& progress,
                const loc::Dictionary* dictionary = nullptr) {
    json j = json::object();
    // A null dictionary leaves every name as its built-in text, which the dictionary test relies
    // on when it compares against the untranslated names.
    progress.serializer(dictionary).toJson(j);
    return j.at("progress");
}

SafeVector<std::wstring> stageNames(std::initializer_list<std::wstring> names) {
    return SafeVector<std::wstring>(names);
}

// Hierarchies take their stages as a unique_ptr, so this wraps the names in a freshly owned state.
std::unique_ptr<NamedStagesProgressState> stages(std::initializer_list<std::wstring> names) {
    return std::make_unique<NamedStagesProgressState>(stageNames(names));
}

// Enum names are case-sensitive: "finished" is rejected. A failed parseEnumOk still overwrites its
// output, here turning Finished into Pending.
TEST(ProgressStatusTest, NamesAreExact) {
    EXPECT_EQ(enumName(ProgressStatus::InProgress), "InProgress");
    EXPECT_EQ(parseEnum<ProgressStatus>("Finished"), ProgressStatus::Finished);
    EXPECT_EQ(parseEnum<ProgressStatus>("finished"), std::nullopt);
    ProgressStatus out = ProgressStatus::Finished;
    EXPECT_FALSE(parseEnumOk("pending", out));
    EXPECT_EQ(out, ProgressStatus::Pending);
}

// With bound 10 and 3 steps, each advance(1) adds 3, giving 3, 6 and 9. The fourth lands on the
// bound, 10, instead of 12. The step index stops at 2, one below totalSteps, even after four
// advances.
TEST(NumericalProgressStateTest, UnsignedStepsAreCappedAtTheBound) {
    NumericalProgressState<unsigned long long> state(10, 3);
    const unsigned long long expected[] = {3, 6, 9, 10};
    for (unsigned long long value : expected) {
        state.advance(1);
        EXPECT_EQ(state.info().value(), value);
    }
    EXPECT_EQ(state.currentStep(), 2u);
    EXPECT_EQ(state.totalSteps(), 3u);
}

TEST(NumericalProgressStateTest, HugeAdvancesSaturateInsteadOfWrapping) {
    NumericalProgressState<unsigned long long> state(10, 3);
    // Scaling this advance by the step size would overflow an unsigned value. The test expects the
    // position to saturate at the bound of 10 and the index at the last step.
    state.advance(std::numeric_limits<unsigned long long>::max());
    EXPECT_EQ(state.info().value(), 10u);
    EXPECT_EQ(state.currentStep(), 2u);
}

// Values within a small distance of the bound snap to it, so 9.99995 reads as 10.0 while 9.5 stays
// as it is. Values below zero are not clamped, but values above the bound are, and the same holds
// for the integer form (7 becomes 5).
TEST(NumericalProgressStateTest, DoublePositionSnapsToTheBound) {
    NumericalProgressStateInfo<double> info(10.0);
    info.set(9.99995);
    EXPECT_EQ(info.value(), 10.0);
    info.set(9.5);
    EXPECT_EQ(info.value(), 9.5);
    info.set(-1.0);
    EXPECT_EQ(info.value(), -1.0);
    info.set(12.0);
    EXPECT_EQ(info.value(), 10.0);

    NumericalProgressStateInfo<unsigned long long> whole(5);
    whole.set(7);
    EXPECT_EQ(whole.value(), 5u);
}

// A bound of zero or below throws a logic_error with this exact message, whether it comes through
// the state, the info object or a CounterProgress.
TEST(NumericalProgressStateTest, ZeroBoundsAreRejected) {
    EXPECT_EQ(logicErrorOf([] { NumericalProgressState<unsigned long long> s(0ULL); }),
              "Invalid bounds");
    EXPECT_EQ(logicErrorOf([] { NumericalProgressState<double> s(0.0, 3); }), "Invalid bounds");
    EXPECT_EQ(logicErrorOf([] { NumericalProgressState<double> s(-2.0, 3); }), "Invalid bounds");
    EXPECT_EQ(logicErrorOf([] { NumericalProgressStateInfo<double> s(0.0); }), "Invalid bounds");
    EXPECT_EQ(logicErrorOf([] { CounterProgress c(0); }), "Invalid bounds");
    // Zero steps count as one.
    NumericalProgressState<double> one(4.0, 0);
    one.advance(1);
    EXPECT_EQ(one.info().value(), 4.0);
}

// Advancing 5 past three stages leaves currentStep at 2 and totalSteps at 3, but the stage name
// becomes present and empty. The empty name is how a stage beyond the last one shows up in the
// serialized output.
TEST(NamedStagesProgressStateTest, IndexStopsOnePastTheLastStage) {
    NamedStagesProgressState state(stageNames({L"a", L"b", L"c"}));
    EXPECT_EQ(state.currentStateName()->text(), L"a");
    state.advance(5);
    EXPECT_EQ(state.currentStep(), 2u);
    EXPECT_EQ(state.totalSteps(), 3u);
    ASSERT_TRUE(state.currentStateName().has_value());
    EXPECT_TRUE(state.currentStateName()->isEmpty());
    state.advance(std::numeric_limits<unsigned long long>::max());
    EXPECT_EQ(state.currentStep(), 2u);

    // An empty name list throws "Empty names" for both the wide-string and the SmallRetString
    // constructor.
    EXPECT_EQ(logicErrorOf([] { NamedStagesProgressState s(SafeVector<std::wstring>{}); }),
              "Empty names");
    EXPECT_EQ(logicErrorOf([] { NamedStagesProgressState s(SafeVector<SmallRetString>{}); }),
              "Empty names");
}

// Three steps of 100/3 give 33.33, 66.67 and 100; the node rounds these to 33, 67 and 100 but
// keeps them as floats. Status is 1 until the last step, then 2, and a bare percentage carries no
// "name".
TEST(PercentageProgressTest, ThreeStepsReachExactlyOneHundred) {
    PercentageProgress progress(3, false);
    const double currents[] = {33.0, 67.0, 100.0};
    const int statuses[] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        progress.advance(1);
        const json node = progressOf(progress);
        EXPECT_EQ(node["type"], "numerical");
        EXPECT_EQ(node["current"], currents[i]);
        EXPECT_TRUE(node["current"].is_number_float());
        EXPECT_EQ(node["total"], 100.0);
        EXPECT_EQ(node["status"], statuses[i]);
        EXPECT_FALSE(node.contains("name"));
    }
    // Advancing past the end stays at 100 rather than going beyond it.
    progress.advance(4);
    EXPECT_EQ(progressOf(progress)["current"], 100.0);

    // Zero steps count as one: the node already reports running at 0, and a single advance jumps
    // to 100.
    PercentageProgress zero(0, true);
    EXPECT_EQ(progressOf(zero)["status"], 1); // at 0 it is already running, not pending
    zero.advance(1);
    EXPECT_EQ(progressOf(zero)["current"], 100.0);
}

TEST(PercentageProgressTest, FormatFollowsTheLocalizedFlag) {
    // The subclass only exposes the protected getSerializer and the constructors, so the test can
    // look at the root node's float format directly.
    class Probe : public PercentageProgress {
    public:
        using PercentageProgress::getSerializer;
        using PercentageProgress::PercentageProgress;
    };
    const Probe localized(2, true);
    const Probe neutral(2, false);
    const auto localizedTree = localized.getSerializer(nullptr);
    const auto& localizedNode = static_cast<const NumericalProgressNode&>(localizedTree.root());
    const auto neutralTree = neutral.getSerializer(nullptr);
    const auto& neutralNode = static_cast<const NumericalProgressNode&>(neutralTree.root());
    // Passing true selects the point and thousands separator of PERCENT_1; passing false gives '.'
    // with no thousands separator (0).
    EXPECT_EQ(localizedNode.format().point, FloatFormat::PERCENT_1.point);
    EXPECT_EQ(localizedNode.format().thousands, FloatFormat::PERCENT_1.thousands);
    EXPECT_EQ(neutralNode.format().point, L'.');
    EXPECT_EQ(neutralNode.format().thousands, 0);
}

// A counter reports raw counts against its bound of 5: 2 is running (status 1), and advancing by
// 10 clamps at 5 and finishes (status 2).
TEST(CounterProgressTest, CountsUpToItsBound) {
    CounterProgress counter(5);
    counter.advance(2);
    EXPECT_EQ(progressOf(counter)["current"], 2.0);
    EXPECT_EQ(progressOf(counter)["status"], 1);
    counter.advance(10);
    const json node = progressOf(counter);
    EXPECT_EQ(node["current"], 5.0);
    EXPECT_EQ(node["total"], 5.0);
    EXPECT_EQ(node["status"], 2);
}

// Both leaf kinds refuse children with the same logic_error message.
TEST(CounterProgressTest, RefusesSubprogress) {
    CounterProgress counter(5);
    PercentageProgress percentage(5, false);
    EXPECT_EQ(
        logicErrorOf([&] { counter.setNextSubprogress(std::make_shared<CounterProgress>(2)); }),
        "This progress doesn't support suboperations");
    EXPECT_EQ(
        logicErrorOf([&] { percentage.setNextSubprogress(std::make_shared<CounterProgress>(2)); }),
        "This progress doesn't support suboperations");
    // The lock was released: the object still works.
    counter.advance(1);
    EXPECT_EQ(progressOf(counter)["current"], 1.0);
}

// Halves round away from zero: 2.5 becomes 3 and 7.5 becomes 8. The status comes from the
// unrounded values, so 2.5 of 7.5 is running (1), while 4.99995 of 5 is already close enough to
// count as Finished.
TEST(NumericalProgressNodeTest, RoundsHalvesAwayFromZero) {
    const NumericalProgressNode node(2.5, 7.5, FloatFormat::NICE_C);
    json j = json::object();
    node.toJson(j);
    EXPECT_EQ(j["current"], 3.0);
    EXPECT_EQ(j["total"], 8.0);
    EXPECT_EQ(j["status"], 1);
    EXPECT_EQ(NumericalProgressNode(4.99995, 5.0, FloatFormat::NICE_C).status(),
              ProgressStatus::Finished);
}

// Before any sub-progress exists, the hierarchy shows one named pending node. An empty title adds
// no "name" key.
TEST(HierarchyProgressTest, WithoutSubprogressShowsAPendingNode) {
    HierarchyProgress hierarchy(stages({L"load", L"save"}), SmallRetString());
    EXPECT_EQ(progressOf(hierarchy), (json{{"type", "named"}, {"status", 0}}));
    json outer = json{{"other", 1}};
    // toJson adds its "progress" key to the object it is given and leaves the keys already there
    // in place.
    hierarchy.serializer(nullptr).toJson(outer);
    EXPECT_EQ(outer["other"], 1); // added to, not replaced
}

// With a single stage, the hierarchy shows the sub-progress node itself, labelled with the stage
// name, instead of a staged list.
TEST(HierarchyProgressTest, SingleStageShowsItsSubprogressUnderTheStageName) {
    HierarchyProgress hierarchy(stages({L"Import"}), SmallRetString());
    auto counter = std::make_shared<CounterProgress>(4);
    hierarchy.setNextSubprogress(counter);
    counter->advance(1);
    json node = progressOf(hierarchy);
    EXPECT_EQ(node["type"], "numerical");
    EXPECT_EQ(node["name"], "Import");
    EXPECT_EQ(node["current"], 1.0);
    EXPECT_EQ(node["status"], 1);

    // A second setNextSubprogress moves past the only stage. That stage position has an empty
    // name, so the fresh counter appears unnamed and at 0.
    hierarchy.setNextSubprogress(std::make_shared<CounterProgress>(2));
    node = progressOf(hierarchy);
    EXPECT_FALSE(node.contains("name"));
    EXPECT_EQ(node["current"], 0.0);
}

// The first setNextSubprogress attaches to stage one, and the second moves to stage two. Stages
// before the current one are named nodes with status 2, and stages after it are named nodes with
// status 0. The current stage shows its counter, which is finished here, while the overall staged
// node stays running (1) because the last stage is still pending.
TEST(HierarchyProgressTest, StagesShowDoneCurrentAndPending) {
    HierarchyProgress hierarchy(stages({L"one", L"two", L"three"}),
                                SmallRetString(NoValue{}, L"Sync"));
    hierarchy.setNextSubprogress(std::make_shared<CounterProgress>(3));
    auto second = std::make_shared<CounterProgress>(3);
    hierarchy.setNextSubprogress(second);
    second->advance(3);

    const json expected = {
        {"type", "staged"},
        {"name", "Sync"},
        {"status", 1},
        {"stages",
         {{{"type", "named"}, {"name", "one"}, {"status", 2}},
          {{"type", "numerical"}, {"name", "two"}, {"status", 2}, {"current", 3.0}, {"total", 3.0}},
          {{"type", "named"}, {"name", "three"}, {"status", 0}}}}};
    EXPECT_EQ(progressOf(hierarchy), expected);

    // Advancing the hierarchy itself moves the stage without touching the sub-progress.
    hierarchy.advance(1);
    const json moved = progressOf(hierarchy);
    EXPECT_EQ(moved["stages"][1]["status"], 2);
    EXPECT_EQ(moved["stages"][1]["type"], "named");
    EXPECT_EQ(moved["stages"][2]["type"], "numerical");
    EXPECT_EQ(moved["stages"][2]["current"], 3.0);
}

// A nested hierarchy that has its own sub-progress is not expanded. The outer list shows it as a
// named running stage (status 1), and the next stage as pending.
TEST(HierarchyProgressTest, NestedHierarchyShowsAsANamedRunningStage) {
    HierarchyProgress outer(stages({L"first", L"second"}), SmallRetString());
    auto inner = std::make_shared<HierarchyProgress>(stages({L"x", L"y"}), SmallRetString());
    inner->setNextSubprogress(std::make_shared<CounterProgress>(2));
    outer.setNextSubprogress(inner);

    const json node = progressOf(outer);
    EXPECT_EQ(node["stages"][0], (json{{"type", "named"}, {"name", "first"}, {"status", 1}}));
    EXPECT_EQ(node["stages"][1], (json{{"type", "named"}, {"name", "second"}, {"status", 0}}));
    EXPECT_FALSE(node.contains("name"));

    // A nested hierarchy that has no sub-progress yet is a leaf and stays pending.
    HierarchyProgress outer2(stages({L"first", L"second"}), SmallRetString());
    outer2.setNextSubprogress(
        std::make_shared<HierarchyProgress>(stages({L"x", L"y"}), SmallRetString()));
    EXPECT_EQ(progressOf(outer2)["stages"][0]["status"], 0);
}

// Names with a key are looked up in the dictionary. "stage.save" has no entry, so it falls back to
// its built-in "Save". Without a dictionary, every name uses its built-in text.
TEST(HierarchyProgressTest, NamesComeFromTheDictionaryWhenGiven) {
    SafeVector<SmallRetString> names{SmallRetString(TinyRetString("stage.load", L"Load")),
                                     SmallRetString(TinyRetString("stage.save", L"Save"))};
    HierarchyProgress hierarchy(std::make_unique<NamedStagesProgressState>(std::move(names)),
                                SmallRetString(TinyRetString("job", L"Job")));
    hierarchy.setNextSubprogress(std::make_shared<CounterProgress>(1));
    const FakeDictionary dictionary({{"stage.load", L"Laden"}, {"job", L"Aufgabe"}});

    const json localized = progressOf(hierarchy, &dictionary);
    EXPECT_EQ(localized["name"], "Aufgabe");
    EXPECT_EQ(localized["stages"][0]["name"], "Laden");
    EXPECT_EQ(localized["stages"][1]["name"], "Save");
    EXPECT_EQ(progressOf(hierarchy)["stages"][0]["name"], "Load");
}

TEST(HierarchyProgressTest, MissingStagesAreRefused) {
    // The hierarchy dereferences its stage state, so a null one is refused at construction with a
    // logic_error.
    EXPECT_THROW(HierarchyProgress(nullptr, SmallRetString()), std::logic_error);
}

// One thread advances the counter 100000 times while this thread keeps serializing the hierarchy.
// Each value read must be at least the one before it, and once the worker has finished, the stage
// must be finished. done is atomic so the loop sees the worker's last write.
TEST(HierarchyProgressTest, AdvancingWhileSerialisingIsSafe) {
    auto hierarchy = std::make_shared<HierarchyProgress>(stages({L"a", L"b"}), SmallRetString());
    auto counter = std::make_shared<CounterProgress>(100000);
    hierarchy->setNextSubprogress(counter);
    std::atomic<bool> done = false;
    std::thread worker([&] {
        for (int i = 0; i < 100000; ++i) {
            counter->advance(1);
        }
        done = true;
    });
    double last = 0;
    while (!done) {
        const double current = progressOf(*hierarchy)["stages"][0]["current"].get<double>();
        EXPECT_GE(current, last);
        last = current;
    }
    worker.join();
    EXPECT_EQ(progressOf(*hierarchy)["stages"][0]["status"], 2);
}

} // namespace

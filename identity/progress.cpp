/*
 * Implements the progress kinds. The public methods take the object's reader-writer lock and call
 * protected hooks that each kind fills from its own state object. Percentage and counter progress
 * serialise to a single numerical node. A hierarchy serialises its named stages as a staged branch
 * whose current stage holds the serialised tree of the sub-progress; that sub-progress's
 * serializer takes its own lock while the parent's is held.
 */
#include "identity/progress.h"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

// What a hierarchy shows before its first sub-progress.
class DummyProgressTreeNodePrototype : public ProgressTreeNodePrototype {
public:
    // Reports itself as the current leaf, so the checks in HierarchyProgress::getSerializer
    // neither wrap it nor set its status.
    bool isCurrentLeaf() const override { return true; }
};

std::wstring textOf(const SmallRetString& text, const loc::Dictionary* dictionary) {
    return dictionary ? text.toString(*dictionary) : text.toString();
}

std::wstring textOf(const std::optional<SmallRetString>& text, const loc::Dictionary* dictionary) {
    // An absent name gives an empty string.
    return text ? textOf(*text, dictionary) : std::wstring();
}

} // namespace

void BackgroundOperationProgress::advance(unsigned long long steps) {
    std::unique_lock lock(mutex_);
    state().advance(steps);
}

void BackgroundOperationProgress::setNextSubprogress(
    std::shared_ptr<BackgroundOperationProgress> next) {
    std::unique_lock lock(mutex_);
    doSetNextSubprogress(std::move(next));
}

ProgressSerializer
BackgroundOperationProgress::serializer(const loc::Dictionary* dictionary) const {
    std::shared_lock lock(mutex_);
    return getSerializer(dictionary);
}

void BackgroundOperationProgress::doSetNextSubprogress(
    std::shared_ptr<BackgroundOperationProgress>) {
    // The default for kinds without stages; in this file only HierarchyProgress overrides it.
    throw std::logic_error("This progress doesn't support suboperations");
}

PercentageProgress::PercentageProgress(unsigned long long steps, bool localized)
    : state_(steps), localized_(localized) {}

ProgressSerializer PercentageProgress::getSerializer(const loc::Dictionary*) const {
    const auto info = state_.info();
    const FloatFormat format =
        localized_ ? FloatFormat::PERCENT_1 : FloatFormat::PERCENT_1.sysNeutral();
    return ProgressSerializer(
        std::make_unique<NumericalProgressNode>(info.value(), info.max(), format));
}

// count is both the maximum and the number of steps, so each advance adds max / steps = 1; count 5
// reaches 5 after five advances. A count of 0 fails the state's bound check.
CounterProgress::CounterProgress(unsigned long long count) : state_(count, count) {}

ProgressSerializer CounterProgress::getSerializer(const loc::Dictionary*) const {
    const auto info = state_.info();
    return ProgressSerializer(std::make_unique<NumericalProgressNode>(
        static_cast<double>(info.value()), static_cast<double>(info.max()), FloatFormat::NICE_C));
}

HierarchyProgress::HierarchyProgress(std::unique_ptr<NamedStagesProgressState> stages,
                                     SmallRetString name)
    : stages_(std::move(stages)), name_(std::move(name)) {
    if (!stages_) {
        throw std::logic_error("Hierarchy progress without stages");
    }
}

void HierarchyProgress::doSetNextSubprogress(std::shared_ptr<BackgroundOperationProgress> next) {
    // The stages move on only when a previous sub-progress exists, so the first one belongs to
    // stage 0. Three calls leave the stages at index 0, then 1, then 2.
    if (subprogress_) {
        stages_->advance(1);
    }
    subprogress_ = std::move(next);
}

ProgressSerializer HierarchyProgress::getSerializer(const loc::Dictionary* dictionary) const {
    // Before the first sub-progress there is nothing to show but the placeholder.
    if (!subprogress_) {
        return ProgressSerializer(std::make_unique<DummyProgressTreeNodePrototype>());
    }
    // A single stage is not shown as a branch: the sub-progress's own tree is returned, named
    // after the stage.
    if (stages_->totalSteps() == 1) {
        ProgressSerializer single = subprogress_->serializer(dictionary);
        single.root().setName(textOf(stages_->currentStateName(), dictionary));
        return single;
    }

    auto root = std::make_unique<BranchProgressNode>(BranchProgressNode::Kind::staged,
                                                     ProgressStatus::InProgress);
    root->setName(textOf(name_, dictionary));
    // currentStep is clamped to the last stage, so once the stages run past the end, the last
    // stage still shows the sub-progress.
    const unsigned long long current = stages_->currentStep();
    const auto& names = stages_->names();
    for (unsigned long long i = 0; i < names.size(); ++i) {
        std::unique_ptr<ProgressTreeNodePrototype> node;
        if (i == current) {
            node = subprogress_->serializer(dictionary).releaseRoot();
            // A sub-progress tree that is not a current leaf is wrapped in a named branch, which
            // then takes the stage's name and status.
            if (!node->isCurrentLeaf()) {
                auto wrapper = std::make_unique<BranchProgressNode>(BranchProgressNode::Kind::named,
                                                                    ProgressStatus::Pending);
                wrapper->addChild(std::move(node));
                node = std::move(wrapper);
            }
        } else {
            // Each stage other than the current one is an empty node that holds only a name and a
            // status.
            node = std::make_unique<ProgressTreeNodePrototype>();
        }
        // Status follows the index: with current stage 1 of three, the stages are Finished,
        // InProgress, Pending. A current leaf keeps its own status.
        if (!node->isCurrentLeaf()) {
            node->setStatus(i == current  ? ProgressStatus::InProgress
                            : i > current ? ProgressStatus::Pending
                                          : ProgressStatus::Finished);
        }
        node->setName(textOf(*names.safeGetP(i), dictionary));
        root->addChild(std::move(node));
    }
    return ProgressSerializer(std::move(root));
}

#pragma once
// Progress objects that a background operation may carry: a percentage, a counter, and a
// hierarchy of named stages whose current stage has a progress object of its own. Each guards
// itself with a reader-writer lock, so the worker can advance it while others serialise it.
// Locks are taken from parent to child.

#include "common/com_Localize.h"
#include "common/l_Dictionary.h"
#include "identity/progress_state.h"
#include "identity/progress_tree.h"

#include <memory>
#include <shared_mutex>

class BackgroundOperationProgress {
public:
    virtual ~BackgroundOperationProgress() = default;

    // Under the exclusive lock.
    void advance(unsigned long long steps);
    // Under the exclusive lock. Throws std::logic_error "This progress doesn't support
    // suboperations" for kinds without stages.
    void setNextSubprogress(std::shared_ptr<BackgroundOperationProgress> next);
    // Under the shared lock. Without a dictionary texts keep their default wording.
    ProgressSerializer serializer(const loc::Dictionary* dictionary) const;

protected:
    BackgroundOperationProgress() = default;

    virtual void doSetNextSubprogress(std::shared_ptr<BackgroundOperationProgress> next);
    virtual BackgroundOperationProgressState& state() = 0;
    virtual ProgressSerializer getSerializer(const loc::Dictionary* dictionary) const = 0;

private:
    mutable std::shared_mutex mutex_;
};

class PercentageProgress : public BackgroundOperationProgress {
public:
    // 0 steps count as 1. A localized report keeps the locale's signs in its format.
    PercentageProgress(unsigned long long steps, bool localized);

protected:
    BackgroundOperationProgressState& state() override { return state_; }
    ProgressSerializer getSerializer(const loc::Dictionary* dictionary) const override;

private:
    PercentageProgressState state_;
    bool localized_;
};

class CounterProgress : public BackgroundOperationProgress {
public:
    // Throws std::logic_error "Invalid bounds" for 0.
    explicit CounterProgress(unsigned long long count);

protected:
    BackgroundOperationProgressState& state() override { return state_; }
    ProgressSerializer getSerializer(const loc::Dictionary* dictionary) const override;

private:
    NumericalProgressState<unsigned long long> state_;
};

// The first sub-progress belongs to stage 0, each further one to the next stage.
class HierarchyProgress : public BackgroundOperationProgress {
public:
    // Throws std::logic_error without stages.
    HierarchyProgress(std::unique_ptr<NamedStagesProgressState> stages, SmallRetString name);

protected:
    void doSetNextSubprogress(std::shared_ptr<BackgroundOperationProgress> next) override;
    BackgroundOperationProgressState& state() override { return *stages_; }
    ProgressSerializer getSerializer(const loc::Dictionary* dictionary) const override;

private:
    std::unique_ptr<NamedStagesProgressState> stages_;
    std::shared_ptr<BackgroundOperationProgress> subprogress_;
    SmallRetString name_;
};

#pragma once
// A long-running operation that other threads can watch: what it does, its id, who started
// it, an optional project, a state that can be waited on, one replaceable data object, an
// optional progress object and free-form metadata. Lock order: the operation's mutex before
// its progress object's lock.

#include "common/l_Dictionary.h"
#include "common/string_id.h"
#include "identity/background_operation_data.h"
#include "identity/progress.h"
#include "identity/project_id.h"
#include "webclient/command_result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

// Values 2 and 3 carry no behaviour.
enum class BackgroundOperationState : std::int32_t {
    Created = 0,
    // Every transition into it records the start time point; refused from Completed and
    // Cancelled.
    Running = 1,
    // Waiting for the user.
    AwaitingAction = 4,
    Completed = 5,
    Cancelled = 6,
    // Stored by the destructor to wake every waiter.
    Destroyed = 7,
};

// What an operation does; the operation only stores it.
enum class BackgroundOperationMeaning : std::int32_t {
    Authorization = 1,
};

enum class BackgroundOperationAccessPolicy : std::int32_t {
    InitiatorOnly = 0,
    AllUsers = 1,
};

class BackgroundOperationMetadata {
public:
    using Map = std::unordered_map<std::string, std::wstring>;

    BackgroundOperationMetadata() = default;
    BackgroundOperationMetadata(std::initializer_list<std::pair<std::string, std::wstring>> items);

    // Inserts or overwrites; returns the stored value.
    std::wstring& add(std::string key, std::wstring value);
    const Map& data() const noexcept { return map_; }

private:
    Map map_;
};

// A watcher's snapshot; holds copies, so it outlives later changes of the operation.
struct BackgroundOperationInfo {
    std::optional<ProgressSerializer> progress;
    std::unique_ptr<AbstractBackgroundOperationData> data;
    BackgroundOperationState state = BackgroundOperationState::Created;
};

class BackgroundOperation {
public:
    using UserId = StringId<char, UserIdTag>;

    BackgroundOperation(BackgroundOperationMeaning meaning, BackgroundOperationId id,
                        UserId initiatorId, std::optional<ProjectId> projectId,
                        BackgroundOperationAccessPolicy policy,
                        BackgroundOperationMetadata metadata);
    // Stores Destroyed and wakes every waiter.
    ~BackgroundOperation();
    BackgroundOperation(const BackgroundOperation&) = delete;
    BackgroundOperation& operator=(const BackgroundOperation&) = delete;

    BackgroundOperationMeaning meaning() const noexcept { return meaning_; }
    const BackgroundOperationId& id() const noexcept { return id_; }
    const UserId& initiatorId() const noexcept { return initiatorId_; }
    const std::optional<ProjectId>& projectId() const noexcept { return projectId_; }
    BackgroundOperationState state() const noexcept { return state_->value.load(); }

    // Stores the state and wakes every waiter, also when it is the current one; Running is
    // ignored once the operation is Completed or Cancelled.
    void setState(BackgroundOperationState state);
    // Blocks until the state differs from the one read on entry. Safe when the operation is
    // destroyed meanwhile: the wait does not touch the operation after taking its own reference
    // to the state, and returns at once when the destructor has stored Destroyed by then.
    void waitForStateChange() const;
    // Threads inside waitForStateChange that hold their own reference to the state: from then
    // on destroying the operation wakes them and cannot pull the state from under them.
    int waiterCount() const noexcept { return state_->waiters.load(); }

    // Replaces the data; neither changes the state nor wakes waiters.
    template <typename T, typename... Args>
    void setData(Args&&... args) {
        // Built outside the lock; the old object is released after it.
        std::shared_ptr<AbstractBackgroundOperationData> data =
            std::make_shared<T>(std::forward<Args>(args)...);
        std::lock_guard lock(mutex_);
        data_.swap(data);
    }

    void setProgress(std::shared_ptr<BackgroundOperationProgress> progress);
    bool hasProgress() const;
    // One step, when a progress object is set.
    void advanceProgress();
    std::optional<ProgressSerializer> progressSerializer(const loc::Dictionary* dictionary) const;

    void addMetadata(std::string key, std::wstring value);
    // The value is UTF-8.
    void addMetadata(std::string key, std::string value);
    BackgroundOperationMetadata metadata() const;
    void setHasLogs();
    bool hasLogs() const;

    bool isAvailableForUser(const UserId& user) const;
    // Of the last transition into Running; the clock's epoch before any.
    std::chrono::system_clock::time_point startTimePoint() const;

    // The state is read first, so it may be a moment older than the data and the progress.
    BackgroundOperationInfo info(const loc::Dictionary& dictionary) const;

private:
    struct SharedState {
        std::atomic<BackgroundOperationState> value;
        std::atomic<int> waiters{0};
    };

    mutable std::mutex mutex_;
    BackgroundOperationMeaning meaning_;
    BackgroundOperationId id_;
    UserId initiatorId_;
    std::optional<ProjectId> projectId_;
    BackgroundOperationAccessPolicy policy_;
    // Shared with the waiters, who may still read it after the operation is gone.
    std::shared_ptr<SharedState> state_;
    std::shared_ptr<AbstractBackgroundOperationData> data_;
    std::shared_ptr<BackgroundOperationProgress> progress_;
    BackgroundOperationMetadata metadata_;
    std::chrono::system_clock::time_point startTimePoint_;
};

// Meaning 1, id and initiator "no-id", no project, InitiatorOnly, no metadata.
std::shared_ptr<BackgroundOperation> dummyBackgroundOperation();
// A hierarchy of one unnamed stage, without a name.
std::shared_ptr<BackgroundOperationProgress> dummyBackgroundOperationProgress();

/*
 * Implements a watchable operation. Its state lives in an atomic inside a separately allocated
 * block that waiters share, so they can still read it after the operation is destroyed. Progress,
 * data, metadata and the start time point are guarded by the operation's mutex. Every snapshot
 * copies them under that lock. The has-logs flag is kept as an ordinary metadata entry.
 */
#include "identity/background_operation.h"

#include "common/str_encoding.h"

namespace {

const std::string hasLogsKey = "hasLogs";

const std::wstring& hasLogsValue() {
    // Built on the first call.
    static const std::wstring value = std::to_wstring(1);
    return value;
}

} // namespace

// A key repeated in the list keeps its last value: {{"a", L"x"}, {"a", L"y"}} stores a → y.
BackgroundOperationMetadata::BackgroundOperationMetadata(
    std::initializer_list<std::pair<std::string, std::wstring>> items) {
    for (const auto& [key, value] : items) {
        map_.insert_or_assign(key, value);
    }
}

std::wstring& BackgroundOperationMetadata::add(std::string key, std::wstring value) {
    // operator[] inserts an empty value for a new key. The returned reference points into the map.
    std::wstring& stored = map_[std::move(key)];
    stored = std::move(value);
    return stored;
}

// The state starts at Created. The start time point stays at the clock's epoch until the first
// transition into Running.
BackgroundOperation::BackgroundOperation(BackgroundOperationMeaning meaning,
                                         BackgroundOperationId id, UserId initiatorId,
                                         std::optional<ProjectId> projectId,
                                         BackgroundOperationAccessPolicy policy,
                                         BackgroundOperationMetadata metadata)
    : meaning_(meaning), id_(std::move(id)), initiatorId_(std::move(initiatorId)),
      projectId_(std::move(projectId)), policy_(policy),
      state_(std::make_shared<SharedState>(BackgroundOperationState::Created)),
      metadata_(std::move(metadata)) {}

BackgroundOperation::~BackgroundOperation() {
    // Waiters that already hold their own reference to the shared state wake on this store. The
    // block stays alive until the last of them releases it.
    state_->value.store(BackgroundOperationState::Destroyed);
    state_->value.notify_all();
}

void BackgroundOperation::setState(BackgroundOperationState state) {
    // The lock makes the Running check and the store one step with respect to other setState
    // calls. Readers of state() and waiters do not take the lock.
    std::lock_guard lock(mutex_);
    if (state == BackgroundOperationState::Running) {
        const BackgroundOperationState current = state_->value.load();
        if (current == BackgroundOperationState::Completed ||
            current == BackgroundOperationState::Cancelled) {
            return;
        }
    }
    state_->value.store(state);
    state_->value.notify_all();
    if (state == BackgroundOperationState::Running) {
        // Written while still holding the lock, so a thread woken by the store that then calls
        // startTimePoint() blocks until this value is in place.
        startTimePoint_ = std::chrono::system_clock::now();
    }
}

void BackgroundOperation::waitForStateChange() const {
    // A reference of our own keeps the state alive should the destructor wake us.
    const std::shared_ptr<SharedState> state = state_;
    // Taking the copy before this load is what keeps the wait valid after a concurrent
    // destruction.
    const BackgroundOperationState seen = state->value.load();
    if (seen == BackgroundOperationState::Destroyed) {
        return; // destroyed since the reference was taken: no change will ever come
    }
    ++state->waiters;
    // Returns only once the value differs from seen. For example, a waiter that saw Running wakes
    // on Completed, but goes back to waiting if Running is stored again.
    state->value.wait(seen);
    --state->waiters;
}

void BackgroundOperation::setProgress(std::shared_ptr<BackgroundOperationProgress> progress) {
    std::lock_guard lock(mutex_);
    progress_ = std::move(progress);
}

bool BackgroundOperation::hasProgress() const {
    std::lock_guard lock(mutex_);
    return progress_ != nullptr;
}

void BackgroundOperation::advanceProgress() {
    std::lock_guard lock(mutex_);
    if (progress_) {
        // Runs under the operation's mutex, which the lock order puts before the progress object's
        // lock.
        progress_->advance(1);
    }
}

std::optional<ProgressSerializer>
BackgroundOperation::progressSerializer(const loc::Dictionary* dictionary) const {
    std::lock_guard lock(mutex_);
    if (!progress_) {
        return std::nullopt;
    }
    return progress_->serializer(dictionary);
}

void BackgroundOperation::addMetadata(std::string key, std::wstring value) {
    std::lock_guard lock(mutex_);
    metadata_.add(std::move(key), std::move(value));
}

void BackgroundOperation::addMetadata(std::string key, std::string value) {
    // Converted from UTF-8 to a wide string, then stored like any other value.
    addMetadata(std::move(key), str::u2w(value));
}

BackgroundOperationMetadata BackgroundOperation::metadata() const {
    std::lock_guard lock(mutex_);
    // A copy, so callers can search it without holding the lock.
    return metadata_;
}

void BackgroundOperation::setHasLogs() {
    addMetadata(hasLogsKey, hasLogsValue());
}

bool BackgroundOperation::hasLogs() const {
    std::lock_guard lock(mutex_);
    const auto found = metadata_.data().find(hasLogsKey);
    // An entry under the same key with any other value counts as no logs.
    return found != metadata_.data().end() && found->second == hasLogsValue();
}

bool BackgroundOperation::isAvailableForUser(const UserId& user) const {
    // policy_ and initiatorId_ are set only by the constructor, so they are read without the lock.
    return policy_ == BackgroundOperationAccessPolicy::AllUsers || initiatorId_ == user;
}

std::chrono::system_clock::time_point BackgroundOperation::startTimePoint() const {
    std::lock_guard lock(mutex_);
    return startTimePoint_;
}

BackgroundOperationInfo BackgroundOperation::info(const loc::Dictionary& dictionary) const {
    BackgroundOperationInfo result;
    // Loaded before the lock is taken.
    result.state = state_->value.load();
    std::lock_guard lock(mutex_);
    if (progress_) {
        result.progress = progress_->serializer(&dictionary);
    }
    if (data_) {
        result.data = data_->cloneLocalized(dictionary);
    }
    return result;
}

std::shared_ptr<BackgroundOperation> dummyBackgroundOperation() {
    return std::make_shared<BackgroundOperation>(
        BackgroundOperationMeaning::Authorization, BackgroundOperationId("no-id"),
        BackgroundOperation::UserId("no-id"), std::nullopt,
        BackgroundOperationAccessPolicy::InitiatorOnly, BackgroundOperationMetadata{});
}

std::shared_ptr<BackgroundOperationProgress> dummyBackgroundOperationProgress() {
    // One stage with an empty name, and an empty name for the hierarchy.
    return std::make_shared<HierarchyProgress>(
        std::make_unique<NamedStagesProgressState>(SafeVector<std::wstring>{std::wstring()}),
        SmallRetString());
}

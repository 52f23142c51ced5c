#pragma once
// Predicates that select background operations.

#include "identity/background_operation.h"
#include "identity/not_null.h"
#include "identity/project_id.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

template <typename T>
class Predicate {
public:
    virtual bool matches(const T& item) const = 0;
    virtual ~Predicate() = default;
};

class AllOperationsPredicate : public Predicate<BackgroundOperation> {
public:
    bool matches(const BackgroundOperation&) const override { return true; }
};

// Operations without a project.
class GlobalBackgroundOperationsPredicate : public Predicate<BackgroundOperation> {
public:
    bool matches(const BackgroundOperation& op) const override { return !op.projectId(); }
};

class ProjectIdPredicate : public Predicate<BackgroundOperation> {
public:
    explicit ProjectIdPredicate(ProjectId id) : id_(std::move(id)) {}
    bool matches(const BackgroundOperation& op) const override;

private:
    ProjectId id_;
};

class BackgroundOperationStatePredicate : public Predicate<BackgroundOperation> {
public:
    explicit BackgroundOperationStatePredicate(BackgroundOperationState state) : state_(state) {}
    bool matches(const BackgroundOperation& op) const override { return op.state() == state_; }

private:
    BackgroundOperationState state_;
};

// The key is present and its value is one of the accepted ones.
class ContainsMetadataPredicate : public Predicate<BackgroundOperation> {
public:
    ContainsMetadataPredicate(std::string key, std::set<std::wstring> values)
        : key_(std::move(key)), values_(std::move(values)) {}
    bool matches(const BackgroundOperation& op) const override;

private:
    std::string key_;
    std::set<std::wstring> values_;
};

// Every member is evaluated, in order, without short-circuit; no members match nothing.
class CompoundBackgroundOperationsPredicate : public Predicate<BackgroundOperation> {
public:
    using Member = utils::not_null<std::unique_ptr<Predicate<BackgroundOperation>>>;

    CompoundBackgroundOperationsPredicate(std::vector<Member> members, std::logical_or<void>);
    CompoundBackgroundOperationsPredicate(std::vector<Member> members, std::logical_and<void>);

    // Throws std::logic_error for a moved-from member when it is reached.
    bool matches(const BackgroundOperation& op) const override;

private:
    std::vector<Member> members_;
    bool (*combine_)(bool, bool);
};

/*
 * Predicates that need an operation's accessors, plus the compound one. The compound predicate
 * folds its members in order with an or or an and, chosen at construction by the tag type passed.
 */
#include "identity/background_operation_predicates.h"

bool ProjectIdPredicate::matches(const BackgroundOperation& op) const {
    // An operation without a project never matches.
    return op.projectId() && *op.projectId() == id_;
}

bool ContainsMetadataPredicate::matches(const BackgroundOperation& op) const {
    // metadata() copies the map under the operation's lock, so the lookup runs on a consistent
    // copy. An empty set of accepted values matches nothing.
    const BackgroundOperationMetadata metadata = op.metadata();
    const auto found = metadata.data().find(key_);
    return found != metadata.data().end() && values_.contains(found->second);
}

// The tag only picks the combiner. The capture-less lambda converts to the function pointer.
CompoundBackgroundOperationsPredicate::CompoundBackgroundOperationsPredicate(
    std::vector<Member> members, std::logical_or<void>)
    : members_(std::move(members)), combine_([](bool a, bool b) { return a || b; }) {}

CompoundBackgroundOperationsPredicate::CompoundBackgroundOperationsPredicate(
    std::vector<Member> members, std::logical_and<void>)
    : members_(std::move(members)), combine_([](bool a, bool b) { return a && b; }) {}

bool CompoundBackgroundOperationsPredicate::matches(const BackgroundOperation& op) const {
    if (members_.empty()) {
        return false;
    }
    // For example, members [true, false] give true with or and false with and. A single member
    // gives its own result.
    bool result = members_.front()->matches(op);
    for (auto member = members_.begin() + 1; member != members_.end(); ++member) {
        // Evaluated before combining, so that no member is skipped.
        const bool next = (*member)->matches(op);
        result = combine_(result, next);
    }
    return result;
}

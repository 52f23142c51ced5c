/*
 * Creates project identifiers, converts them to and from JSON strings, and lets ProjectIdStorage
 * trade its settable state for a read-only one. From then on every set is refused by throwing.
 */
#include "identity/project_id.h"

#include "common/u_Uuid.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

ProjectId::ProjectId(std::string text) : text_(std::move(text)) {}

ProjectId ProjectId::newId() {
    return ProjectId(uuid::generate());
}

void to_json(nlohmann::json& j, const ProjectId& id) {
    j = std::string(id.value());
}

void from_json(const nlohmann::json& j, ProjectId& id) {
    id = ProjectId(j.get<std::string>());
}

void ProjectIdStorage::ImmutableObjectState::set(ProjectId) {
    throw std::logic_error("Cannot set value on immutable object");
}

ProjectIdStorage::ProjectIdStorage() : state_(std::make_unique<LazyInitializedState>()) {}

void ProjectIdStorage::finalize() {
    // The identifier is read through the current state, so finalising an already finalised storage
    // just copies the same identifier into a new immutable state.
    ProjectId id = state_->get();
    if (id.value().empty()) {
        throw std::logic_error("Project ID must be set before finalize() is called.");
    }
    // Replacing state_ destroys the settable state, so every later set() reaches
    // ImmutableObjectState::set and throws.
    state_ = std::make_unique<ImmutableObjectState>(std::move(id));
}

/*
 * Writes a progress tree into nested JSON objects. Every node first writes its type, its name when
 * it has one, and its status. A numerical node adds its rounded position and bound, and a staged
 * branch walks its children into a "stages" array. The serializer owns the root and puts the
 * root's object under "progress".
 */
#include "identity/progress_tree.h"

#include "common/u_JsonUtils.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

void ProgressTreeNodePrototype::toJson(nlohmann::json& j) const {
    j["type"] = type_;
    if (!name_.empty()) {
        j["name"] = name_;
    }
    j["status"] = static_cast<std::int32_t>(status_);
}

// The status depends only on how far apart the two values are. For example, 99.99995 of 100 is
// 0.00005 away, which is less than progressEpsilon, so the node is Finished. 99.9 of 100, or 101
// of 100, is InProgress.
NumericalProgressNode::NumericalProgressNode(double current, double total, FloatFormat format)
    : ProgressTreeNodePrototype("numerical", std::fabs(current - total) < progressEpsilon
                                                 ? ProgressStatus::Finished
                                                 : ProgressStatus::InProgress),
      current_(current), total_(total), format_(format) {}

void NumericalProgressNode::toJson(nlohmann::json& j) const {
    ProgressTreeNodePrototype::toJson(j);
    // std::round takes halves away from zero.
    j["current"] = std::round(current_);
    j["total"] = std::round(total_);
}

BranchProgressNode::BranchProgressNode(Kind kind, ProgressStatus status)
    : ProgressTreeNodePrototype(kind == Kind::staged ? "staged" : "named", status),
      staged_(kind == Kind::staged) {}

void BranchProgressNode::addChild(std::unique_ptr<ProgressTreeNodePrototype> child) {
    children_.push_back(std::move(child));
}

void BranchProgressNode::toJson(nlohmann::json& j) const {
    ProgressTreeNodePrototype::toJson(j);
    // A "named" branch writes only the common fields; its children never reach the JSON.
    if (!staged_) {
        return;
    }
    // The array is made before the loop, so a staged branch without children still writes "stages"
    // as an empty array.
    nlohmann::json stages = nlohmann::json::array();
    for (const auto& child : children_) {
        // Each child gets a fresh object, because toJson only adds keys to the object it is given.
        nlohmann::json node = nlohmann::json::object();
        child->toJson(node);
        stages.push_back(std::move(node));
    }
    j["stages"] = std::move(stages);
}

ProgressSerializer::ProgressSerializer(std::unique_ptr<ProgressTreeNodePrototype> root)
    : root_(std::move(root)) {
    // Refusing a null root here lets root() and toJson dereference root_ without testing it first.
    if (!root_) {
        throw std::logic_error("Progress tree without root");
    }
}

void ProgressSerializer::toJson(nlohmann::json& j) const {
    nlohmann::json node = nlohmann::json::object();
    root_->toJson(node);
    j["progress"] = std::move(node);
}

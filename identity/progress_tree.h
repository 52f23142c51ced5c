#pragma once
// The progress tree that a progress object builds on request, and its JSON form. A tree
// belongs to whoever asked for it.

#include "common/number_format.h"
#include "identity/progress_state.h"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

// A named node: type "named", empty name, Pending unless set.
class ProgressTreeNodePrototype {
public:
    ProgressTreeNodePrototype() = default;
    virtual bool isCurrentLeaf() const { return false; }
    // Adds "type", "name" (when not empty) and "status" (as its number) to the object.
    virtual void toJson(nlohmann::json& j) const;
    virtual ~ProgressTreeNodePrototype() = default;

    std::string_view type() const noexcept { return type_; }
    const std::wstring& name() const noexcept { return name_; }
    void setName(std::wstring name) { name_ = std::move(name); }
    ProgressStatus status() const noexcept { return status_; }
    void setStatus(ProgressStatus status) noexcept { status_ = status; }

protected:
    // `type` must be a constant text.
    ProgressTreeNodePrototype(std::string_view type, ProgressStatus status)
        : type_(type), status_(status) {}

private:
    std::string_view type_ = "named";
    std::wstring name_;
    ProgressStatus status_ = ProgressStatus::Pending;
};

// A position and a bound: Finished once they meet, InProgress before.
class NumericalProgressNode : public ProgressTreeNodePrototype {
public:
    NumericalProgressNode(double current, double total, FloatFormat format);

    bool isCurrentLeaf() const override { return true; }
    // Also "current" and "total", rounded to whole numbers but written as floating point.
    void toJson(nlohmann::json& j) const override;

    double current() const noexcept { return current_; }
    double total() const noexcept { return total_; }
    // Kept for display; the JSON form does not apply it.
    const FloatFormat& format() const noexcept { return format_; }

private:
    double current_;
    double total_;
    FloatFormat format_;
};

// A node with children: the root of a hierarchy ("staged", whose children are written as
// "stages") or a wrapper ("named", whose child is not written).
class BranchProgressNode : public ProgressTreeNodePrototype {
public:
    enum class Kind { staged, named };

    BranchProgressNode(Kind kind, ProgressStatus status);

    void toJson(nlohmann::json& j) const override;

    bool staged() const noexcept { return staged_; }
    const std::vector<std::unique_ptr<ProgressTreeNodePrototype>>& children() const noexcept {
        return children_;
    }
    void addChild(std::unique_ptr<ProgressTreeNodePrototype> child);

private:
    bool staged_;
    std::vector<std::unique_ptr<ProgressTreeNodePrototype>> children_;
};

class ProgressSerializer {
public:
    // Throws std::logic_error for a null root.
    explicit ProgressSerializer(std::unique_ptr<ProgressTreeNodePrototype> root);

    ProgressTreeNodePrototype& root() noexcept { return *root_; }
    const ProgressTreeNodePrototype& root() const noexcept { return *root_; }
    std::unique_ptr<ProgressTreeNodePrototype> releaseRoot() && { return std::move(root_); }

    // Writes the root's object under "progress".
    void toJson(nlohmann::json& j) const;

private:
    std::unique_ptr<ProgressTreeNodePrototype> root_;
};

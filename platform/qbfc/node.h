#pragma once
// The element tree behind requests and responses, shaped as the qbXML messages are: a named
// element holds a value, child elements, or both. A query request records what the caller set
// on it (metaData, ORListQuery > ListFilter > ActiveStatus, OwnerIDList > OwnerID, ...); a
// response's Detail is a list element whose children are the returned objects. COM objects
// hold a NodeRef into the tree, which keeps the whole tree alive.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qbfc {

// A text element whose value is a null string rather than an empty one.
struct NullText {
    friend bool operator==(NullText, NullText) = default;
};

// No value; text (texts, ids and number texts as the program reports them); a null text; a
// flag; an integer or enumeration value; a date (OLE automation days) or a number set by value.
using Scalar = std::variant<std::monostate, std::wstring, NullText, bool, long, double>;

class Node {
public:
    explicit Node(std::string name, Scalar value = {});
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& name() const noexcept { return name_; }
    const Scalar& value() const noexcept { return value_; }
    bool hasValue() const noexcept { return !std::holds_alternative<std::monostate>(value_); }
    void setValue(Scalar value) { value_ = std::move(value); }

    const std::vector<std::unique_ptr<Node>>& children() const noexcept { return children_; }
    std::size_t size() const noexcept { return children_.size(); }
    Node& at(std::size_t index) const { return *children_.at(index); }

    // Appends a child; children keep their address for the life of the tree.
    Node& add(std::string name, Scalar value = {});
    // The first child of that name, or null.
    Node* find(std::string_view name) const noexcept;
    // The first child of that name, added when there is none.
    Node& ensure(std::string_view name);
    // The descendant at a dotted path ("ORListQuery.ListFilter.ActiveStatus"), or null.
    Node* findPath(std::string_view path) const noexcept;

    // Removes the direct children for which pred is true.
    template <class Pred>
    void removeChildrenIf(Pred pred) {
        std::erase_if(children_, [&](const std::unique_ptr<Node>& child) { return pred(*child); });
    }

private:
    std::string name_;
    Scalar value_;
    std::vector<std::unique_ptr<Node>> children_;
};

using NodeRef = std::shared_ptr<Node>;

NodeRef makeTree(std::string rootName);
// A reference to a node of the tree that owner belongs to; it keeps that whole tree alive.
inline NodeRef refTo(const NodeRef& owner, Node& node) {
    return NodeRef(owner, &node);
}

} // namespace qbfc

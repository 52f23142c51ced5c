/*
 * Children are owned through unique_ptr, so their addresses survive growth of the vector. Lookups
 * scan children in order, so the first of several children with the same name wins.
 */
#include "platform/qbfc/node.h"

namespace qbfc {

Node::Node(std::string name, Scalar value) : name_(std::move(name)), value_(std::move(value)) {}

Node& Node::add(std::string name, Scalar value) {
    return *children_.emplace_back(std::make_unique<Node>(std::move(name), std::move(value)));
}

Node* Node::find(std::string_view name) const noexcept {
    for (const auto& child : children_) {
        if (child->name() == name) {
            return child.get();
        }
    }
    return nullptr;
}

Node& Node::ensure(std::string_view name) {
    if (Node* found = find(name)) {
        return *found;
    }
    return add(std::string(name));
}

Node* Node::findPath(std::string_view path) const noexcept {
    const auto dot = path.find('.');
    // substr with npos takes the whole rest, so a path without a dot is a plain find. An empty
    // segment looks for a child with an empty name.
    Node* child = find(path.substr(0, dot));
    if (!child || dot == std::string_view::npos) {
        return child;
    }
    return child->findPath(path.substr(dot + 1));
}

NodeRef makeTree(std::string rootName) {
    return std::make_shared<Node>(std::move(rootName));
}

} // namespace qbfc

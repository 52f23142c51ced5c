#pragma once
// Base classes of the stand-in's COM objects. Every raw call first asks the process-wide fault
// plan whether it fails: a failure code is returned instead of doing the call, a success code
// other than S_OK (such as S_FALSE) is returned after doing it. Calls are named
// "<interface>.<member>" with the SDK's names.

#include "platform/com/com_object.h"
#include "platform/qbfc/faults.h"
#include "platform/qbfc/node.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

namespace qbfc {

// The SDK name of an interface, as a template argument.
template <std::size_t N>
struct InterfaceName {
    constexpr InterfaceName(const char (&text)[N]) { std::copy_n(text, N, value); }
    constexpr std::string_view view() const { return {value, N - 1}; }
    char value[N]{};
};

// Ends a call: the injected success code if there was one, else the call's own result.
inline HRESULT finish(HRESULT injected, HRESULT own = S_OK) {
    return FAILED(own) ? own : (injected != S_OK ? injected : own);
}

template <class Itf, InterfaceName Name>
class HookedObject : public com::ComObject<Itf> {
public:
    HRESULT QueryInterface(const IID& riid, void** object) override {
        if (object) {
            *object = nullptr;
        }
        if (const HRESULT hr = fault("QueryInterface"); FAILED(hr)) {
            return hr;
        }
        return com::ComObject<Itf>::QueryInterface(riid, object);
    }

protected:
    static constexpr std::string_view interfaceName = Name.view();

    // S_OK, or what the fault plan makes of this call.
    static HRESULT fault(std::string_view member) {
        return faultPlan().onCall(interfaceName, member);
    }

    // Starts a call with an out value: clears it and asks the fault plan. Returns S_OK or the
    // injected code; E_POINTER for a null out pointer.
    template <class T>
    static HRESULT begin(std::string_view member, T* out) {
        if (!out) {
            return E_POINTER;
        }
        *out = T{};
        return fault(member);
    }

    // A list's Count, of size entries.
    static HRESULT listCount(long* count, std::size_t size) {
        const HRESULT injected = begin("Count", count);
        if (FAILED(injected)) {
            return injected;
        }
        *count = static_cast<long>(size);
        return finish(injected);
    }

    // A list's GetAt, of size entries: the entry that make(index) gives, as a counted pointer.
    template <class Entry, class Make>
    static HRESULT listEntry(long index, Entry** entry, std::size_t size, Make make) {
        const HRESULT injected = begin("GetAt", entry);
        if (FAILED(injected)) {
            return injected;
        }
        if (index < 0 || static_cast<std::size_t>(index) >= size) {
            return E_INVALIDARG;
        }
        *entry = make(static_cast<std::size_t>(index)).Detach();
        return finish(injected);
    }
};

// What every object over an element holds, reachable from any of its interfaces by a cast: a
// program that measures the stand-in reads the element tree behind an answer through it.
class NodeHolder {
public:
    explicit NodeHolder(NodeRef node) : node_(std::move(node)) {}
    NodeHolder(const NodeHolder&) = delete;
    NodeHolder& operator=(const NodeHolder&) = delete;

    Node& node() const noexcept { return *node_; }
    const NodeRef& nodeRef() const noexcept { return node_; }

protected:
    ~NodeHolder() = default;

    NodeRef node_;
};

// An object over one element of a request or response tree.
template <class Itf, InterfaceName Name>
class NodeObject : public HookedObject<Itf, Name>, public NodeHolder {
public:
    explicit NodeObject(NodeRef node) : NodeHolder(std::move(node)) {}
    using NodeHolder::node;
    using NodeHolder::nodeRef;

protected:
    using HookedObject<Itf, Name>::begin;

    // A child element of an answer as a new Impl object; null when the answer leaves it out.
    template <class Impl, class Out>
    HRESULT element(std::string_view member, Out** out) {
        const HRESULT injected = begin(member, out);
        if (FAILED(injected)) {
            return injected;
        }
        if (Node* child = node_->find(member)) {
            *out = com::makeObject<Impl>(refTo(node_, *child)).Detach();
        }
        return finish(injected);
    }

    // A setting of a request as a new Impl object; the element is made when first asked for.
    template <class Impl, class Out>
    HRESULT setting(std::string_view member, Out** out) {
        const HRESULT injected = begin(member, out);
        if (FAILED(injected)) {
            return injected;
        }
        *out = com::makeObject<Impl>(refTo(node_, node_->ensure(member))).Detach();
        return finish(injected);
    }
};

} // namespace qbfc

/*
 * Keeps a process-wide map from CLSID to factory, guarded by one mutex inside a function-local
 * static so that it is built on first use.
 */
#include "platform/com/class_registry.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace com {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<CLSID, ClassFactory, GuidHash> classes;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

void registerClass(const CLSID& clsid, ClassFactory factory) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.classes.insert_or_assign(clsid, std::move(factory));
}

bool unregisterClass(const CLSID& clsid) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.classes.erase(clsid) != 0;
}

namespace detail {

std::optional<ClassFactory> findClass(const CLSID& clsid) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto it = r.classes.find(clsid);
    if (it == r.classes.end()) {
        return std::nullopt;
    }
    // A copy is returned so the caller can run the factory after the lock is released, even if the
    // class is unregistered in the meantime.
    return it->second;
}

} // namespace detail

} // namespace com

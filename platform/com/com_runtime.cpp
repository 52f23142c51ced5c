/*
 * Keeps a per-thread count of initialisations and builds objects only from the in-process class
 * registry. CoCreateInstance checks its arguments in a fixed order, runs the registered factory,
 * and turns the factory's exceptions and error results into HRESULTs. Only then does it ask the
 * new object for the requested interface.
 */
#include "platform/com/com_runtime.h"

#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"

#include <new>

namespace {

// thread_local, so each thread has its own count; CoCreateInstance refuses any thread whose count
// is zero.
thread_local unsigned initCount = 0;

constexpr DWORD serverKinds = CLSCTX_ALL;

} // namespace

HRESULT CoInitialize(void* reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void* reserved, DWORD /*coInit*/) {
    if (reserved) {
        return E_INVALIDARG;
    }
    // Post-increment compares the old count: the first call sees 0 and gets S_OK, and the next
    // sees 1 and gets S_FALSE. Both raise the count, so each needs its own CoUninitialize. The
    // coInit argument is not used.
    return initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (initCount > 0) {
        --initCount;
    }
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& riid,
                         void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    if (initCount == 0) {
        return CO_E_NOTINITIALIZED;
    }
    if (outer) {
        return CLASS_E_NOAGGREGATION;
    }
    if ((context & serverKinds) == 0) {
        return E_INVALIDARG;
    }
    const auto factory = com::detail::findClass(clsid);
    if (!factory) {
        return REGDB_E_CLASSNOTREG;
    }
    // A factory's allocation failure or COM error reaches the caller as its HRESULT.
    std::expected<IUnknownPtr, HRESULT> created;
    try {
        created = (*factory)();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const _com_error& error) {
        return error.Error();
    }
    if (!created) {
        // A factory that reports a success code as its error still yields E_FAIL, so no success
        // comes back without an object.
        return FAILED(created.error()) ? created.error() : E_FAIL;
    }
    if (!*created) {
        return E_FAIL;
    }
    // The query adds the reference the caller receives; created drops the factory's reference on
    // return.
    return (*created)->QueryInterface(riid, object);
}

HRESULT OleRun(IUnknown* object) {
    return object ? S_OK : E_POINTER;
}

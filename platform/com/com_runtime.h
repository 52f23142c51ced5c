#pragma once
// Thread initialisation and object creation. Initialisation is counted per thread: the first
// CoInitialize on a thread gives S_OK, further ones S_FALSE, and each needs its CoUninitialize.
// Objects are created only from the in-process class registry (class_registry.h); whatever the
// class context asks for, an object lives in the caller's process.

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

struct IUnknown;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// reserved must be null (E_INVALIDARG otherwise).
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
// Undoes one successful CoInitialize(Ex) of this thread; extra calls do nothing.
void CoUninitialize();

// Creates an object of the registered class and asks it for riid. Fails with E_POINTER (object
// null), CO_E_NOTINITIALIZED (thread not initialised), CLASS_E_NOAGGREGATION (outer given),
// E_INVALIDARG (no server kind in context), REGDB_E_CLASSNOTREG, the factory's own code, or
// E_NOINTERFACE. *object is null on failure.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& riid,
                         void** object);

// Puts an object into its running state. Objects here are always in process and running, so
// this only checks the pointer: S_OK, or E_POINTER for null.
HRESULT OleRun(IUnknown* object);

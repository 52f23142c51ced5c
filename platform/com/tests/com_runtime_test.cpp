/*
 * Checks the COM runtime calls: per-thread counting of CoInitialize and CoUninitialize, and
 * creation through CoCreateInstance and _com_ptr_t::CreateInstance from factories kept by
 * com::registerClass. The fixture initialises the thread, registers a factory for squareClass
 * whose Squares it counts, and on tear-down unregisters both test classes, uninitialises and
 * requires that every Square has been destroyed. missingClass is never registered.
 */
#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"
#include "platform/com/com_runtime.h"
#include "platform/com/tests/test_objects.h"

#include <gtest/gtest.h>
#include <new>
#include <thread>

namespace {

constexpr CLSID squareClass = com::guid("{0C7D3B52-2E1A-4F8B-A6D5-91E04C3B7A10}");
constexpr CLSID missingClass = com::guid("{0C7D3B52-2E1A-4F8B-A6D5-91E04C3B7A11}");
constexpr CLSID failingClass = com::guid("{0C7D3B52-2E1A-4F8B-A6D5-91E04C3B7A12}");

// Counts the squares the registered class makes and keeps the registry as it found it.
class ComRuntimeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // Each call of the factory makes a new Square and hands back its only reference as an
        // IUnknownPtr.
        com::registerClass(squareClass, [this]() -> std::expected<IUnknownPtr, HRESULT> {
            return IUnknownPtr(com::makeObject<Square>(alive_));
        });
    }
    void TearDown() override {
        com::unregisterClass(squareClass);
        // failingClass is registered by only some tests; unregistering a class that is not
        // registered just returns false.
        com::unregisterClass(failingClass);
        CoUninitialize();
        EXPECT_EQ(alive_, 0);
    }

    int alive_ = 0;
};

TEST(ComRuntimeInitTest, CountedPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // A second initialisation on the same thread returns S_FALSE and raises the count to 2.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    HRESULT otherThread = E_FAIL;
    std::thread([&] {
        // Another thread starts from zero, whatever this thread's count is.
        otherThread = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoUninitialize();
    }).join();
    EXPECT_EQ(otherThread, S_OK) << "another thread starts its own count";
    CoUninitialize();
    CoUninitialize();
    CoUninitialize(); // one too many: ignored
    // Three uninitialisations against two initialisations reach zero, so the next CoInitialize is
    // a first one again.
    EXPECT_EQ(CoInitialize(nullptr), S_OK) << "back to uninitialised";
    CoUninitialize();
    int reserved = 0;
    // A non-null reserved argument is rejected.
    EXPECT_EQ(CoInitialize(&reserved), E_INVALIDARG);
}

TEST(ComRuntimeInitTest, CreateInstanceWithoutInitialisationFails) {
    int alive = 0;
    com::registerClass(squareClass, [&alive]() -> std::expected<IUnknownPtr, HRESULT> {
        return IUnknownPtr(com::makeObject<Square>(alive));
    });
    IShapePtr shape;
    // The registration alone is not enough; creation needs the calling thread to be initialised,
    // and the failure creates no object.
    EXPECT_EQ(shape.CreateInstance(squareClass), CO_E_NOTINITIALIZED);
    EXPECT_FALSE(shape);
    EXPECT_EQ(alive, 0);

    // Initialised on another thread only: still not this one.
    std::thread([] {
        (void)CoInitialize(nullptr);
        IShapePtr there;
        // The registry is shared between threads, so the other thread finds the class registered
        // here.
        EXPECT_EQ(there.CreateInstance(squareClass), S_OK);
        there = nullptr;
        CoUninitialize();
    }).join();
    EXPECT_EQ(shape.CreateInstance(squareClass), CO_E_NOTINITIALIZED);
    // Without the fixture, this test removes its own registration.
    com::unregisterClass(squareClass);
}

TEST_F(ComRuntimeTest, CreatesARegisteredClassForTheAskedInterface) {
    IColouredPtr coloured;
    ASSERT_EQ(coloured.CreateInstance(squareClass, nullptr, CLSCTX_ALL), S_OK);
    ASSERT_TRUE(coloured);
    long colour = 0;
    EXPECT_EQ(coloured->get_Colour(&colour), S_OK);
    EXPECT_EQ(colour, 0xFF0000);
    EXPECT_EQ(alive_, 1);
    IShapePtr second;
    ASSERT_EQ(second.CreateInstance(squareClass, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    EXPECT_EQ(alive_, 2) << "each creation makes a new object";
    coloured = nullptr;
    second = nullptr;
    // Both objects die with their pointers, so neither creation left a reference behind in the
    // runtime.
    EXPECT_EQ(alive_, 0) << "the registry keeps no reference";
}

TEST_F(ComRuntimeTest, CreateInstanceReleasesWhatThePointerHeld) {
    IShapePtr shape;
    ASSERT_EQ(shape.CreateInstance(squareClass), S_OK);
    // A failed CreateInstance first releases the Square the pointer held, then leaves the pointer
    // empty.
    ASSERT_EQ(shape.CreateInstance(missingClass), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(shape);
    EXPECT_EQ(alive_, 0);
}

TEST_F(ComRuntimeTest, FailuresAndTheirCodes) {
    com::registerClass(failingClass, []() -> std::expected<IUnknownPtr, HRESULT> {
        return std::unexpected(E_OUTOFMEMORY);
    });
    int alive = 0;
    // The outer object counts in a local, so only objects from squareClass reach alive_.
    IUnknownPtr outer = com::makeObject<Square>(alive);
    struct Case {
        const char* what;
        CLSID clsid;
        IUnknown* outer;
        DWORD context;
        IID iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"unregistered", missingClass, nullptr, CLSCTX_ALL, IShape::iid(), REGDB_E_CLASSNOTREG},
        {"factory failure", failingClass, nullptr, CLSCTX_ALL, IShape::iid(), E_OUTOFMEMORY},
        {"interface not implemented", squareClass, nullptr, CLSCTX_ALL, IUnimplemented::iid(),
         E_NOINTERFACE},
        {"aggregation", squareClass, outer, CLSCTX_ALL, IShape::iid(), CLASS_E_NOAGGREGATION},
        {"no server kind", squareClass, nullptr, 0, IShape::iid(), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        // Every case starts with a non-null out value, so each failure must clear it.
        void* object = &alive;
        EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.context, c.iid, &object), c.expected)
            << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
    }
    // In the E_NOINTERFACE case the runtime made a Square, found no IUnimplemented and released
    // it.
    EXPECT_EQ(alive_, 0) << "an object without the interface is released";
    EXPECT_EQ(CoCreateInstance(squareClass, nullptr, CLSCTX_ALL, IShape::iid(), nullptr),
              E_POINTER);

    IUnimplementedPtr none;
    // Through CreateInstance, E_NOINTERFACE comes back as a code with an empty pointer.
    EXPECT_EQ(none.CreateInstance(squareClass), E_NOINTERFACE);
    EXPECT_FALSE(none);
}

TEST_F(ComRuntimeTest, FactoryExceptionsBecomeCodes) {
    com::registerClass(failingClass,
                       []() -> std::expected<IUnknownPtr, HRESULT> { throw std::bad_alloc(); });
    // Registering the same CLSID again replaces its factory; std::bad_alloc from a factory becomes
    // E_OUTOFMEMORY.
    EXPECT_EQ(IShapePtr().CreateInstance(failingClass), E_OUTOFMEMORY);
    com::registerClass(failingClass, []() -> std::expected<IUnknownPtr, HRESULT> {
        _com_issue_error(E_INVALIDARG);
    });
    EXPECT_EQ(IShapePtr().CreateInstance(failingClass), E_INVALIDARG);
    com::registerClass(failingClass,
                       []() -> std::expected<IUnknownPtr, HRESULT> { return IUnknownPtr(); });
    // A factory that succeeds with an empty pointer yields E_FAIL.
    EXPECT_EQ(IShapePtr().CreateInstance(failingClass), E_FAIL) << "success without an object";
}

TEST_F(ComRuntimeTest, UnregisteringMakesCreationFail) {
    EXPECT_TRUE(com::unregisterClass(squareClass));
    // Unregistering reports whether the class was registered.
    EXPECT_FALSE(com::unregisterClass(squareClass));
    EXPECT_EQ(IShapePtr().CreateInstance(squareClass), REGDB_E_CLASSNOTREG);
}

TEST_F(ComRuntimeTest, ConstructionFromAClassRaisesAllButNoInterface) {
    // The constructor from a CLSID creates the object as CreateInstance does but raises failures
    // as _com_error.
    const IShapePtr shape(squareClass);
    EXPECT_TRUE(shape);
    try {
        const IShapePtr missing(missingClass);
        FAIL() << "no error raised";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), REGDB_E_CLASSNOTREG);
    }
    const IUnimplementedPtr none(squareClass);
    EXPECT_FALSE(none) << "E_NOINTERFACE leaves the pointer empty without an error";
}

TEST_F(ComRuntimeTest, OleRunAcceptsAnObjectAndRejectsNull) {
    IUnknownPtr square;
    ASSERT_EQ(square.CreateInstance(squareClass), S_OK);
    // An IUnknownPtr is passed to OleRun as its interface pointer.
    EXPECT_EQ(OleRun(square), S_OK);
    EXPECT_EQ(OleRun(nullptr), E_POINTER);
}

} // namespace

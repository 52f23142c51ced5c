/*
 * Checks com::ComObject through Square: reference counting, destruction on the last Release, and
 * QueryInterface for listed interfaces, their bases and IUnknown. Square::refs() reads the count
 * by an AddRef/Release pair, so reading it leaves the count unchanged. The static_asserts at the
 * end check which types com::ComInterface accepts.
 */
#include "platform/com/com_object.h"
#include "platform/com/tests/test_objects.h"

#include <gtest/gtest.h>

namespace {

TEST(ComObjectTest, LastReleaseDestroysTheObject) {
    int alive = 0;
    Square* square = nullptr;
    {
        // makeObject returns an owner holding the object's first and only reference, so the count
        // starts at 1.
        auto owner = com::makeObject<Square>(alive);
        square = owner.GetInterfacePtr();
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(square->refs(), 1U);
        EXPECT_EQ(square->AddRef(), 2U);
        EXPECT_EQ(square->Release(), 1U);
        EXPECT_EQ(alive, 1);
        // A second owner keeps it alive after the first goes.
        square->AddRef();
    }
    // The owner's release at the end of the scope took the count from 2 to 1, so the object
    // survives until this last Release.
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(square->Release(), 0U);
    EXPECT_EQ(alive, 0);
}

TEST(ComObjectTest, QueryInterfaceAnswersListedAndBaseInterfaces) {
    int alive = 0;
    auto square = com::makeObject<Square>(alive);
    struct Case {
        IID iid;
        void* expected;
    };
    const Case cases[] = {
        {IPolygon::iid(), static_cast<IPolygon*>(square.GetInterfacePtr())},
        {IShape::iid(), static_cast<IShape*>(square.GetInterfacePtr())},
        {IColoured::iid(), static_cast<IColoured*>(square.GetInterfacePtr())},
    };
    for (const auto& c : cases) {
        void* object = nullptr;
        // QueryInterface answers IPolygon, its base IShape and the separately listed IColoured,
        // each at that interface's own pointer.
        EXPECT_EQ(square->QueryInterface(c.iid, &object), S_OK) << com::toString(c.iid);
        EXPECT_EQ(object, c.expected) << com::toString(c.iid);
        EXPECT_EQ(square->refs(), 2U) << "the answer holds a reference";
        // Any interface's Release lowers the same count; going through IColoured names one
        // IUnknown path for the cast.
        static_cast<IUnknown*>(static_cast<IColoured*>(square.GetInterfacePtr()))->Release();
    }
    EXPECT_EQ(square->refs(), 1U);
}

TEST(ComObjectTest, IUnknownIsTheSamePointerFromEveryInterface) {
    int alive = 0;
    auto square = com::makeObject<Square>(alive);
    IColoured* coloured = square.GetInterfacePtr();
    IShape* shape = square.GetInterfacePtr();
    void* viaColoured = nullptr;
    void* viaShape = nullptr;
    ASSERT_EQ(coloured->QueryInterface(IUnknown::iid(), &viaColoured), S_OK);
    ASSERT_EQ(shape->QueryInterface(IUnknown::iid(), &viaShape), S_OK);
    // Asking for IUnknown returns one identity pointer whichever interface is asked, which is what
    // object identity comparisons rely on.
    EXPECT_EQ(viaColoured, viaShape);
    static_cast<IUnknown*>(viaColoured)->Release();
    static_cast<IUnknown*>(viaShape)->Release();
    EXPECT_EQ(square->refs(), 1U);
}

TEST(ComObjectTest, UnsupportedInterfaceIsNoInterfaceWithANullAnswer) {
    int alive = 0;
    auto square = com::makeObject<Square>(alive);
    // The out pointer starts non-null, so the test sees QueryInterface actively clear it on
    // failure.
    void* object = &alive;
    EXPECT_EQ(square->QueryInterface(IUnimplemented::iid(), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(square->refs(), 1U);
    // A null out pointer is rejected with E_POINTER before any interface lookup.
    EXPECT_EQ(square->QueryInterface(IShape::iid(), nullptr), E_POINTER);
}

static_assert(com::ComInterface<IPolygon>);
static_assert(com::ComInterface<IUnknown>);
// An interface that derives without naming itself is not an interface of its own.
struct IForgetful : IShape {};
// IForgetful inherits IShape's DeclaredInterface, which names IShape rather than IForgetful, so
// the concept rejects it.
static_assert(!com::ComInterface<IForgetful>);
// A class that implements interfaces is not itself an interface.
static_assert(!com::ComInterface<Square>);

} // namespace

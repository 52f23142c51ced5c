/*
 * Checks the counted pointer _com_ptr_t: what it raises when used empty, how copies, moves, Attach
 * and Detach move references, how conversion between interface pointers goes through
 * QueryInterface, and how it compares. Refusing is a hand-written IShape whose QueryInterface
 * always fails with a chosen code; comErrorOf runs a callable and turns a thrown _com_error into
 * its code, or S_OK when nothing is thrown.
 */
#include "platform/com/com_error.h"
#include "platform/com/com_ptr.h"
#include "platform/com/tests/test_objects.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

// An object whose QueryInterface fails with a chosen code, written by hand to reach the paths
// that ComObject never takes.
class Refusing final : public IShape {
public:
    // refs_ is public so the test can check the reference pointers took and gave back.
    explicit Refusing(HRESULT answer) : answer_(answer) {}

    HRESULT QueryInterface(const IID&, void** object) override {
        *object = nullptr;
        return answer_;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    HRESULT get_Sides(long* sides) override {
        *sides = 0;
        return S_OK;
    }

    ULONG refs_ = 0;

private:
    HRESULT answer_;
};

// Only _com_error is caught; any other exception leaves the test.
template <class F>
HRESULT comErrorOf(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const _com_error& e) {
        return e.Error();
    }
    return S_OK;
}

TEST(ComPtrTest, UsingANullPointerRaisesEPointer) {
    IShapePtr empty;
    // The empty pointer raises in operator-> before get_Sides runs, so the null argument is never
    // used.
    EXPECT_EQ(comErrorOf([&] { empty->get_Sides(nullptr); }), E_POINTER);
    EXPECT_EQ(comErrorOf([&] { (void)*empty; }), E_POINTER);
    EXPECT_EQ(comErrorOf([&] { empty.AddRef(); }), E_POINTER);
    EXPECT_EQ(comErrorOf([&] { empty.Release(); }), E_POINTER);
    EXPECT_FALSE(empty);
    EXPECT_TRUE(empty == nullptr);
}

TEST(ComPtrTest, CopiesAndMovesKeepTheCountRight) {
    int alive = 0;
    auto square = com::makeObject<Square>(alive);
    {
        auto copy = square;
        EXPECT_EQ(square->refs(), 2U);
        auto moved = std::move(copy);
        // A moved-from pointer is left empty, and the move does not touch the count.
        EXPECT_FALSE(copy);
        EXPECT_EQ(square->refs(), 2U);
        // Assigning an owner of the same object releases one reference and adds one, leaving the
        // count at 2.
        moved = square;
        EXPECT_EQ(square->refs(), 2U) << "self-assignment through another owner";
        moved = nullptr;
        EXPECT_EQ(square->refs(), 1U);
    }
    EXPECT_EQ(alive, 1);
    square = nullptr;
    EXPECT_EQ(alive, 0);
}

TEST(ComPtrTest, FromARawPointerAddsAReferenceAttachTakesOne) {
    int alive = 0;
    auto square = com::makeObject<Square>(alive);
    Square* raw = square.GetInterfacePtr();
    {
        // Constructing from a raw pointer adds a reference (2), which the destructor at the end of
        // the scope returns (1).
        _com_ptr_t<Square> counted(raw);
        EXPECT_EQ(raw->refs(), 2U);
    }
    // This extra reference is the one Attach takes over without calling AddRef.
    raw->AddRef();
    {
        _com_ptr_t<Square> attached;
        attached.Attach(raw);
        EXPECT_EQ(raw->refs(), 2U);
        // Detach returns the reference without releasing it, so the end of the scope leaves the
        // count at 2.
        Square* detached = attached.Detach();
        EXPECT_EQ(detached, raw);
        EXPECT_FALSE(attached);
    }
    EXPECT_EQ(raw->refs(), 2U) << "Detach hands the reference over";
    raw->Release();
    // Release on the owner drops the last reference and empties the pointer.
    square.Release();
    EXPECT_FALSE(square);
    EXPECT_EQ(alive, 0);
}

TEST(ComPtrTest, ConversionAcrossInterfacesQueriesTheObject) {
    int alive = 0;
    IColouredPtr coloured = com::makeObject<Square>(alive);
    ASSERT_TRUE(coloured);
    // Another interface of the same object, and a base of a listed interface.
    IPolygonPtr polygon = coloured;
    IShapePtr shape;
    shape = polygon;
    ASSERT_TRUE(polygon);
    ASSERT_TRUE(shape);
    long sides = 0;
    EXPECT_EQ(shape->get_Sides(&sides), S_OK);
    EXPECT_EQ(sides, 4);
    // Both reach the same object.
    EXPECT_TRUE(IUnknownPtr(shape) == IUnknownPtr(coloured));

    IUnimplementedPtr none = coloured;
    EXPECT_FALSE(none) << "E_NOINTERFACE leaves the pointer null";
    // Assigning a raw pointer of another interface also queries, and E_NOINTERFACE again leaves
    // the pointer empty.
    none = coloured.GetInterfacePtr();
    EXPECT_FALSE(none);

    coloured = nullptr;
    polygon = nullptr;
    EXPECT_EQ(alive, 1);
    // The object dies only when the last of its three owners lets go.
    shape = nullptr;
    EXPECT_EQ(alive, 0);
}

TEST(ComPtrTest, ConversionFromANullPointerIsNull) {
    IShapePtr empty;
    // An empty source converts to an empty pointer.
    IColouredPtr converted = empty;
    EXPECT_FALSE(converted);
}

TEST(ComPtrTest, AnyOtherQueryFailureRaisesItsCode) {
    Refusing refusing(E_FAIL);
    IShapePtr shape(static_cast<IShape*>(&refusing));
    // A query failure other than E_NOINTERFACE is raised as a _com_error with that code, by
    // conversion and by construction from a raw pointer alike.
    EXPECT_EQ(comErrorOf([&] { IColouredPtr coloured = shape; }), E_FAIL);
    EXPECT_EQ(comErrorOf([&] { IColouredPtr coloured(&refusing); }), E_FAIL);
    int alive = 0;
    IColouredPtr kept = com::makeObject<Square>(alive);
    EXPECT_EQ(comErrorOf([&] { kept = shape; }), E_FAIL);
    // The throw comes before the old pointer is replaced, so kept still holds its Square.
    EXPECT_TRUE(kept) << "a failed assignment leaves the old pointer";

    Refusing declining(E_NOINTERFACE);
    // E_NOINTERFACE is not raised; the pointer just stays empty.
    EXPECT_EQ(comErrorOf([&] { IColouredPtr coloured(&declining); }), S_OK);
    shape = nullptr;
    // Every AddRef the pointers made on refusing was matched by a Release.
    EXPECT_EQ(refusing.refs_, 0U);
}

TEST(ComPtrTest, ComparesByPointer) {
    int alive = 0;
    auto first = com::makeObject<Square>(alive);
    auto second = com::makeObject<Square>(alive);
    auto again = first;
    EXPECT_TRUE(first == again);
    EXPECT_FALSE(first == second);
    // A counted pointer also compares against a raw pointer of its own type.
    EXPECT_TRUE(first == first.GetInterfacePtr());
    EXPECT_FALSE(first == nullptr);
}

} // namespace

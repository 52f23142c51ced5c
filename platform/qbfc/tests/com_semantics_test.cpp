// The COM rules as a caller relies on them: reference counts, interface queries, absent
// elements read as null, failed calls through the wrappers, value objects.

#include "platform/qbfc/faults.h"
#include "platform/qbfc/hresults.h"
#include "platform/qbfc/tests/qbfc_fixture.h"
#include "platform/qbfc/value_objects.h"

namespace {

using namespace qbfctest;

// items() opens no_sites.qbw, sends one inventory-item query and returns the response detail as an
// item list. The tests rely on its indexes 0 and 1, with 1 being "Tools:Hand:Hammer".
class QbfcComSemantics : public QbfcTest {
protected:
    IItemInventoryRetListPtr items() {
        open(testdata("no_sites.qbw"));
        IMsgSetRequestPtr set = newSet();
        set->AppendItemInventoryQueryRq();
        return send(set)->GetDetail();
    }
};

// Runs f and returns the code of any _com_error it throws, or S_OK if f returns normally. Any
// other exception passes through unchanged.
template <class F>
HRESULT comErrorOf(F f) {
    try {
        f();
    } catch (const _com_error& e) {
        return e.Error();
    }
    return S_OK;
}

TEST_F(QbfcComSemantics, ReferenceCounts) {
    IItemInventoryRetListPtr list = items();
    ASSERT_TRUE(list);
    // Detach hands over the smart pointer's reference without releasing it, so raw holds one
    // count: AddRef makes it 2 and Release brings it back to 1.
    IItemInventoryRet* raw = list->GetAt(0).Detach();
    EXPECT_EQ(raw->AddRef(), 2u);
    EXPECT_EQ(raw->Release(), 1u);
    // A query for another interface of the object counts on the same object.
    void* asBase = nullptr;
    // A successful query adds a count to the same object, making 2. Releasing through raw leaves
    // 1, and releasing through asBase drops it to 0.
    ASSERT_EQ(raw->QueryInterface(IQBBase::iid(), &asBase), S_OK);
    EXPECT_EQ(raw->Release(), 1u);
    EXPECT_EQ(static_cast<IQBBase*>(asBase)->Release(), 0u);
}

// The item and its name were taken inside the inner scope. After that scope, the end of the
// session and the release of the manager, both must still answer.
TEST_F(QbfcComSemantics, AnAnswersObjectsOutliveEverythingElse) {
    IQBStringTypePtr name;
    IItemInventoryRetPtr item;
    {
        IItemInventoryRetListPtr list = items();
        item = list->GetAt(1);
        name = item->GetFullName();
    }
    manager->EndSession();
    manager = nullptr;
    EXPECT_EQ(text(name->GetValue()), L"Tools:Hand:Hammer");
    EXPECT_EQ(text(item->GetPrefVendorRef()->GetFullName()->GetValue()), L"Acme:East");
}

TEST_F(QbfcComSemantics, DetailIsAskedForItsListInterface) {
    IItemInventoryRetListPtr list = items();
    ASSERT_TRUE(list);
    // Another kind of list: no object and no error.
    ICurrencyRetListPtr currencies = list;
    EXPECT_FALSE(currencies);
    // A non-null starting value, so the check below can show that the failed query clears the out
    // pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(list->QueryInterface(ICurrencyRetList::iid(), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // One identity whichever interface is asked.
    IUnknownPtr viaList = list;
    IUnknownPtr viaBase = IQBBasePtr(list);
    // Both routes to IUnknown give the same pointer, as COM identity requires.
    EXPECT_EQ(viaList, viaBase);
    // E_NOINTERFACE is not reported through the error hook.
    EXPECT_TRUE(issuedErrors().empty());
}

TEST_F(QbfcComSemantics, AFailedQueryOtherThanNoInterfaceRaises) {
    open(testdata("no_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    set->AppendItemInventoryQueryRq();
    IResponsePtr response = send(set);
    // The fault is added after the response arrives, so only the later query for the list
    // interface fails.
    qbfc::faultPlan().add(qbfc::CallFault{"IItemInventoryRetList.QueryInterface", E_OUTOFMEMORY});
    IQBBasePtr detail = response->GetDetail();
    // A smart-pointer conversion raises the failed code as a _com_error for any code other than
    // E_NOINTERFACE.
    EXPECT_EQ(comErrorOf([&] { IItemInventoryRetListPtr list = detail; }), E_OUTOFMEMORY);
}

TEST_F(QbfcComSemantics, AbsentElementsAreNullAndUsingThemRaises) {
    IItemInventoryRetListPtr list = items();
    IItemInventoryRetPtr hammer = list->GetAt(1);
    // The hammer has no average cost, so the getter returns null rather than an object.
    IQBPriceTypePtr averageCost = hammer->GetAverageCost();
    EXPECT_FALSE(averageCost);
    // Calling through the null wrapper raises E_POINTER.
    EXPECT_EQ(comErrorOf([&] { averageCost->GetAsString(); }), E_POINTER);
    EXPECT_TRUE(issuedErrors().empty()); // absent is no failure
}

TEST_F(QbfcComSemantics, FailedCallsGoThroughTheErrorHookAndLeaveTheOutValueEmpty) {
    IItemInventoryRetListPtr list = items();
    // Indexes past the end and below zero both return null, and each one records E_INVALIDARG in
    // call order.
    EXPECT_FALSE(list->GetAt(99));
    EXPECT_FALSE(list->GetAt(-1));
    EXPECT_EQ(issuedErrors(), (std::vector<HRESULT>{E_INVALIDARG, E_INVALIDARG}));

    // A setting never set has no value to read.
    IMsgSetRequestPtr set = newSet();
    IItemInventoryQueryPtr query = set->AppendItemInventoryQueryRq();
    // Reading an unset setting returns 0 and records QB_E_NO_VALUE.
    EXPECT_EQ(query->GetmetaData()->GetValue(), 0);
    EXPECT_EQ(issuedErrors().back(), qbfc::QB_E_NO_VALUE);
    // Enumerated settings take only their values.
    EXPECT_EQ(query->GetmetaData()->SetValue(3), E_INVALIDARG);
    EXPECT_EQ(query->GetORListQuery()->GetListFilter()->GetActiveStatus()->SetValue(-1),
              E_INVALIDARG);
    // A set from newSet reads OnError 1. The rejected PutOnError(5) shows up only in issuedErrors
    // and leaves the value at 1.
    EXPECT_EQ(set->GetAttributes()->GetOnError(), 1);
    set->GetAttributes()->PutOnError(5);
    EXPECT_EQ(issuedErrors().back(), E_INVALIDARG);
    EXPECT_EQ(set->GetAttributes()->GetOnError(), 1);
}

TEST_F(QbfcComSemantics, SettingsReadBackWhatWasSet) {
    open(testdata("no_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    IItemInventoryAssemblyQueryPtr query = set->AppendItemInventoryAssemblyQueryRq();
    query->GetmetaData()->SetValue(1);
    query->GetORListQuery()->GetListFilter()->GetActiveStatus()->SetValue(2);
    query->GetOwnerIDList()->Add(L"0");
    query->GetOwnerIDList()->Add(L"{X}");
    // Each Get makes a new object over the same setting.
    EXPECT_EQ(query->GetmetaData()->GetValue(), 1);
    EXPECT_EQ(text(query->GetmetaData()->GetAsString()), L"1");
    EXPECT_EQ(query->GetORListQuery()->GetListFilter()->GetActiveStatus()->GetValue(), 2);
    // Owner IDs come back in the order they were added.
    EXPECT_EQ(texts(query->GetOwnerIDList()), (std::vector<std::wstring>{L"0", L"{X}"}));
}

TEST_F(QbfcComSemantics, ValueObjectsOverTheirElements) {
    // Turns any value object's GetAsString result into wide text.
    auto asString = [](auto object) {
        _bstr_t text = object->GetAsString();
        return qbfctest::text(text);
    };
    const auto date = qbfc::makeTree("TxnDate");
    date->setValue(25569.75);
    auto dateValue = com::makeObject<qbfc::DateValue>(date);
    // GetValue returns the stored double unchanged, while the string form shows only the date,
    // without the .75 of a day.
    EXPECT_EQ(dateValue->GetValue(), 25569.75);
    EXPECT_EQ(asString(dateValue), L"1970-01-01");

    const auto quantity = qbfc::makeTree("Quantity");
    // Text that is not a number is kept as it was given: GetAsString returns it unchanged,
    // GetValue returns 0.0 and records QB_E_NO_VALUE.
    quantity->setValue(std::wstring(L"abc"));
    auto quantityValue = com::makeObject<qbfc::QuanValue>(quantity);
    EXPECT_EQ(asString(quantityValue), L"abc"); // the text as the program reported it
    EXPECT_EQ(quantityValue->GetValue(), 0.0);
    EXPECT_EQ(issuedErrors().back(), qbfc::QB_E_NO_VALUE);
    EXPECT_EQ(quantityValue->SetValue(2.5), S_OK);
    // After SetValue the string form follows the new number.
    EXPECT_EQ(asString(quantityValue), L"2.5");

    const auto flag = qbfc::makeTree("IsActive");
    auto flagValue = com::makeObject<qbfc::BoolValue>(flag);
    EXPECT_EQ(flagValue->SetValue(7), S_OK); // any non-zero value is true
    EXPECT_EQ(flagValue->GetValue(), VARIANT_TRUE);
    EXPECT_EQ(asString(flagValue), L"true");

    const auto name = qbfc::makeTree("Name");
    // A null text gives a null BSTR from GetValue, which _bstr_t's operator! reports as true.
    name->setValue(qbfc::NullText{});
    auto nameValue = com::makeObject<qbfc::StringValue>(name);
    _bstr_t nullText = nameValue->GetValue();
    EXPECT_TRUE(!nullText);
    EXPECT_EQ(nameValue->SetValue(L"x"), S_OK);
    EXPECT_EQ(text(nameValue->GetValue()), L"x");
}

TEST_F(QbfcComSemantics, ResponseListIndexes) {
    open(testdata("no_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    set->AppendCurrencyQueryRq();
    IResponseListPtr list = manager->DoRequests(set)->GetResponseList();
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_TRUE(list->GetAt(0));
    EXPECT_FALSE(list->GetAt(1));
    // The error list is compared whole, so opening and sending recorded nothing; only index 1 did.
    EXPECT_EQ(issuedErrors(), (std::vector<HRESULT>{E_INVALIDARG}));
}

} // namespace

// The raw-and-wrapper convention as the interfaces of the accounting program follow it.

#include "platform/com/com_object.h"
#include "platform/com/tests/com_support_test_hooks.h"
#include "platform/com/wrappers.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Declared after IGauge, which hands it out.
struct IDial;
// IDialPtr can be named before IDial is defined because the wrappers only need IDial to be a class
// where IGauge is written.
COM_SMARTPTR_TYPEDEF(IDial);

struct IGauge
    : com::Interface<IGauge, IUnknown, com::guid("{3E5F7A90-1B2C-4D3E-8F40-5A6B7C8D9E01}")> {
    virtual HRESULT get_Count(long* count) = 0;
    virtual HRESULT put_Count(long count) = 0;
    virtual HRESULT get_Label(BSTR* label) = 0;
    virtual HRESULT raw_GetAt(long index, IDial** dial) = 0;
    virtual HRESULT raw_SetLabel(BSTR label) = 0;
    virtual HRESULT raw_Reset() = 0;

    // Wrappers are called on the interface pointer, so source and IID in a reported failure are
    // those of IGauge.
    long GetCount() { return com::retval(this, &IGauge::get_Count); }
    void PutCount(long count) { com::call(this, &IGauge::put_Count, count); }
    _bstr_t GetLabel() { return com::retval(this, &IGauge::get_Label); }
    // The raw call returns a reference it already counted; the IDialPtr takes that reference over
    // without adding one.
    IDialPtr GetAt(long index) { return com::retval(this, &IGauge::raw_GetAt, index); }
    HRESULT SetLabel(const _bstr_t& label) { return com::call(this, &IGauge::raw_SetLabel, label); }
    HRESULT Reset() { return com::call(this, &IGauge::raw_Reset); }
};
COM_SMARTPTR_TYPEDEF(IGauge);

struct IDial
    : com::Interface<IDial, IUnknown, com::guid("{3E5F7A90-1B2C-4D3E-8F40-5A6B7C8D9E02}")> {
    virtual HRESULT get_Position(double* position) = 0;

    double GetPosition() { return com::retval(this, &IDial::get_Position); }
};

// Counts its living instances through the shared int, so a test can tell when the IDialPtr
// released the dial.
class Dial : public com::ComObject<IDial> {
public:
    explicit Dial(int& alive) : alive_(alive) { ++alive_; }
    ~Dial() override { --alive_; }

    HRESULT get_Position(double* position) override {
        *position = 0.25;
        return S_OK;
    }

private:
    int& alive_;
};

// Every raw method fails with `failure` when one is set. A failing call still writes a value to
// show that the wrapper returns whatever the raw call left.
class Gauge : public com::ComObject<IGauge> {
public:
    // alive_ counts the Dials this gauge hands out, not the gauge itself.
    explicit Gauge(int& alive) : alive_(alive) {}

    // The count is written even when the call fails, so the wrapper's result can be checked after
    // a failure.
    HRESULT get_Count(long* count) override {
        *count = count_;
        return result();
    }
    // A failing put leaves the stored count unchanged.
    HRESULT put_Count(long count) override {
        if (!failure) {
            count_ = count;
        }
        return result();
    }
    HRESULT get_Label(BSTR* label) override {
        *label = SysAllocString(label_.c_str());
        return result();
    }
    HRESULT raw_GetAt(long index, IDial** dial) override {
        // A set failure wins over the index check; otherwise only index 0 exists and any other
        // index gives E_INVALIDARG.
        if (failure || index != 0) {
            return failure.value_or(E_INVALIDARG);
        }
        *dial = com::makeObject<Dial>(alive_).Detach();
        return S_OK;
    }
    HRESULT raw_SetLabel(BSTR label) override {
        // The length comes from the BSTR's length prefix, not from a terminating null.
        label_.assign(label, SysStringLen(label));
        return result();
    }
    // Without a failure, Reset succeeds with S_FALSE, so the test sees a success code that is not
    // S_OK.
    HRESULT raw_Reset() override { return failure ? *failure : S_FALSE; }

    std::optional<HRESULT> failure;

private:
    HRESULT result() const { return failure.value_or(S_OK); }

    int& alive_;
    long count_ = 7;
    std::wstring label_ = L"pressure";
};

class WrappersTest : public testing::Test {
protected:
    void SetUp() override { comtest::issuedErrors().clear(); }

    int alive_ = 0;
    // alive_ is declared before gauge_, so it exists while the gauge is built and is destroyed
    // only after both pointers have released it.
    _com_ptr_t<Gauge> gauge_ = com::makeObject<Gauge>(alive_);
    // Converting the Gauge pointer to IGaugePtr queries the object and adds a second reference.
    IGaugePtr iface_ = gauge_;
};

TEST_F(WrappersTest, SuccessReturnsTheOutValue) {
    EXPECT_EQ(iface_->GetCount(), 7);
    // PutCount returns nothing; a failure would show only in the hook's record.
    iface_->PutCount(9);
    EXPECT_EQ(iface_->GetCount(), 9);
    EXPECT_TRUE(iface_->GetLabel() == L"pressure");
    EXPECT_EQ(iface_->SetLabel(_bstr_t(L"flow")), S_OK);
    EXPECT_TRUE(iface_->GetLabel() == L"flow");
    EXPECT_EQ(iface_->Reset(), S_FALSE) << "a success code other than S_OK comes back as it is";
    EXPECT_TRUE(comtest::issuedErrors().empty());
}

TEST_F(WrappersTest, ReturnedInterfaceOwnsItsReference) {
    {
        IDialPtr dial = iface_->GetAt(0);
        ASSERT_TRUE(dial);
        EXPECT_EQ(alive_, 1);
        EXPECT_EQ(dial->GetPosition(), 0.25);
    }
    EXPECT_EQ(alive_, 0);
}

// The hook records one entry for this call, carrying the interface pointer and IGauge's IID.
TEST_F(WrappersTest, FailureGoesToTheHookWithSourceAndInterface) {
    gauge_->failure = E_FAIL;
    EXPECT_EQ(iface_->GetCount(), 7) << "the value the raw call left";
    ASSERT_EQ(comtest::issuedErrors().size(), 1U);
    const auto& issued = comtest::issuedErrors().front();
    EXPECT_EQ(issued.hr, E_FAIL);
    EXPECT_EQ(issued.source, static_cast<IUnknown*>(iface_.GetInterfacePtr()));
    EXPECT_EQ(issued.iid, IGauge::iid());
}

TEST_F(WrappersTest, EveryFormReportsItsFailure) {
    const HRESULT failure = com::makeHResult(SEVERITY_ERROR, FACILITY_ITF, 0x0408);
    gauge_->failure = failure;
    // PutCount, GetLabel, GetAt, Reset and SetLabel each fail once, which gives the five records
    // checked below.
    iface_->PutCount(3);
    const _bstr_t label = iface_->GetLabel();
    const IDialPtr dial = iface_->GetAt(0);
    EXPECT_EQ(iface_->Reset(), failure);
    EXPECT_EQ(iface_->SetLabel(_bstr_t(L"x")), failure);

    EXPECT_TRUE(label == L"pressure") << "a text the failed call still gave is kept and freed";
    // raw_GetAt fails before writing, so the value-initialised null becomes an empty pointer.
    EXPECT_FALSE(dial) << "no object";
    ASSERT_EQ(comtest::issuedErrors().size(), 5U);
    for (const auto& issued : comtest::issuedErrors()) {
        EXPECT_EQ(issued.hr, failure);
    }
    gauge_->failure.reset();
    EXPECT_EQ(iface_->GetCount(), 7) << "the failed put changed nothing";
}

TEST_F(WrappersTest, CallThroughAnEmptyPointerRaisesInsteadOfCallingTheHook) {
    IGaugePtr empty;
    try {
        // The empty pointer raises E_POINTER in operator-> before GetCount runs, so the hook
        // records nothing.
        empty->GetCount();
        FAIL() << "no error raised";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    EXPECT_TRUE(comtest::issuedErrors().empty());
}

} // namespace

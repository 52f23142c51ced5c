#pragma once
// QBFC16 interfaces: the base of every object, the value types, references and text lists.
//
// As everywhere in these headers, each operation comes twice (platform/com/wrappers.h): a raw
// virtual returning the HRESULT (get_Name, raw_GetValue) and the wrapper that callers use
// (GetName, GetValue), which hands a failed HRESULT to _com_issue_errorex and returns the out
// value. An element that an answer leaves out is read as a null object. Enumerated values are
// passed as their numbers.

#include "platform/com/com.h"

#ifndef VARIANT_TRUE
using VARIANT_BOOL = short;
#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))
#endif
// OLE automation date: days since 30 December 1899.
using DATE = double;

// A read-only property: raw get_Name(T* value), wrapper GetName() returning the value as the
// wrappers do (an object as a counted pointer, a BSTR as a _bstr_t, a number as it is).
#define QBFC_PROPERTY(Self, T, Name)                                                               \
    virtual HRESULT get_##Name(T* value) = 0;                                                      \
    auto Get##Name() {                                                                             \
        return com::retval(this, &Self::get_##Name);                                               \
    }

// A method without arguments that makes an object: raw raw_Name(T* out), wrapper Name().
#define QBFC_MAKER(Self, T, Name)                                                                  \
    virtual HRESULT raw_##Name(T* out) = 0;                                                        \
    auto Name() {                                                                                  \
        return com::retval(this, &Self::raw_##Name);                                               \
    }

struct IQBBase
    : com::Interface<IQBBase, IUnknown, com::guid("{A76565CC-59A4-4F5A-81B4-F198BDC62DC0}")> {};

namespace qbfc {

// The families of value interfaces; each SDK type below is one member of a family.

template <class Self, GUID Iid>
struct TextValueInterface : com::Interface<Self, IQBBase, Iid> {
    virtual HRESULT raw_GetValue(BSTR* value) = 0;
    virtual HRESULT raw_SetValue(BSTR value) = 0;
    virtual HRESULT raw_GetAsString(BSTR* text) = 0;

    _bstr_t GetValue() { return com::retval(this, &TextValueInterface::raw_GetValue); }
    HRESULT SetValue(const _bstr_t& value) {
        return com::call(this, &TextValueInterface::raw_SetValue, value.GetBSTR());
    }
    _bstr_t GetAsString() { return com::retval(this, &TextValueInterface::raw_GetAsString); }
};

template <class Self, class T, GUID Iid>
struct ScalarValueInterface : com::Interface<Self, IQBBase, Iid> {
    virtual HRESULT raw_GetValue(T* value) = 0;
    virtual HRESULT raw_SetValue(T value) = 0;
    virtual HRESULT raw_GetAsString(BSTR* text) = 0;

    T GetValue() { return com::retval(this, &ScalarValueInterface::raw_GetValue); }
    HRESULT SetValue(T value) {
        return com::call(this, &ScalarValueInterface::raw_SetValue, value);
    }
    _bstr_t GetAsString() { return com::retval(this, &ScalarValueInterface::raw_GetAsString); }
};

// A list of objects: Count and GetAt(index), index from 0.
template <class Self, class Entry, GUID Iid>
struct ListInterface : com::Interface<Self, IQBBase, Iid> {
    using EntryInterface = Entry;

    virtual HRESULT get_Count(long* count) = 0;
    virtual HRESULT raw_GetAt(long index, Entry** entry) = 0;

    long GetCount() { return com::retval(this, &ListInterface::get_Count); }
    _com_ptr_t<Entry> GetAt(long index) {
        return com::retval(this, &ListInterface::raw_GetAt, index);
    }
};

} // namespace qbfc

struct IQBStringType
    : qbfc::TextValueInterface<IQBStringType, com::guid("{99F06213-AB35-4414-A54B-3CB786DF3FAE}")> {
};
struct IQBIDType
    : qbfc::TextValueInterface<IQBIDType, com::guid("{3FAD507A-A29D-471E-83D1-C8F736775708}")> {};
// Any non-zero value is true.
struct IQBBoolType
    : qbfc::ScalarValueInterface<IQBBoolType, VARIANT_BOOL,
                                 com::guid("{89AD8D36-EDC4-4AC0-A23C-45E0FEF7430D}")> {};
struct IQBIntType
    : qbfc::ScalarValueInterface<IQBIntType, long,
                                 com::guid("{39323F01-CD90-4FC9-9C1C-5B4B7F0235A8}")> {};
struct IQBDateType
    : qbfc::ScalarValueInterface<IQBDateType, DATE,
                                 com::guid("{D4FC03D4-EB5A-4130-A3CA-52D3EE385086}")> {};
// Numbers: GetAsString gives the text the program reports ("12.50"), GetValue that text read as
// a number.
struct IQBQuanType
    : qbfc::ScalarValueInterface<IQBQuanType, double,
                                 com::guid("{10014904-A6EB-4FE1-8F19-AC75A3020D4C}")> {};
struct IQBAmountType
    : qbfc::ScalarValueInterface<IQBAmountType, double,
                                 com::guid("{D57C52EA-01C4-4121-B0EB-8ED76351C187}")> {};
struct IQBPriceType
    : qbfc::ScalarValueInterface<IQBPriceType, double,
                                 com::guid("{E686F968-08E9-4620-B07E-A950D028EB28}")> {};
struct IQBFloatType
    : qbfc::ScalarValueInterface<IQBFloatType, double,
                                 com::guid("{BE781201-0865-4C7A-A547-6D63748F7C96}")> {};
// 0 active only (what an unset filter means), 1 inactive only, 2 all.
struct IQBENActiveStatusType
    : qbfc::ScalarValueInterface<IQBENActiveStatusType, long,
                                 com::guid("{F3FD008E-F31D-4A1F-960E-5159EDA6EFF4}")> {};
// 0 no metadata, 1 metadata only (the count, no objects), 2 metadata and the objects.
struct IQBENmetaDataType
    : qbfc::ScalarValueInterface<IQBENmetaDataType, long,
                                 com::guid("{EE9FCDB9-6099-432A-A9CE-B21BE4855375}")> {};

// 0 Start a new iteration, 1 Continue the one named by iteratorID, 2 Stop it.
struct IQBENiteratorType
    : qbfc::ScalarValueInterface<IQBENiteratorType, long,
                                 com::guid("{4F787ED1-1EC7-43E3-A119-551414D74F97}")> {};

// A reference to a list object.
struct IQBBaseRef
    : com::Interface<IQBBaseRef, IQBBase, com::guid("{534CFBAA-6A19-4313-AA8B-387870713F5E}")> {
    QBFC_PROPERTY(IQBBaseRef, IQBIDType*, ListID)
    QBFC_PROPERTY(IQBBaseRef, IQBStringType*, FullName)
};

// A list of texts.
struct IBSTRList
    : com::Interface<IBSTRList, IQBBase, com::guid("{D9225F78-EE76-454B-8401-34D7FB02C774}")> {
    virtual HRESULT get_Count(long* count) = 0;
    virtual HRESULT raw_GetAt(long index, BSTR* text) = 0;
    virtual HRESULT raw_Add(BSTR text) = 0;

    long GetCount() { return com::retval(this, &IBSTRList::get_Count); }
    _bstr_t GetAt(long index) { return com::retval(this, &IBSTRList::raw_GetAt, index); }
    HRESULT Add(const _bstr_t& text) {
        return com::call(this, &IBSTRList::raw_Add, text.GetBSTR());
    }
};

COM_SMARTPTR_TYPEDEF(IQBBase);
COM_SMARTPTR_TYPEDEF(IQBStringType);
COM_SMARTPTR_TYPEDEF(IQBIDType);
COM_SMARTPTR_TYPEDEF(IQBBoolType);
COM_SMARTPTR_TYPEDEF(IQBIntType);
COM_SMARTPTR_TYPEDEF(IQBDateType);
COM_SMARTPTR_TYPEDEF(IQBQuanType);
COM_SMARTPTR_TYPEDEF(IQBAmountType);
COM_SMARTPTR_TYPEDEF(IQBPriceType);
COM_SMARTPTR_TYPEDEF(IQBFloatType);
COM_SMARTPTR_TYPEDEF(IQBENActiveStatusType);
COM_SMARTPTR_TYPEDEF(IQBENmetaDataType);
COM_SMARTPTR_TYPEDEF(IQBENiteratorType);
COM_SMARTPTR_TYPEDEF(IQBBaseRef);
COM_SMARTPTR_TYPEDEF(IBSTRList);

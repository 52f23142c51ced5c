#pragma once
// The value types, references and text lists over elements of a request or an answer. A value
// read from an element that holds none (a setting never set) fails with QB_E_NO_VALUE; a null
// text reads as a null BSTR.

#include "platform/qbfc/hooked_object.h"
#include "platform/qbfc/hresults.h"
#include "platform/qbfc/qbfc_values.h"

#include <optional>
#include <string>

namespace qbfc {

// A BSTR copy of the text; null for a null text. False when memory runs out.
bool toBstr(const std::wstring& text, BSTR* out);
std::wstring fromBstr(BSTR text);

template <class Itf, InterfaceName Name>
class TextValue final : public NodeObject<Itf, Name> {
public:
    using NodeObject<Itf, Name>::NodeObject;

    HRESULT raw_GetValue(BSTR* value) override { return read("GetValue", value); }
    HRESULT raw_GetAsString(BSTR* text) override { return read("GetAsString", text); }
    HRESULT raw_SetValue(BSTR value) override {
        const HRESULT injected = this->fault("SetValue");
        if (FAILED(injected)) {
            return injected;
        }
        this->node().setValue(fromBstr(value));
        return finish(injected);
    }

private:
    HRESULT read(std::string_view member, BSTR* out) {
        const HRESULT injected = this->begin(member, out);
        if (FAILED(injected)) {
            return injected;
        }
        const Scalar& value = this->node().value();
        if (std::holds_alternative<NullText>(value)) {
            return finish(injected);
        }
        const auto* text = std::get_if<std::wstring>(&value);
        if (!text) {
            return QB_E_NO_VALUE;
        }
        return finish(injected, toBstr(*text, out) ? S_OK : E_OUTOFMEMORY);
    }
};

// How one kind of scalar value is read, set and written as text.
struct BoolKind {
    using Type = VARIANT_BOOL;
    static std::optional<Type> get(const Scalar& value);
    static std::optional<Scalar> set(Type value);
    static std::optional<std::wstring> text(const Scalar& value);
};

struct IntKind {
    using Type = long;
    static std::optional<Type> get(const Scalar& value);
    static std::optional<Scalar> set(Type value) { return Scalar(value); }
    static std::optional<std::wstring> text(const Scalar& value);
};

// An enumeration: values 0 to Max.
template <long Max>
struct EnumKind : IntKind {
    static std::optional<Scalar> set(Type value) {
        return value >= 0 && value <= Max ? std::optional<Scalar>(value) : std::nullopt;
    }
};

struct DateKind {
    using Type = DATE;
    static std::optional<Type> get(const Scalar& value);
    static std::optional<Scalar> set(Type value) { return Scalar(value); }
    static std::optional<std::wstring> text(const Scalar& value);
};

// Quantities, amounts, prices: answers hold the program's text, settings the number.
struct NumberKind {
    using Type = double;
    static std::optional<Type> get(const Scalar& value);
    static std::optional<Scalar> set(Type value);
    static std::optional<std::wstring> text(const Scalar& value);
};

template <class Itf, InterfaceName Name, class Kind>
class ScalarValue final : public NodeObject<Itf, Name> {
public:
    using NodeObject<Itf, Name>::NodeObject;
    using Type = typename Kind::Type;

    HRESULT raw_GetValue(Type* value) override {
        const HRESULT injected = this->begin("GetValue", value);
        if (FAILED(injected)) {
            return injected;
        }
        const auto read = Kind::get(this->node().value());
        if (!read) {
            return QB_E_NO_VALUE;
        }
        *value = *read;
        return finish(injected);
    }
    HRESULT raw_SetValue(Type value) override {
        const HRESULT injected = this->fault("SetValue");
        if (FAILED(injected)) {
            return injected;
        }
        auto stored = Kind::set(value);
        if (!stored) {
            return E_INVALIDARG;
        }
        this->node().setValue(std::move(*stored));
        return finish(injected);
    }
    HRESULT raw_GetAsString(BSTR* text) override {
        const HRESULT injected = this->begin("GetAsString", text);
        if (FAILED(injected)) {
            return injected;
        }
        const auto written = Kind::text(this->node().value());
        if (!written) {
            return QB_E_NO_VALUE;
        }
        return finish(injected, toBstr(*written, text) ? S_OK : E_OUTOFMEMORY);
    }
};

using StringValue = TextValue<IQBStringType, "IQBStringType">;
using IdValue = TextValue<IQBIDType, "IQBIDType">;
using BoolValue = ScalarValue<IQBBoolType, "IQBBoolType", BoolKind>;
using IntValue = ScalarValue<IQBIntType, "IQBIntType", IntKind>;
using DateValue = ScalarValue<IQBDateType, "IQBDateType", DateKind>;
using QuanValue = ScalarValue<IQBQuanType, "IQBQuanType", NumberKind>;
using AmountValue = ScalarValue<IQBAmountType, "IQBAmountType", NumberKind>;
using PriceValue = ScalarValue<IQBPriceType, "IQBPriceType", NumberKind>;
using FloatValue = ScalarValue<IQBFloatType, "IQBFloatType", NumberKind>;
using ActiveStatusValue = ScalarValue<IQBENActiveStatusType, "IQBENActiveStatusType", EnumKind<2>>;
using MetaDataValue = ScalarValue<IQBENmetaDataType, "IQBENmetaDataType", EnumKind<2>>;
using IteratorValue = ScalarValue<IQBENiteratorType, "IQBENiteratorType", EnumKind<2>>;

class BaseRef final : public NodeObject<IQBBaseRef, "IQBBaseRef"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ListID(IQBIDType** value) override { return element<IdValue>("ListID", value); }
    HRESULT get_FullName(IQBStringType** value) override {
        return element<StringValue>("FullName", value);
    }
};

// A reference that a request sets: ListID and FullName are made when first asked for.
class BaseRefSetting final : public NodeObject<IQBBaseRef, "IQBBaseRef"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_ListID(IQBIDType** value) override { return setting<IdValue>("ListID", value); }
    HRESULT get_FullName(IQBStringType** value) override {
        return setting<StringValue>("FullName", value);
    }
};

// A list of texts over an element "<Entry>List" whose children "<Entry>" hold the texts.
class BstrList final : public NodeObject<IBSTRList, "IBSTRList"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_Count(long* count) override;
    HRESULT raw_GetAt(long index, BSTR* text) override;
    HRESULT raw_Add(BSTR text) override;
};

// A list of objects over an element whose children are the entries, each an EntryImpl.
template <class Itf, InterfaceName Name, class EntryImpl>
class ObjectList : public NodeObject<Itf, Name> {
public:
    using NodeObject<Itf, Name>::NodeObject;
    using Entry = typename Itf::EntryInterface;

    HRESULT get_Count(long* count) override { return this->listCount(count, this->node().size()); }
    HRESULT raw_GetAt(long index, Entry** entry) override {
        return this->listEntry(index, entry, this->node().size(), [this](std::size_t at) {
            return com::makeObject<EntryImpl>(refTo(this->nodeRef(), this->node().at(at)));
        });
    }
};

} // namespace qbfc

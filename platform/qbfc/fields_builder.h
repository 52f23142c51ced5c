#pragma once
// Making the fields of a document or line by the keys of its schema, in slot order.

#include "platform/qbfc/document_schema.h"
#include "platform/qbfc/number_text.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qbfc {

class FieldsBuilder {
public:
    FieldsBuilder(std::span<const FieldSpec> specs, TextPool& texts)
        : specs_(specs), texts_(texts) {}

    // A text, number text or full name; nothing for an empty optional.
    FieldsBuilder& text(std::string_view key, const std::optional<std::wstring>& value) {
        if (value) {
            fields_.push_back({requireSlot(specs_, key), texts_.intern(*value)});
        }
        return *this;
    }
    FieldsBuilder& number(std::string_view key, std::optional<double> value) {
        return value ? text(key, numberText(*value)) : *this;
    }
    FieldsBuilder& date(std::string_view key, std::optional<double> days) {
        if (days) {
            fields_.push_back({requireSlot(specs_, key), *days});
        }
        return *this;
    }
    FieldsBuilder& flag(std::string_view key, bool value) {
        fields_.push_back({requireSlot(specs_, key), value});
        return *this;
    }
    Fields done() {
        std::ranges::sort(fields_, {}, &Field::slot);
        return std::move(fields_);
    }

private:
    std::span<const FieldSpec> specs_;
    TextPool& texts_;
    Fields fields_;
};

} // namespace qbfc

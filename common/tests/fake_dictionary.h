#pragma once
// A dictionary for tests: fixed entries, and a record of every key it was asked for.

#include "common/l_Dictionary.h"

#include <map>
#include <string>
#include <vector>

class FakeDictionary : public loc::Dictionary {
public:
    FakeDictionary(std::map<std::string, std::wstring> entries,
                   const PluralRule* rule = &EnglishPlural::instance)
        : entries_(std::move(entries)), rule_(rule) {}

    loc::Translation get(const char* key) const override {
        asked.emplace_back(key);
        const auto it = entries_.find(key);
        if (it == entries_.end()) {
            return {};
        }
        return {rule_, it->second};
    }

    mutable std::vector<std::string> asked;

private:
    std::map<std::string, std::wstring> entries_;
    const PluralRule* rule_;
};

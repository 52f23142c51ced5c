// JSON of the list records.

#include "proxy/import_records.h"

#include "common/u_JsonUtils.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::json& j, const ItemInfo& r) {
    j["itemCode"] = r.itemCode;
    j["itemDesc"] = r.itemDesc;
    j["salesPrice"] = r.salesPrice;
    j["buyPrice"] = r.buyPrice;
    j["averageBuyPrice"] = r.averageBuyPrice;
    j["onHand"] = r.onHand;
    j["vendor"] = r.vendor;
    j["isActive"] = r.isActive;
    // [[name, value], ...] in the map's own iteration order.
    auto fields = nlohmann::json::array();
    for (const auto& [name, value] : r.customFields) {
        fields.push_back(nlohmann::json::array({name, value}));
    }
    j["customFields"] = std::move(fields);
    auto hierarchy = nlohmann::json::array();
    for (const auto& segment : r.categoryHierarchy) {
        hierarchy.push_back(segment);
    }
    j["categoryHierarchy"] = std::move(hierarchy);
}

void to_json(nlohmann::json& j, const Bom& r) {
    j["itemCode"] = r.itemCode;
    j["isActive"] = r.isActive;
    j["componentCode"] = r.componentCode;
    j["componentQty"] = r.componentQty;
}

void to_json(nlohmann::json& j, const Currency& r) {
    j["name"] = r.name;
    j["code"] = r.code;
    j["isActive"] = r.isActive;
}

void to_json(nlohmann::json& j, const Location& r) {
    j["name"] = r.name;
    j["parentName"] = r.parentName;
    j["isActive"] = r.isActive;
}

void to_json(nlohmann::json& j, const OnHand& r) {
    j["bomItemCode"] = r.bomItemCode;
    j["regularItemCode"] = r.regularItemCode;
    j["siteRef"] = r.siteRef;
    j["siteLocationRef"] = r.siteLocationRef;
    j["qtyOnHand"] = r.qtyOnHand;
}

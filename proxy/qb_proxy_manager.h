#pragma once
// The proxy's request handlers: "connect", "start_import", "export_data" and "continue_import".
// The manager owns COM on the main thread, the QuickBooks importer and the queue of result
// messages that the server fetches one by one after an import. Each handler returns exactly one
// reply and turns every failure into the error reply of its kind.

#include "common/u_DateTime.h"
#include "proxy/qb_importer.h"
#include "proxy/reply.h"

#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace im {
enum class DateGrouping : std::int32_t;
}

// Initialises COM on the thread for the object's life; throws std::runtime_error
// "Cannot initialize COM." unless CoInitialize gives S_OK.
class CoInit {
public:
    CoInit();
    ~CoInit();
    CoInit(const CoInit&) = delete;
    CoInit& operator=(const CoInit&) = delete;

private:
    bool initialized = false;
};

// The arguments that "connect", "start_import" and "export_data" share.
struct CommonSets {
    std::wstring file; // '/' already turned into '\'
    dt::Date startDate = dt::Date::UNIX1970;
    dt::Date ordersFromDate = dt::Date::ZERO; // sales orders are read whatever their date
    bool forceDialog = false;
    bool classLookup = true;
};

// Reads "data"."file" (checked with isPathToQbFileValid; std::invalid_argument when refused)
// and the optional "data"."date". A missing or wrongly typed member throws the JSON library's
// exception.
CommonSets readCommonSets(const nlohmann::json& message);
// A non-empty path without NUL to an existing entry whose extension is ".qbw" in any case. Throws
// std::filesystem::filesystem_error when the entry's status cannot be read for another reason
// than its absence.
bool isPathToQbFileValid(std::wstring_view path);

// Converts object[key] into value when object is an object holding key; conversion errors are
// thrown. Otherwise value keeps what it holds.
template <class T>
void get_to_if_exists(const nlohmann::json& object, std::string_view key, T& value) {
    if (!object.is_object()) {
        return;
    }
    if (const auto found = object.find(key); found != object.end()) {
        found->get_to(value);
    }
}

class QbProxyManager {
public:
    // COM first, then the importer: a _com_error when the session manager cannot be created.
    QbProxyManager();
    QbProxyManager(const QbProxyManager&) = delete;
    QbProxyManager& operator=(const QbProxyManager&) = delete;

    // The handlers take the whole request message and never let a standard exception or a
    // _com_error escape.
    nlohmann::json checkConnection(const nlohmann::json& message);
    // startImport drops the previous queue first.
    nlohmann::json startImport(const nlohmann::json& message);
    nlohmann::json exportOrders(const nlohmann::json& message);
    // The front result message as its frame text, or the error reply.
    Reply continueImport(const nlohmann::json& message);

    nlohmann::json doConnect(const CommonSets& sets);
    nlohmann::json doImport(const CommonSets& sets, im::DateGrouping grouping);
    nlohmann::json doExportOrders(const CommonSets& sets, const nlohmann::json& data);

    // Replaces the queue with the result messages of the records the importer holds.
    void serialize();

    const std::deque<FrameText>& queue() const { return pages; }
    QbImporter& qbImporter() { return importer; }

private:
    std::deque<FrameText> pages;
    CoInit coInit;
    QbImporter importer;
};

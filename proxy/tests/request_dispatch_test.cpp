/*
 * Drives the proxy's websocket dispatch with JSON messages and checks each reply frame's text
 * exactly. The fixture's send takes a method and data, or a whole message, and returns the reply
 * text; qbErr builds the expected error frame with its type, "internal" or "client". The tests
 * cover malformed messages, unknown methods, the continue_import walk over the result queue, the
 * file check that runs before other arguments, wrongly typed arguments reported with the
 * nlohmann::json exception text, and faults injected into the simulated QuickBooks layer through
 * qbfc::faultPlan. State carried from one send to the next lives in manager: its importer and its
 * queue.
 */
#include "platform/qbfc/simulation.h"
#include "proxy/date_grouper.h"
#include "proxy/tests/dispatch_fixture.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace dispatchtest {
namespace {

using nlohmann::json;

// This reply comes back when the message is not an object, has no string method, or carries data
// that is not an object; a message with a method but no data member is instead reported by its
// missing key, as in the argument tests.
const std::string invalidMessage =
    qbErr("Invalid message, no websocket method present", "internal");
// This frame ends every queue, and continue_import hands it out after the last page.
const std::string endMarker = R"({"importFinished":true})";

// The path in the form the server may send it, and as the proxy reports it.
std::string withForwardSlashes(const std::filesystem::path& path) {
    // The path text is returned as is; where the platform separator is '/', this is the
    // forward-slash form.
    return path.string();
}
std::string withBackslashes(const std::filesystem::path& path) {
    std::string text = path.string();
    // Every '/' becomes '\\', the form the proxy quotes in its file error.
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

TEST_F(DispatchTest, MalformedMessagesGetTheInvalidMessageReply) {
    const std::vector<json> messages = {
        json::array({"connect"}),
        json(42),
        json("connect"),
        json(nullptr),
        json::object(),
        json{{"data", {{"status", "resend"}}}},
        json{{"method", 1}, {"data", json::object()}},
        json{{"method", nullptr}, {"data", json::object()}},
        json{{"method", json::array({"connect"})}, {"data", json::object()}},
        json{{"method", "continue_import"}, {"data", json::array({"resend"})}},
        json{{"method", "start_import"}, {"data", "file"}},
        json{{"method", "connect"}, {"data", nullptr}},
    };
    // Every shape must get the identical invalid-message frame; the dump names the one that
    // failed.
    for (const json& message : messages) {
        EXPECT_EQ(send(message), invalidMessage) << message.dump();
    }
}

TEST_F(DispatchTest, UnknownMethodsAreNamedInTheReply) {
    // Method names match exactly: a changed case, an empty name, a hyphen or a trailing space each
    // make the method unknown, and the reply repeats the name after the colon.
    for (const std::string method : {"Connect", "", "start-import", "continue_import "}) {
        EXPECT_EQ(send(method, json::object()),
                  qbErr("Unknown webscoket method:" + method, "internal"));
    }
}

// The byte 0xFF cannot occur in valid UTF-8, so the reply carries the replacement character
// U+FFFD, encoded EF BF BD, in its place and the frame stays valid UTF-8.
TEST_F(DispatchTest, ErrorTextThatIsNotUtf8IsReplacedInTheFrame) {
    // Only a message built in process can carry such text; the reply must still be sendable.
    EXPECT_EQ(send(json{{"method", "bad\xff"}, {"data", json::object()}}),
              qbErr("Unknown webscoket method:bad\xEF\xBF\xBD", "internal"));
}

TEST_F(DispatchTest, ContinueOnAnEmptyQueueIsAnInternalError) {
    // Before any import the queue is empty, and both statuses get this same error without breaking
    // later sends.
    const std::string empty = qbErr("QBERR:No import result is queued", "internal");
    EXPECT_EQ(send("continue_import", {{"status", "resend"}}), empty);
    EXPECT_EQ(send("continue_import", {{"status", "continue"}}), empty);
    // Still answering afterwards.
    EXPECT_EQ(send("continue_import", {{"status", "resend"}}), empty);
}

TEST_F(DispatchTest, ContinueImportArgumentErrors) {
    // Only the exact lowercase words "resend" and "continue" are accepted; other strings are named
    // in the error, while a missing or non-string status, or missing data, passes the
    // nlohmann::json exception text through behind the QBERR: prefix.
    EXPECT_EQ(send("continue_import", {{"status", "next"}}),
              qbErr("QBERR:Unknown continue import status:next", "internal"));
    EXPECT_EQ(send("continue_import", {{"status", "Resend"}}),
              qbErr("QBERR:Unknown continue import status:Resend", "internal"));
    EXPECT_EQ(send("continue_import", json::object()),
              qbErr("QBERR:[json.exception.out_of_range.403] key 'status' not found", "internal"));
    EXPECT_EQ(send("continue_import", {{"status", 1}}),
              qbErr("QBERR:[json.exception.type_error.302] type must be string, but is number",
                    "internal"));
    EXPECT_EQ(send(json{{"method", "continue_import"}}),
              qbErr("QBERR:[json.exception.out_of_range.403] key 'data' not found", "internal"));
}

TEST_F(DispatchTest, ContinueAndResendWalkTheQueueToTheEndMarker) {
    QbImporter& importer = manager->qbImporter();
    // With 200 records per page, 450 items make pages of 200, 200 and 50, so the walk crosses two
    // page boundaries before the currency page.
    for (int i = 0; i < 450; ++i) {
        ItemInfo item;
        item.itemCode = L"I" + std::to_wstring(i);
        importer.items.push_back(item);
    }
    Currency currency;
    currency.name = L"Euro";
    currency.code = L"EUR";
    importer.currencies.push_back(currency);
    // serialize builds the manager's queue from the importer's records; the sends below only read
    // and pop that queue.
    manager->serialize();

    // page(kind, size) returns a predicate for a reply that has exactly the two members entityType
    // and data, with that kind and that many records.
    const auto page = [](const std::string& kind, std::size_t size) {
        return [kind, size](const std::string& frame) {
            const json reply = json::parse(frame);
            return reply.size() == 2 && reply.at("entityType") == kind &&
                   reply.at("data").size() == size;
        };
    };
    const std::string first = send("continue_import", {{"status", "resend"}});
    EXPECT_TRUE(page("Items", 200)(first)) << first;
    EXPECT_EQ(json::parse(first)["data"][0]["itemCode"], "I0");
    // resend repeats the front page byte for byte without taking it off the queue.
    EXPECT_EQ(send("continue_import", {{"status", "resend"}}), first);
    // continue drops the front page and returns the next one, which starts at I200.
    const std::string second = send("continue_import", {{"status", "continue"}});
    EXPECT_TRUE(page("Items", 200)(second)) << second;
    EXPECT_EQ(json::parse(second)["data"][0]["itemCode"], "I200");
    const std::string third = send("continue_import", {{"status", "continue"}});
    EXPECT_TRUE(page("Items", 50)(third)) << third;
    EXPECT_EQ(json::parse(third)["data"][49]["itemCode"], "I449");
    // Currencies come after items; the record's members appear in key order, as nlohmann::json
    // writes an object.
    EXPECT_EQ(send("continue_import", {{"status", "continue"}}),
              R"({"data":[{"code":"EUR","isActive":false,"name":"Euro"}],)"
              R"("entityType":"Currencies"})");
    // Continuing past the currency page leaves the end marker at the front, and resend shows it
    // again without removing it.
    EXPECT_EQ(send("continue_import", {{"status", "continue"}}), endMarker);
    EXPECT_EQ(send("continue_import", {{"status", "resend"}}), endMarker);
    // Taking the end marker leaves nothing to send.
    const std::string empty = qbErr("QBERR:No import result is queued", "internal");
    // This continue takes the end marker away; after that, both statuses fail alike and the queue
    // stays empty instead of refilling.
    EXPECT_EQ(send("continue_import", {{"status", "continue"}}), empty);
    EXPECT_EQ(send("continue_import", {{"status", "resend"}}), empty);
    EXPECT_TRUE(manager->queue().empty());
}

TEST_F(DispatchTest, RejectedFileIsAClientErrorShowingBackslashes) {
    // The file name sits in the temp directory and is expected not to exist, so every method that
    // takes a file fails its check.
    const auto missing = std::filesystem::temp_directory_path() / "no_such_company_file.qbw";
    // The error quotes the path with backslashes whichever separator was sent, so both forms below
    // expect one frame.
    const std::string expected = qbErr("QBERR:File \"" + withBackslashes(missing) +
                                           "\" does not exist or its extension is not .qbw",
                                       "client");
    EXPECT_EQ(send("connect", {{"file", withForwardSlashes(missing)}}), expected);
    EXPECT_EQ(send("connect", {{"file", withBackslashes(missing)}}), expected);
    EXPECT_EQ(
        send("export_data", {{"file", withForwardSlashes(missing)}, {"orders", json::array()}}),
        expected);
    // The file is checked before "group": its error decides.
    EXPECT_EQ(send("start_import", {{"file", withForwardSlashes(missing)}}), expected);
    // An empty path gets the same client error, with empty quotes.
    EXPECT_EQ(send("connect", {{"file", ""}}),
              qbErr("QBERR:File \"\" does not exist or its extension is not .qbw", "client"));
}

TEST_F(DispatchTest, RejectedStartImportStillRebuildsTheQueue) {
    // Records left from an earlier, failed import would go out with the next queue.
    ItemInfo item;
    item.itemCode = L"Left";
    manager->qbImporter().items.push_back(item);
    // The reply is the client error for the missing file, yet the queue is still rebuilt from the
    // importer's records.
    const std::string reply =
        send("start_import", {{"file", "/nonexistent/x.qbw"}, {"group", "day"}});
    EXPECT_EQ(json::parse(reply)["type"], "client");
    // The leftover item became the first page, followed directly by the end marker.
    const json front = json::parse(send("continue_import", {{"status", "resend"}}));
    EXPECT_EQ(front["entityType"], "Items");
    EXPECT_EQ(send("continue_import", {{"status", "continue"}}), endMarker);

    // Now the importer holds nothing: only the end marker.
    send("start_import", {{"file", "/nonexistent/x.qbw"}, {"group", "day"}});
    // The second rejected start finds no records, so its queue is the end marker alone.
    EXPECT_EQ(send("continue_import", {{"status", "resend"}}), endMarker);
}

TEST_F(DispatchTest, FileExtensionCheck) {
    const auto lower = writeCompany();
    // writeCompany writes a company file with the given suffix; the check accepts .qbw in lower or
    // upper case, but not a suffix added after it.
    const auto upper = writeCompany(json::object(), ".QBW");
    const auto backup = writeCompany(json::object(), ".qbw.bak");
    EXPECT_TRUE(isPathToQbFileValid(lower.wstring()));
    EXPECT_TRUE(isPathToQbFileValid(upper.wstring()));
    EXPECT_FALSE(isPathToQbFileValid(backup.wstring()));
    EXPECT_FALSE(isPathToQbFileValid(L""));
    // The file system would stop at the NUL and open another file than the one checked.
    const auto text = writeCompany(json::object(), ".txt");
    EXPECT_FALSE(isPathToQbFileValid(text.wstring() + L'\0' + L".qbw"));
    EXPECT_FALSE(isPathToQbFileValid(lower.wstring() + L'\0'));
    // Windows-form text names the same file.
    std::wstring windowsForm = lower.wstring();
    std::replace(windowsForm.begin(), windowsForm.end(), L'/', L'\\');
    EXPECT_TRUE(isPathToQbFileValid(windowsForm));

    // connect accepts the upper-case extension and the backslash form of the same path, and
    // rejects the backup file as a client error.
    EXPECT_EQ(send("connect", {{"file", upper.string()}}), R"({"connectionStatus":"CONNECTED"})");
    EXPECT_EQ(send("connect", {{"file", withBackslashes(lower)}}),
              R"({"connectionStatus":"CONNECTED"})");
    EXPECT_EQ(json::parse(send("connect", {{"file", backup.string()}}))["type"], "client");
}

TEST_F(DispatchTest, StartDateDefaultsToNineteenSeventy) {
    const std::string file = writeCompany().string();
    // A missing key, an empty string, a word, an impossible day, trailing text and a dotted
    // day-first form all leave the start date at its default.
    const std::vector<json> unreadable = {json::object(),          {{"date", ""}},
                                          {{"date", "soon"}},      {{"date", "2023-02-30"}},
                                          {{"date", "2023-1-5x"}}, {{"date", "05.01.2023"}}};
    for (json data : unreadable) {
        data["file"] = file;
        // readCommonSets takes the whole message with its data member, as the dispatcher receives
        // it.
        EXPECT_EQ(readCommonSets({{"data", data}}).startDate, dt::Date::UNIX1970) << data.dump();
    }
    // A leap day in a leap year is read; the other settings keep their defaults: no orders-from
    // date, no forced dialog, and class lookup on.
    const CommonSets sets = readCommonSets({{"data", {{"file", file}, {"date", "2024-02-29"}}}});
    EXPECT_EQ(sets.startDate, dt::ymd(2024, 2, 29));
    EXPECT_EQ(sets.ordersFromDate, dt::Date::ZERO);
    EXPECT_FALSE(sets.forceDialog);
    EXPECT_TRUE(sets.classLookup);
}

TEST_F(DispatchTest, WronglyTypedArgumentsAreInternalErrors) {
    const std::string file = writeCompany().string();
    // Arguments of the wrong JSON type are not converted; the nlohmann::json exception text goes
    // back as an internal error, unlike the client error for a rejected file.
    const std::string notString =
        "QBERR:[json.exception.type_error.302] type must be string, but is ";
    // A date that is present must be a string, even though a missing or unreadable one falls back
    // to a default; null is not treated as missing.
    EXPECT_EQ(send("connect", {{"file", file}, {"date", 20240101}}),
              qbErr(notString + "number", "internal"));
    EXPECT_EQ(send("connect", {{"file", file}, {"date", nullptr}}),
              qbErr(notString + "null", "internal"));
    EXPECT_EQ(send("connect", {{"file", 7}}), qbErr(notString + "number", "internal"));
    EXPECT_EQ(send("connect", json::object()),
              qbErr("QBERR:[json.exception.out_of_range.403] key 'file' not found", "internal"));
    EXPECT_EQ(send(json{{"method", "connect"}}),
              qbErr("QBERR:[json.exception.out_of_range.403] key 'data' not found", "internal"));
    // start_import requires group, and forcedialog, when given, must be a JSON boolean.
    EXPECT_EQ(send("start_import", {{"file", file}}),
              qbErr("QBERR:[json.exception.out_of_range.403] key 'group' not found", "internal"));
    EXPECT_EQ(send("start_import", {{"file", file}, {"group", "day"}, {"forcedialog", "yes"}}),
              qbErr("QBERR:[json.exception.type_error.302] type must be boolean, but is string",
                    "internal"));
    EXPECT_EQ(send("export_data", {{"file", file}}),
              qbErr("QBERR:[json.exception.out_of_range.403] key 'orders' not found", "internal"));
    EXPECT_EQ(send("export_data", {{"file", file}, {"orders", {{"id", 1}}}}),
              qbErr("QBERR:[json.exception.type_error.302] type must be array, but is object",
                    "internal"));
    // The entry is well formed except that its type names no known order type.
    json entry = {{"itemCode", "Widget"},
                  {"location", ""},
                  {"vendorCode", "Bolt"},
                  {"orderQty", 5},
                  {"id", 7},
                  {"type", "Bogus"},
                  {"arrivalDate", "2024-05-01"}};
    // The unknown type ends with an empty optional being read, and its exception text comes back
    // as an internal error.
    EXPECT_EQ(send("export_data", {{"file", file}, {"orders", {entry}}}),
              qbErr("QBERR:bad optional access", "internal"));
    // With a valid type, the missing vendorCode is reported by its key name.
    entry["type"] = "Purchase";
    entry.erase("vendorCode");
    EXPECT_EQ(
        send("export_data", {{"file", file}, {"orders", {entry}}}),
        qbErr("QBERR:[json.exception.out_of_range.403] key 'vendorCode' not found", "internal"));
}

TEST_F(DispatchTest, ConnectReportsWhatQuickBooksRefused) {
    const std::string file = writeCompany().string();
    EXPECT_EQ(send("connect", {{"file", file}}), R"({"connectionStatus":"CONNECTED"})");
    // faultPlan makes the simulated BeginSession fail once with this HRESULT; connect answers with
    // its fixed login message, not the raw code.
    qbfc::faultPlan().add(
        qbfc::CallFault("IQBSessionManager.BeginSession", static_cast<HRESULT>(0x8004041DU), 1));
    EXPECT_EQ(send("connect", {{"file", file}}),
              frame({{"connectionStatus", "CONNECTION_ERROR"},
                     {"errorMessage", "Cannot log into QuickBooks file. Usually it happens when no "
                                      "permissions given for our software, or the file is not open "
                                      "in QuickBooks."},
                     {"type", "internal"}}));
    // The fault was for the first call only: the next "connect" succeeds.
    EXPECT_EQ(send("connect", {{"file", file}}), R"({"connectionStatus":"CONNECTED"})");

    // A failure that is no QuickBooks refusal is told by what was thrown.
    qbfc::faultPlan().add(qbfc::CallFault("IQBSessionManager.QBAuthPreferences", E_FAIL, 1));
    // The connection status and type match the refusal case; only errorMessage differs.
    EXPECT_EQ(send("connect", {{"file", file}}), frame({{"connectionStatus", "CONNECTION_ERROR"},
                                                        {"errorMessage", "Invalid pointer"},
                                                        {"type", "internal"}}));
}

TEST_F(DispatchTest, QuickBooksErrorOnImportIsAClientError) {
    const std::string file = writeCompany().string();
    // This injected BeginSession failure makes start_import reply with a fixed client error
    // instead of the connection-error frame that connect sends.
    qbfc::faultPlan().add(
        qbfc::CallFault("IQBSessionManager.BeginSession", static_cast<HRESULT>(0x80040408U)));
    EXPECT_EQ(send("start_import", {{"file", file}, {"group", "week"}}),
              qbErr("QBERR:Cannot start QuickBooks.", "client"));
    // The failed import still leaves a queue, holding just the end marker.
    EXPECT_EQ(send("continue_import", {{"status", "resend"}}), endMarker);
}

TEST_F(DispatchTest, NoAnswerFromQuickBooksIsAnInternalError) {
    const std::string file = writeCompany().string();
    // A response set that comes back as nothing is reported as an internal error, not a client
    // one.
    qbfc::faultPlan().add(qbfc::ResponseSetFault(qbfc::ResponseSetFault::Shape::Missing));
    EXPECT_EQ(send("start_import", {{"file", file}, {"group", "month"}}),
              qbErr("QBERR:Cannot connect to QuickBooks", "internal"));
}

TEST_F(DispatchTest, ComErrorOnImportIsAnInternalError) {
    const std::string file = writeCompany().string();
    // The host query is answered; the next set comes back as nothing at all.
    qbfc::faultPlan().add(qbfc::ResponseSetFault(qbfc::ResponseSetFault::Shape::Missing, 2));
    // Here the thrown error's text is passed through, unlike the fixed message in the test above.
    EXPECT_EQ(send("start_import", {{"file", file}, {"group", "month"}}),
              qbErr("QBERR:Invalid pointer", "internal"));
    // The handler's state stays usable.
    EXPECT_EQ(send("continue_import", {{"status", "resend"}}), endMarker);
    // A connect after the failed import opens a session normally.
    EXPECT_EQ(send("connect", {{"file", file}}), R"({"connectionStatus":"CONNECTED"})");
}

TEST_F(DispatchTest, ImportOfAnEmptyCompanyEndsWithTheEndMarkerOnly) {
    const std::string file = writeCompany().string();
    // An empty company gives END at once, and the queue then holds only the end marker.
    EXPECT_EQ(send("start_import", {{"file", file}, {"group", "Week"}, {"date", "2020-01-01"}}),
              R"({"connectionStatus":"END"})");
    // The import stores the parsed start date, the grouping and the dialog flag on the importer;
    // an absent forcedialog means false.
    EXPECT_EQ(manager->qbImporter().startDate, dt::ymd(2020, 1, 1));
    // The capitalised "Week" leaves the importer with the month grouper.
    EXPECT_EQ(manager->qbImporter().grouper, &im::DateGrouper::get(im::DateGrouping::Month));
    EXPECT_FALSE(manager->qbImporter().forceDialog);
    EXPECT_EQ(send("continue_import", {{"status", "resend"}}), endMarker);
}

TEST_F(DispatchTest, ImportQueuesTheCompanyRecordsKindAfterKind) {
    // Only the last segment of the full name "Tools:Hammer" becomes itemCode, and quantityOnHand
    // is read as onHand 3.0.
    const std::string file =
        writeCompany({{"items", {{{"fullName", "Tools:Hammer"}, {"quantityOnHand", 3}}}},
                      {"currencies", {{{"name", "US Dollar"}, {"code", "USD"}}}}})
            .string();
    // forcedialog true is stored, and group "day" selects the day grouper.
    EXPECT_EQ(send("start_import", {{"file", file}, {"group", "day"}, {"forcedialog", true}}),
              R"({"connectionStatus":"END"})");
    EXPECT_TRUE(manager->qbImporter().forceDialog);
    EXPECT_EQ(manager->qbImporter().grouper, &im::DateGrouper::get(im::DateGrouping::Day));
    const json items = json::parse(send("continue_import", {{"status", "resend"}}));
    EXPECT_EQ(items["entityType"], "Items");
    ASSERT_EQ(items["data"].size(), 1U);
    EXPECT_EQ(items["data"][0]["itemCode"], "Hammer");
    EXPECT_EQ(items["data"][0]["onHand"], 3.0);
    const json currencies = json::parse(send("continue_import", {{"status", "continue"}}));
    EXPECT_EQ(currencies["entityType"], "Currencies");
    EXPECT_EQ(send("continue_import", {{"status", "continue"}}), endMarker);
    // The records went into the queue; the importer holds none any more.
    EXPECT_TRUE(manager->qbImporter().items.empty());
}

TEST_F(DispatchTest, ExportReplyCarriesTheConfirmedIds) {
    const std::string file =
        writeCompany({{"items", {{{"fullName", "Widget"}}}}, {"vendors", {{{"name", "Bolt"}}}}})
            .string();
    // With no orders, the export reports an empty confirmed list and END.
    EXPECT_EQ(send("export_data", {{"file", file}, {"orders", json::array()}}),
              R"({"confirmedTransactions":[],"connectionStatus":"END","errorMessage":""})");
    const json entry = {{"itemCode", "Widget"},
                        {"location", ""},
                        {"vendorCode", "Bolt"},
                        {"orderQty", 5},
                        {"id", 7},
                        {"type", "Purchase"},
                        {"arrivalDate", "2024-05-01"}};
    // The order's id 7 comes back as confirmed; the item and vendor it names exist in the company
    // written above.
    EXPECT_EQ(send("export_data", {{"file", file}, {"orders", {entry}}}),
              R"({"confirmedTransactions":[7],"connectionStatus":"END","errorMessage":""})");
    // An export clears the forced dialog, and leaves the queue alone.
    EXPECT_FALSE(manager->qbImporter().forceDialog);
    EXPECT_TRUE(manager->queue().empty());
}

} // namespace
} // namespace dispatchtest

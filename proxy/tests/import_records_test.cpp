/*
 * Checks the JSON form of the import record types and how order entries are read from JSON. Each
 * record's conversion to nlohmann::json is compared with a compact golden dump. A typed test over
 * all eleven record types checks that a default-constructed record still writes every member in
 * its empty form. The order-kind tables are checked by name, code and parse. QbEntry's from_json
 * is driven from one valid entry that each case changes by one key, and each bad case is matched
 * against the exact exception kind, library error id and message it raises.
 */
#include "common/u_JsonUtils.h"
#include "proxy/import_records.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// Shared NaN input; the goldens expect each non-finite double to be written as JSON null.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Golden texts are compact dumps: members sorted by key, UTF-8 text, NaN as null, 5 as 5.0.

TEST(ImportRecordsJson, ItemInfo) {
    // Filled member by member, so any member left unset keeps its default; the golden has exactly
    // these ten keys.
    ItemInfo r;
    r.itemCode = L"C";
    r.itemDesc = L"Blue caf\u00e9 chair";
    r.salesPrice = 12.5;
    r.buyPrice = 5;
    // A NaN member is still written, as null, so its key stays present instead of being dropped.
    r.averageBuyPrice = nan;
    r.onHand = -3.25;
    r.vendor = L"Acme:East";
    r.isActive = true;
    // customFields is written as an array of two-element [name, value] arrays, not as a JSON
    // object.
    r.customFields = {{L"Colour", L"Blue"}};
    r.categoryHierarchy = {L"A", L"B"};
    // The byte escape sits in an ordinary literal between raw literals because raw strings do not
    // process escapes; adjacent literals are joined into one string.
    EXPECT_EQ(json(r).dump(),
              R"({"averageBuyPrice":null,"buyPrice":5.0,"categoryHierarchy":["A","B"],)"
              R"("customFields":[["Colour","Blue"]],"isActive":true,"itemCode":"C",)"
              R"("itemDesc":"Blue caf)"
              "\xc3\xa9"
              R"( chair","onHand":-3.25,"salesPrice":12.5,"vendor":"Acme:East"})");
}

TEST(ImportRecordsJson, Bom) {
    // The aggregate's positional order is itemCode, isActive, componentCode, componentQty, as the
    // golden's values show.
    const Bom r{L"Table", true, L"Leg", 4};
    EXPECT_EQ(json(r).dump(),
              R"({"componentCode":"Leg","componentQty":4.0,"isActive":true,"itemCode":"Table"})");
}

TEST(ImportRecordsJson, Currency) {
    // Positional order: name, code, isActive.
    const Currency r{L"Euro", L"EUR", true};
    EXPECT_EQ(json(r).dump(), R"({"code":"EUR","isActive":true,"name":"Euro"})");
}

TEST(ImportRecordsJson, Location) {
    // A character outside the 16-bit range is one wide unit here and four bytes of UTF-8.
    const Location r{L"Warehouse \u00d6st \U0001F4E6", L"Main", false};
    EXPECT_EQ(json(r).dump(), "{\"isActive\":false,\"name\":\"Warehouse \xc3\x96st "
                              "\xf0\x9f\x93\xa6\",\"parentName\":\"Main\"}");
}

TEST(ImportRecordsJson, OnHand) {
    // The fields run bomItemCode, regularItemCode, siteRef, siteLocationRef, qtyOnHand; an empty
    // code is still written as an empty string.
    const OnHand r{L"Kits:Table", L"", L"Main", L"Main:Bin 1", 12.75};
    EXPECT_EQ(json(r).dump(), R"({"bomItemCode":"Kits:Table","qtyOnHand":12.75,)"
                              R"("regularItemCode":"","siteLocationRef":"Main:Bin 1",)"
                              R"("siteRef":"Main"})");
}

TEST(ImportRecordsJson, PurchaseOrder) {
    PurchaseOrder r;
    r.sourceFrom = L"Acme";
    r.orderNumber = L"PO-17";
    r.qty = 10;
    r.receivedQty = 2.5;
    r.itemCode = L"Leg";
    r.siteRef = L"Main";
    r.siteLocationRef = L"Bin 1";
    r.createDate = dt::ymd(2025, 7, 6);
    // The zero date is written as an empty string, not left out.
    r.expectedDate = dt::Date::ZERO;
    r.isManuallyClosed = true;
    r.toShipEntityListId = L"80000001-1234";
    r.toShipEntityFullName = L"Plant";
    r.other1 = L"rush";
    r.other2 = L"";
    // A NaN rate gives null, like any other non-finite double.
    r.rate = nan;
    r.className = L"Retail:East";
    EXPECT_EQ(json(r).dump(),
              R"({"className":"Retail:East","createDate":"2025-07-06","expectedDate":"",)"
              R"("isManuallyClosed":true,"itemCode":"Leg","orderNumber":"PO-17","other1":"rush",)"
              R"("other2":"","qty":10.0,"rate":null,"receivedQty":2.5,"siteLocationRef":"Bin 1",)"
              R"("siteRef":"Main","sourceFrom":"Acme","toShipEntityFullName":"Plant",)"
              R"("toShipEntityListId":"80000001-1234"})");
}

TEST(ImportRecordsJson, SalesOrder) {
    SalesOrder r;
    r.orderNumber = L"SO-5";
    r.qty = 3;
    r.invoicedQty = 1;
    r.itemCode = L"Chair";
    r.siteRef = L"Main";
    r.siteLocationRef = L"";
    r.createDate = dt::ymd(2025, 1, 31);
    r.expectedDate = dt::ymd(2025, 2, 3);
    r.isManuallyClosed = false;
    r.other = L"gift";
    r.customer = L"Smith:Home";
    r.address1 = L"Ann Smith";
    r.address2 = L"1 Main St";
    r.address3 = L"Springfield";
    // An empty address line is kept as an empty string, so all five address keys appear.
    r.address4 = L"";
    r.address5 = L"USA";
    r.className = L"Retail";
    EXPECT_EQ(json(r).dump(),
              R"({"address1":"Ann Smith","address2":"1 Main St","address3":"Springfield",)"
              R"("address4":"","address5":"USA","className":"Retail","createDate":"2025-01-31",)"
              R"("customer":"Smith:Home","expectedDate":"2025-02-03","invoicedQty":1.0,)"
              R"("isManuallyClosed":false,"itemCode":"Chair","orderNumber":"SO-5","other":"gift",)"
              R"("qty":3.0,"siteLocationRef":"","siteRef":"Main"})");
}

TEST(ImportRecordsJson, Transaction) {
    // Only some members are set; address2 to address5 keep their defaults and are written as empty
    // strings.
    Transaction r;
    r.documentType = L"Invoice";
    // A leap day in a leap year is a valid date and is written in full.
    r.documentDate = dt::ymd(2024, 2, 29);
    r.currency = L"US Dollar";
    r.orderNumber = L"INV-9";
    r.itemCode = L"Chair";
    r.customer = L"Home";
    r.siteRef = L"Main";
    r.siteLocationRef = L"Bin 2";
    // A negative change is kept as given and, like every number in these records, dumped as a
    // double.
    r.onHandChange = -2;
    r.exchangeRate = 1;
    r.amount = 199.98;
    r.isPending = true;
    r.address1 = L"Ann";
    EXPECT_EQ(json(r).dump(),
              R"({"address1":"Ann","address2":"","address3":"","address4":"","address5":"",)"
              R"("amount":199.98,"currency":"US Dollar","customer":"Home",)"
              R"("documentDate":"2024-02-29","documentType":"Invoice","exchangeRate":1.0,)"
              R"("isPending":true,"itemCode":"Chair","onHandChange":-2.0,"orderNumber":"INV-9",)"
              R"("siteLocationRef":"Bin 2","siteRef":"Main"})");
}

TEST(ImportRecordsJson, ManufactureOrder) {
    // Positional order puts isPending before isComponent: the false goes to isPending and the true
    // to isComponent, as the golden shows.
    const ManufactureOrder r{
        dt::ymd(2025, 3, 1), L"B-3", L"Leg", L"Main", L"Bin 1", 8, false, true};
    EXPECT_EQ(json(r).dump(),
              R"({"documentDate":"2025-03-01","isComponent":true,"isPending":false,)"
              R"("itemCode":"Leg","orderNumber":"B-3","qty":8.0,"siteLocationRef":"Bin 1",)"
              R"("siteRef":"Main"})");
}

TEST(ImportRecordsJson, InventoryAdjustments) {
    // Order: documentDate, orderNumber, itemCode, siteRef, siteLocationRef, qty; the zero date
    // gives an empty documentDate.
    const InventoryAdjustments r{dt::Date::ZERO, L"ADJ-1", L"Leg", L"Main", L"", -1.5};
    EXPECT_EQ(json(r).dump(),
              R"({"documentDate":"","itemCode":"Leg","orderNumber":"ADJ-1","qty":-1.5,)"
              R"("siteLocationRef":"","siteRef":"Main"})");
}

TEST(ImportRecordsJson, TransferOrder) {
    // Positional order puts the destination first: Store and Shelf A become toSiteRef and
    // toSiteLocationRef, while Main and Bin 1 become fromSiteRef and fromSiteLocationRef.
    const TransferOrder r{
        dt::ymd(2025, 12, 31), L"TR-2", L"Chair", L"Store", L"Shelf A", L"Main", L"Bin 1", 6};
    EXPECT_EQ(json(r).dump(),
              R"({"documentDate":"2025-12-31","fromSiteLocationRef":"Bin 1",)"
              R"("fromSiteRef":"Main","itemCode":"Chair","orderNumber":"TR-2","qty":6.0,)"
              R"("toSiteLocationRef":"Shelf A","toSiteRef":"Store"})");
}

// A record that its reader left untouched still has every member, each in its empty form.
template <class Record, std::size_t Members>
struct RecordOf {
    using Type = Record;
    // The number of keys the record's JSON object must have; a member added to a record without
    // updating this count fails the test.
    static constexpr std::size_t members = Members;
};

// Typed fixture; each instantiation takes one RecordOf as TypeParam.
template <typename Case>
class ImportRecordsEmpty : public testing::Test {};

using RecordTypes = testing::Types<RecordOf<ItemInfo, 10>, RecordOf<Bom, 4>, RecordOf<Currency, 3>,
                                   RecordOf<Location, 3>, RecordOf<OnHand, 5>,
                                   RecordOf<PurchaseOrder, 16>, RecordOf<SalesOrder, 17>,
                                   RecordOf<Transaction, 17>, RecordOf<ManufactureOrder, 8>,
                                   RecordOf<InventoryAdjustments, 6>, RecordOf<TransferOrder, 8>>;
TYPED_TEST_SUITE(ImportRecordsEmpty, RecordTypes);

TYPED_TEST(ImportRecordsEmpty, EveryMemberIsPresentAndEmpty) {
    // A value-initialized record, converted through its to_json by the json constructor.
    const json j = typename TypeParam::Type{};
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j.size(), TypeParam::members);
    for (const auto& item : j.items()) {
        const std::string& key = item.key();
        const json& value = item.value();
        // A number counts as empty only when it is stored as floating point and equals zero, so an
        // integer 0 would fail; dates count through their empty-string form.
        const bool empty = (value.is_string() && value.get<std::string>().empty()) ||
                           (value.is_number_float() && value.get<double>() == 0.0) ||
                           value == json(false) || value == json::array();
        // The key and the dumped value name the member that broke the rule.
        EXPECT_TRUE(empty) << key << ": " << value.dump();
    }
}

// Fixes the exact empty text of one record, beside the typed check that accepts any empty form.
TEST(ImportRecordsJson, EmptyItemInfoGolden) {
    EXPECT_EQ(json(ItemInfo{}).dump(),
              R"({"averageBuyPrice":0.0,"buyPrice":0.0,"categoryHierarchy":[],"customFields":[],)"
              R"("isActive":false,"itemCode":"","itemDesc":"","onHand":0.0,"salesPrice":0.0,)"
              R"("vendor":""})");
}

TEST(ImportRecordsJson, NumbersThatAreNotFiniteAreNull) {
    for (const double value :
         {nan, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        // The code goes to regularItemCode, the second field; only qtyOnHand is checked.
        const OnHand r{L"", L"Leg", L"Main", L"", value};
        EXPECT_EQ(json(r)["qtyOnHand"].dump(), "null");
    }
    // A finite value is dumped in its shortest round-trip form, so 0.1 stays 0.1 and a large
    // magnitude takes exponent notation, as in -1e+21.
    EXPECT_EQ(json(OnHand{L"", L"Leg", L"Main", L"", 0.1})["qtyOnHand"].dump(), "0.1");
    EXPECT_EQ(json(OnHand{L"", L"Leg", L"Main", L"", -1e21})["qtyOnHand"].dump(), "-1e+21");
}

TEST(ImportRecordsJson, DatesAreStdTextOrEmptyWhenInvalid) {
    Transaction r;
    // Valid dates are written as year, month and day joined by hyphens; the zero date and invalid
    // dates give an empty string, and the last day of 1581 is rejected while the first of 1582 is
    // accepted.
    const std::vector<std::pair<dt::Date, std::string>> cases = {
        {dt::ymd(2025, 7, 6), "2025-07-06"},
        {dt::ymd(1582, 1, 1), "1582-01-01"},
        {dt::Date::ZERO, ""},
        {dt::ymd(2025, 2, 29), ""}, // not a leap year
        {dt::ymd(1581, 12, 31), ""},
        {dt::ymd(2025, 13, 1), ""},
    };
    for (const auto& [date, text] : cases) {
        // One record is reused, so each case overwrites the previous date before converting.
        r.documentDate = date;
        EXPECT_EQ(json(r)["documentDate"], text) << text;
    }
}

TEST(ImportRecordsJson, TwoCustomFieldsAreTwoPairs) {
    ItemInfo r;
    // The second name has non-ASCII characters and an empty value; both must survive conversion.
    r.customFields = {{L"Colour", L"Blue"}, {L"Gr\u00f6\u00dfe", L""}};
    const json fields = json(r)["customFields"];
    ASSERT_TRUE(fields.is_array());
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& pair : fields) {
        ASSERT_TRUE(pair.is_array());
        // Each pair must be exactly [name, value].
        ASSERT_EQ(pair.size(), 2u);
        pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    // The pairs come in the map's order, which is not fixed.
    std::sort(pairs.begin(), pairs.end());
    // The literal is split after the last escape because a hex escape would otherwise take the
    // following e, itself a hex digit, into the same escape.
    const std::vector<std::pair<std::string, std::string>> expected = {{"Colour", "Blue"},
                                                                       {"Gr\xc3\xb6\xc3\x9f"
                                                                        "e",
                                                                        ""}};
    EXPECT_EQ(pairs, expected);
}

TEST(ImportRecordsJson, ConvertsByAssignmentAndInsideContainers) {
    json j;
    // Assignment goes through the same to_json as construction.
    j = Currency{L"Euro", L"EUR", true};
    EXPECT_EQ(j["code"], "EUR");

    // A page's "data" is the array of its records in vector order.
    const std::vector<Currency> page = {{L"Euro", L"EUR", true}, {L"Yen", L"JPY", false}};
    // A vector of records converts element by element into a JSON array.
    const json data = page;
    ASSERT_TRUE(data.is_array());
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0]["name"], "Euro");
    EXPECT_EQ(data[1]["name"], "Yen");
    EXPECT_EQ(data[1]["isActive"], false);
}

// Order kinds.

static_assert(sizeof(im::OrderType) == 1 && sizeof(im::BackorderType) == 1);

TEST(ImportRecordsOrderTypes, NamesAndCodes) {
    // Four order kinds; the integer passed to enumName below indexes this name table.
    ASSERT_EQ(im::orderTypeLongNames.size(), 4u);
    EXPECT_EQ(enumName(im::OrderType::None), "None");
    EXPECT_EQ(enumName(im::OrderType::Purchase), "Purchase");
    EXPECT_EQ(enumName(im::OrderType::Manufacture), "Manufacture");
    EXPECT_EQ(enumName(im::OrderType::Transfer), "Transfer");
    // Looking up by the raw integer 2 gives the third name.
    EXPECT_EQ(enumName<im::OrderType>(2ULL), "Manufacture");
    // enumNames returns the table itself, not a copy, which the address comparison checks.
    EXPECT_EQ(&enumNames<im::OrderType>(), &im::orderTypeLongNames);

    EXPECT_EQ(&enumCodes<im::OrderType>(), &im::orderTypeCodes);
    // Each code is four characters; index 0, for None, is made of dashes.
    const std::vector<std::string> orderCodes = {"----", "purc", "work", "tran"};
    for (std::size_t i = 0; i < orderCodes.size(); ++i) {
        EXPECT_EQ(im::orderTypeCodes[i].str(), orderCodes[i]);
    }
    EXPECT_EQ(enumCode(im::OrderType::Manufacture).str(), "work");
    // First character in the lowest byte.
    EXPECT_EQ(enumCode(im::OrderType::Purchase).value(), 0x63727570u);

    // Backorder codes come from their own table; the text tran also appears among the order codes.
    EXPECT_EQ(&enumCodes<im::BackorderType>(), &im::backorderTypeCodes);
    EXPECT_EQ(enumCode(im::BackorderType::Other).str(), "othr");
    EXPECT_EQ(enumCode(im::BackorderType::Transfer).str(), "tran");
    EXPECT_EQ(enumCode(im::BackorderType::Sale).str(), "sale");
    EXPECT_EQ(enumCode(im::BackorderType::Manufacture).str(), "manu");
}

TEST(ImportRecordsOrderTypes, ParsingIsExact) {
    // Parsing matches the long names exactly.
    EXPECT_EQ(parseEnum<im::OrderType>("Transfer"), im::OrderType::Transfer);
    EXPECT_EQ(parseEnum<im::OrderType>("None"), im::OrderType::None);
    // With a fallback, an unknown name returns the fallback instead of an empty optional; Work is
    // not a long name even though work is Manufacture's code.
    EXPECT_EQ(parseEnum<im::OrderType>("Work", im::OrderType::Purchase), im::OrderType::Purchase);
    // Case and trailing blanks count: names are neither folded nor trimmed.
    EXPECT_FALSE(parseEnum<im::OrderType>("purchase").has_value());
    EXPECT_FALSE(parseEnum<im::OrderType>("Purchase ").has_value());

    auto type = im::OrderType::Manufacture;
    // A failed parse returns false and still overwrites the target, here with None.
    EXPECT_FALSE(parseEnumOk("transfer", type));
    EXPECT_EQ(type, im::OrderType::None);
    EXPECT_TRUE(parseEnumOk("Manufacture", type));
    EXPECT_EQ(type, im::OrderType::Manufacture);
}

// Order entries of "export_data".

json validEntry() {
    // Every key is set so the entry reads without error; the tests change or remove one key at a
    // time.
    return {{"itemCode", "Leg"},
            {"location", "Main:Bin 1"},
            {"vendorCode", "Acme"},
            {"orderQty", 12.5},
            {"id", 4021},
            {"type", "Purchase"},
            {"arrivalDate", "2025-07-06"}};
}

TEST(QbEntryFromJson, ReadsEveryMember) {
    json j = validEntry();
    // UTF-8 input, including a four-byte sequence, must come out as the same wide characters.
    j["itemCode"] = "Caf\xc3\xa9 \xf0\x9f\x93\xa6";
    j["extra"] = {1, 2, 3}; // ignored
    const auto e = j.get<QbEntry>();
    EXPECT_EQ(e.itemCode, L"Caf\u00e9 \U0001F4E6");
    EXPECT_EQ(e.location, L"Main:Bin 1");
    EXPECT_EQ(e.vendorCode, L"Acme");
    EXPECT_EQ(e.orderQty, 12.5);
    // id is read as an unsigned 64-bit integer.
    EXPECT_EQ(e.id, 4021u);
    EXPECT_EQ(e.type, im::OrderType::Purchase);
    EXPECT_EQ(e.arrivalDate, dt::ymd(2025, 7, 6));
}

TEST(QbEntryFromJson, EveryOrderTypeName) {
    const std::vector<std::pair<std::string, im::OrderType>> cases = {
        {"None", im::OrderType::None},
        {"Purchase", im::OrderType::Purchase},
        {"Manufacture", im::OrderType::Manufacture},
        {"Transfer", im::OrderType::Transfer},
    };
    for (const auto& [name, type] : cases) {
        json j = validEntry();
        // Every long name of the enum is accepted as type.
        j["type"] = name;
        EXPECT_EQ(j.get<QbEntry>().type, type) << name;
    }
}

TEST(QbEntryFromJson, NumbersOfEitherKind) {
    json j = validEntry();
    // An integer orderQty is accepted and read as a double.
    j["orderQty"] = 7;
    j["id"] = 12.9; // cut to its integer part
    auto e = j.get<QbEntry>();
    EXPECT_EQ(e.orderQty, 7.0);
    EXPECT_EQ(e.id, 12u);

    j["orderQty"] = -3;
    // The largest unsigned 64-bit value passes unchanged when given as an integer.
    j["id"] = std::numeric_limits<std::uint64_t>::max();
    e = j.get<QbEntry>();
    EXPECT_EQ(e.orderQty, -3.0);
    EXPECT_EQ(e.id, std::numeric_limits<std::uint64_t>::max());

    // Truncation toward zero makes -0.5 read as 0 instead of failing as negative, while -1.0 fails
    // in badEntries.
    j["id"] = json::parse("-0.5");
    EXPECT_EQ(j.get<QbEntry>().id, 0u);
    j["id"] = json::parse("18446744073709549568.0"); // the largest double below 2^64
    // That double is a whole number below 2^64, so it converts without loss; 2^64 itself fails.
    EXPECT_EQ(j.get<QbEntry>().id, 18446744073709549568u);
}

TEST(QbEntryFromJson, ArrivalDateThatIsNotAStdDateIsTheZeroDate) {
    // None of these is a plain year-month-day text: the set has wrong separators, trailing text, a
    // leading blank, a day past the month's end and a text with no separators.
    for (const char* text : {"", "tomorrow", "2025-02-30", "7/6/2025", "2025-07-06 10:00",
                             "2025-07-06x", "20250706", " 2025-07-06", "2025-7-6x"}) {
        json j = validEntry();
        j["arrivalDate"] = text;
        QbEntry e;
        // A non-zero start value shows that the reader overwrites the date with the zero date
        // instead of leaving it alone.
        e.arrivalDate = dt::ymd(2000, 1, 1);
        // A date text that cannot be read is not an error.
        ASSERT_NO_THROW(j.get_to(e)) << text;
        EXPECT_EQ(e.arrivalDate, dt::Date::ZERO) << text;
        EXPECT_FALSE(e.arrivalDate.isValid());
    }
}

TEST(QbEntryFromJson, ArrivalDateOfYearAndMonthIsTheFirstOfTheMonth) {
    // The date reader takes two numbers as a month, meant from its first day.
    json j = validEntry();
    j["arrivalDate"] = "2025-07";
    EXPECT_EQ(j.get<QbEntry>().arrivalDate, dt::ymd(2025, 7, 1));
    // A single-digit month and day are accepted, unlike the same text with a trailing character.
    j["arrivalDate"] = "2025-7-6";
    EXPECT_EQ(j.get<QbEntry>().arrivalDate, dt::ymd(2025, 7, 6));
}

// Which exception a bad entry must raise; BadOptional is what a type that is not a long name
// gives.
enum class Failure { OutOfRange, TypeError, BadOptional };

struct BadEntry {
    const char* label;
    json entry;
    Failure failure;
    int id;              // the JSON library's error id
    std::string message; // its what()
};

std::vector<BadEntry> badEntries() {
    // The valid entry with one key replaced.
    auto with = [](const char* key, json value) {
        json j = validEntry();
        j[key] = std::move(value);
        return j;
    };
    // The valid entry with one key removed.
    auto without = [](const char* key) {
        json j = validEntry();
        j.erase(key);
        return j;
    };
    // A missing key gives out_of_range 403 naming the key, and a wrong JSON type gives type_error
    // 302. An id that does not fit an unsigned 64-bit integer gives out_of_range 406 with the
    // dumped value, where NaN dumps as null and 2^64 as 1.8446744073709552e+19. A type that is not
    // a long name gives std::bad_optional_access, and an entry that is not an object gives
    // type_error 304 from at().
    return {
        {"no itemCode", without("itemCode"), Failure::OutOfRange, 403,
         "[json.exception.out_of_range.403] key 'itemCode' not found"},
        {"no location", without("location"), Failure::OutOfRange, 403,
         "[json.exception.out_of_range.403] key 'location' not found"},
        {"no id", without("id"), Failure::OutOfRange, 403,
         "[json.exception.out_of_range.403] key 'id' not found"},
        {"no arrivalDate", without("arrivalDate"), Failure::OutOfRange, 403,
         "[json.exception.out_of_range.403] key 'arrivalDate' not found"},
        {"itemCode number", with("itemCode", 5), Failure::TypeError, 302,
         "[json.exception.type_error.302] type must be string, but is number"},
        {"vendorCode null", with("vendorCode", nullptr), Failure::TypeError, 302,
         "[json.exception.type_error.302] type must be string, but is null"},
        {"orderQty text", with("orderQty", "5"), Failure::TypeError, 302,
         "[json.exception.type_error.302] type must be number, but is string"},
        {"orderQty boolean", with("orderQty", true), Failure::TypeError, 302,
         "[json.exception.type_error.302] type must be number, but is boolean"},
        {"id text", with("id", "4021"), Failure::TypeError, 302,
         "[json.exception.type_error.302] type must be number, but is string"},
        {"id boolean", with("id", false), Failure::TypeError, 302,
         "[json.exception.type_error.302] type must be number, but is boolean"},
        {"id negative", with("id", -1), Failure::OutOfRange, 406,
         "[json.exception.out_of_range.406] \"id\" -1 is not an unsigned 64-bit integer"},
        {"id negative float", with("id", -1.0), Failure::OutOfRange, 406,
         "[json.exception.out_of_range.406] \"id\" -1.0 is not an unsigned 64-bit integer"},
        {"id 2^64", with("id", 18446744073709551616.0), Failure::OutOfRange, 406,
         "[json.exception.out_of_range.406] \"id\" 1.8446744073709552e+19 is not an unsigned "
         "64-bit integer"},
        {"id NaN", with("id", std::numeric_limits<double>::quiet_NaN()), Failure::OutOfRange, 406,
         "[json.exception.out_of_range.406] \"id\" null is not an unsigned 64-bit integer"},
        {"type number", with("type", 1), Failure::TypeError, 302,
         "[json.exception.type_error.302] type must be string, but is number"},
        {"type lower case", with("type", "purchase"), Failure::BadOptional, 0, ""},
        {"type empty", with("type", ""), Failure::BadOptional, 0, ""},
        {"type code", with("type", "purc"), Failure::BadOptional, 0, ""},
        {"arrivalDate null", with("arrivalDate", nullptr), Failure::TypeError, 302,
         "[json.exception.type_error.302] type must be string, but is null"},
        {"arrivalDate number", with("arrivalDate", 20250706), Failure::TypeError, 302,
         "[json.exception.type_error.302] type must be string, but is number"},
        {"entry is an array", json::array({validEntry()}), Failure::TypeError, 304,
         "[json.exception.type_error.304] cannot use at() with array"},
        {"entry is null", json(), Failure::TypeError, 304,
         "[json.exception.type_error.304] cannot use at() with null"},
        {"entry is text", json("Leg"), Failure::TypeError, 304,
         "[json.exception.type_error.304] cannot use at() with string"},
    };
}

// Returns nothing when the entry raises exactly the expected failure; otherwise returns text that
// describes what happened instead, or no exception when conversion succeeds.
std::optional<std::string> failureOf(const BadEntry& bad) {
    QbEntry e;
    try {
        from_json(bad.entry, e);
    } catch (const json::out_of_range& error) {
        // Wrong kind: the prefix names the kind that was raised.
        if (bad.failure != Failure::OutOfRange) {
            return std::string("out_of_range: ") + error.what();
        }
        // Right kind but wrong id or message: the actual message is returned.
        if (error.id != bad.id || error.what() != bad.message) {
            return std::string(error.what());
        }
        return std::nullopt;
    } catch (const json::type_error& error) {
        if (bad.failure != Failure::TypeError) {
            return std::string("type_error: ") + error.what();
        }
        if (error.id != bad.id || error.what() != bad.message) {
            return std::string(error.what());
        }
        return std::nullopt;
    } catch (const std::bad_optional_access&) {
        if (bad.failure != Failure::BadOptional) {
            return std::string("bad_optional_access");
        }
        return std::nullopt;
    }
    return std::string("no exception");
}

TEST(QbEntryFromJson, BadEntriesRaiseTheirErrors) {
    for (const auto& bad : badEntries()) {
        const auto failure = failureOf(bad);
        // The streamed message is evaluated only when the expectation fails, so failure is
        // dereferenced only when it holds a value.
        EXPECT_FALSE(failure.has_value()) << bad.label << ": " << *failure;
    }
}

TEST(QbEntryFromJson, FirstFailureLeavesTheEntryPartlyFilled) {
    json j = validEntry();
    j["type"] = "purchase";
    QbEntry e;
    // type is read after itemCode and id but before arrivalDate, so the throw leaves the earlier
    // members filled and the later one at its default.
    EXPECT_THROW(from_json(j, e), std::bad_optional_access);
    EXPECT_EQ(e.itemCode, L"Leg");
    EXPECT_EQ(e.id, 4021u);
    // type keeps its default None because the failed parse never assigns it.
    EXPECT_EQ(e.type, im::OrderType::None);
    EXPECT_EQ(e.arrivalDate, dt::Date::ZERO);
}

TEST(QbEntryFromJson, OrdersArrayConvertsInOrder) {
    json second = validEntry();
    second["itemCode"] = "Chair";
    second["type"] = "Manufacture";
    const json orders = json::array({validEntry(), second});
    const auto entries = orders.get<std::vector<QbEntry>>();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].itemCode, L"Leg");
    EXPECT_EQ(entries[1].itemCode, L"Chair");
    EXPECT_EQ(entries[1].type, im::OrderType::Manufacture);

    // A JSON object is not an array, so the vector conversion raises type_error.
    EXPECT_THROW(json::object().get<std::vector<QbEntry>>(), json::type_error);
    // One bad element fails the whole array.
    second.erase("vendorCode");
    // The second element's missing vendorCode raises out_of_range, and no partial vector is
    // returned.
    EXPECT_THROW((json::array({validEntry(), second}).get<std::vector<QbEntry>>()),
                 json::out_of_range);
}

} // namespace

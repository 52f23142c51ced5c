#include "proxy/qb_proxy_manager.h"

#include "common/date_format.h"
#include "common/enum_names.h"
#include "common/str_encoding.h"
#include "common/u_DateParser.h"
#include "common/u_JsonUtils.h"
#include "proxy/date_grouper.h"
#include "proxy/qb_errors.h"
#include "system/file_system.h"
#include "system/im_QbProxyDefines.h"

#include <QString>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

nlohmann::json statusReply(im::QbProxyStatus status) {
    return {{"connectionStatus", std::string(enumName(status))}};
}

nlohmann::json qbError(const std::string& text, im::QbProxyErrorType type) {
    return qbd::errorJson(im::QbProxyStatus::QbErr, fmt::format("QBERR:{}", text), type);
}

// Runs one handler's steps and turns what they throw into the error reply.
template <class Steps>
std::invoke_result_t<Steps> handle(Steps&& steps) {
    using enum im::QbProxyErrorType;
    try {
        return steps();
    } catch (const _com_error& error) {
        return qbError(str::w2u(error.ErrorMessage()), Internal);
    } catch (const std::invalid_argument& error) {
        return qbError(error.what(), Client);
    } catch (const EQb& error) {
        return qbError(str::w2u(error.wwhat()), Client);
    } catch (const std::exception& error) {
        return qbError(error.what(), Internal);
    }
}

dt::Date readStartDate(const nlohmann::json& data) {
    std::wstring text;
    get_to_if_exists(data, "date", text);
    dt::Date date;
    dt::YearFormat yearFormat = dt::YearFormat::AsLayout;
    dt::TimePrecision precision = dt::TimePrecision::Day;
    // A failed parse may have written some fields; the default replaces them.
    if (!dt::parseDate(std::wstring_view(text), dt::DateFormat::STD, date, yearFormat, precision)) {
        return dt::Date::UNIX1970;
    }
    return date;
}

} // namespace

CoInit::CoInit() {
    if (CoInitialize(nullptr) != S_OK) {
        throw std::runtime_error("Cannot initialize COM.");
    }
    initialized = true;
}

CoInit::~CoInit() {
    if (initialized) {
        CoUninitialize();
    }
}

bool isPathToQbFileValid(std::wstring_view path) {
    // The file system and QuickBooks read a path up to its first NUL: a path holding one would
    // open another file than the one checked here.
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos) {
        return false;
    }
    const std::filesystem::path native(fsys::NativeName(path).str());
    // Throws for any failure other than a missing entry.
    if (!std::filesystem::exists(std::filesystem::status(native))) {
        return false;
    }
    return QString::fromStdString(native.extension().string()).toLower() == QLatin1String(".qbw");
}

CommonSets readCommonSets(const nlohmann::json& message) {
    const nlohmann::json& data = message.at("data");
    CommonSets sets;
    sets.file = data.at("file").get<std::wstring>();
    std::replace(sets.file.begin(), sets.file.end(), L'/', L'\\');
    if (!isPathToQbFileValid(sets.file)) {
        // An error text ends at a NUL; the path shows it as the symbol for NUL instead.
        std::wstring shown = sets.file;
        std::replace(shown.begin(), shown.end(), L'\0', L'\u2400');
        throw std::invalid_argument(fmt::format(
            "File \"{}\" does not exist or its extension is not .qbw", str::w2u(shown)));
    }
    sets.startDate = readStartDate(data);
    return sets;
}

QbProxyManager::QbProxyManager() = default;

nlohmann::json QbProxyManager::checkConnection(const nlohmann::json& message) {
    return handle([&] { return doConnect(readCommonSets(message)); });
}

nlohmann::json QbProxyManager::doConnect(const CommonSets& sets) {
    std::string reason;
    try {
        const QbImporter::Connection connection(importer, sets.file.c_str());
        return statusReply(im::QbProxyStatus::Connected);
    } catch (const _com_error& error) {
        reason = str::w2u(error.ErrorMessage());
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = "The connection to QuickBooks failed for an unknown reason.";
    }
    // QuickBooks' refusal has a text of its own; any other failure is told by what was thrown.
    if (!importer.lastErrorText.empty()) {
        reason = str::w2u(importer.lastErrorText);
    }
    return qbd::errorJson(im::QbProxyStatus::ConnectionError, reason,
                          im::QbProxyErrorType::Internal);
}

nlohmann::json QbProxyManager::startImport(const nlohmann::json& message) {
    // The queue of an earlier import is replaced once this one ends and cannot be walked
    // meanwhile: it is dropped now rather than held beside the new import's pages.
    std::deque<FrameText>().swap(pages);
    return handle([&] {
        CommonSets sets = readCommonSets(message);
        const nlohmann::json& data = message.at("data");
        const auto grouping =
            parseEnum(data.at("group").get<std::string>(), im::DateGrouping::Month);
        get_to_if_exists(data, "forcedialog", sets.forceDialog);
        return doImport(sets, grouping);
    });
}

nlohmann::json QbProxyManager::doImport(const CommonSets& sets, im::DateGrouping grouping) {
    importer.import(sets.file.c_str(), sets.startDate, sets.ordersFromDate,
                    im::DateGrouper::get(grouping), sets.forceDialog);
    return statusReply(im::QbProxyStatus::End);
}

nlohmann::json QbProxyManager::exportOrders(const nlohmann::json& message) {
    return handle([&] {
        const CommonSets sets = readCommonSets(message);
        return doExportOrders(sets, message.at("data"));
    });
}

nlohmann::json QbProxyManager::doExportOrders(const CommonSets& sets, const nlohmann::json& data) {
    const auto entries = data.at("orders").get<std::vector<QbEntry>>();
    const im::QbProxyExportResult result =
        importer.createOrders(entries, sets.startDate, sets.file.c_str(), sets.classLookup);
    return {{"confirmedTransactions", result.confirmedIds},
            {"connectionStatus", std::string(enumName(im::QbProxyStatus::End))},
            {"errorMessage", str::w2u(result.errorMessage)}};
}

Reply QbProxyManager::continueImport(const nlohmann::json& message) {
    return handle([&]() -> Reply {
        const auto status = message.at("data").at("status").get<std::string>();
        const auto parsed = parseEnum<im::QbProxyContinueImportStatus>(status);
        if (!parsed) {
            throw std::runtime_error(fmt::format("Unknown continue import status:{}", status));
        }
        // The queue is empty before the first import and once the end marker has been taken.
        if (*parsed == im::QbProxyContinueImportStatus::Continue && !pages.empty()) {
            pages.pop_front();
        }
        if (pages.empty()) {
            throw std::runtime_error("No import result is queued");
        }
        return pages.front();
    });
}

void QbProxyManager::serialize() {
    pages = importer.extractSerialized();
}

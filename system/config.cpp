#include "system/config.h"

#include "system/fd_io.h"
#include "system/file_system.h"
#include "system/ini_text.h"
#include "system/server_host.h"
#include "system/settings_folder_failure.h"
#include "system/unique_fd.h"

#include <QSettings>
#include <cerrno>
#include <cstdint>
#include <expected>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <spdlog/spdlog.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

const QString hostKey = QStringLiteral("Server/host");
const QString portKey = QStringLiteral("Server/port");
const QString securedKey = QStringLiteral("Server/secured");
const QString environmentKey = QStringLiteral("Frontegg/env");
const QString clientIdKey = QStringLiteral("Credentials/clientId");
const QString secretKey = QStringLiteral("Credentials/secret");

// The file as the system names it ('\' delimiters of a Windows-form path become '/').
std::string nativeName(const QString& path) {
    return fsys::NativeName(path.toStdString()).str();
}

class SettingsFile {
public:
    explicit SettingsFile(const QString& path)
        : settings_(QString::fromStdString(nativeName(path)), QSettings::IniFormat) {
        settings_.setIniCodec("UTF-8");
    }

    QSettings& settings() { return settings_; }

    // Applies the value only when the file holds the key.
    template <typename Assign>
    void read(const QString& key, Assign&& assign) {
        if (settings_.contains(key)) {
            assign(settings_.value(key));
        }
    }

private:
    QSettings settings_;
};

// A value as a person wrote it; the library reads a value with commas as a list.
QString writtenText(const QVariant& value) {
    if (value.userType() == QMetaType::QStringList) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    return value.toString();
}

std::string quoted(const QString& key) {
    std::string text(1, '"');
    text += key.toStdString();
    text += '"';
    return text;
}

std::string quoted(const std::vector<QString>& keys) {
    std::string text;
    for (const QString& key : keys) {
        text += (text.empty() ? "" : ", ") + quoted(key);
    }
    return text;
}

// The library reads a file saved as UTF-16 as holding no keys, and a save would write its bytes
// back as junk keys: such a file is neither read nor saved.
std::string savedAsUtf16(const QString& path) {
    return "The settings file \"" + nativeName(path) + "\" is saved as UTF-16 (\"Unicode\")";
}

// Whether the file, links followed as the library follows them, is UTF-16 text; a file that
// cannot be read gives false, and the library finds it unreadable.
bool isSavedAsUtf16(const std::string& file) {
    const sys::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    const std::expected<std::string, int> text = sys::readAll(fd.get());
    return text && isUtf16Text(*text);
}

QVariantMap valuesIn(const QSettings& settings) {
    QVariantMap values;
    for (const QString& key : settings.allKeys()) {
        values.insert(key, settings.value(key));
    }
    return values;
}

// What the edit changed: the keys it set, with their values, and the keys it removed. Taken as
// differences from what the settings library read of the copy, so that a key set to the value
// it had counts as kept, which it is.
struct SettingsChanges {
    QVariantMap set;
    QStringList removed;
};

SettingsChanges changesBetween(const QVariantMap& before, const QVariantMap& after) {
    SettingsChanges changes;
    for (auto value = after.cbegin(); value != after.cend(); ++value) {
        const auto old = before.constFind(value.key());
        if (old == before.cend() || old.value() != value.value() ||
            old.value().userType() != value.value().userType()) {
            changes.set.insert(value.key(), value.value());
        }
    }
    for (auto value = before.cbegin(); value != before.cend(); ++value) {
        if (!after.contains(value.key())) {
            changes.removed.append(value.key());
        }
    }
    return changes;
}

// Why the library cannot write the values after the edit, or nothing: a value set of a type that
// it stores in a binary form, which cannot be checked, or a character that it cannot write.
std::optional<std::string> whyNotWritable(const QVariantMap& values,
                                          const SettingsChanges& changes) {
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        const std::optional<IniValue> stored = iniValueOf(value.value());
        if (!stored) {
            if (changes.set.contains(value.key())) {
                return "The value of " + quoted(value.key()) +
                       " is of a type that cannot be checked";
            }
            continue;
        }
        if (const auto character = unwritableCharacterIn(*stored)) {
            constexpr char32_t firstBeyondThePlane = 0x10000;
            return fmt::format("The value of {} holds U+{:04X}, {} beyond the Basic Multilingual "
                               "Plane, which the settings file cannot hold",
                               quoted(value.key()), static_cast<std::uint32_t>(*character),
                               *character < firstBeyondThePlane ? "half of a character"
                                                                : "a character");
        }
    }
    return std::nullopt;
}

// What the copy must hold: every key of the file's own text that the edit did not remove, with
// the value it set or else the value it had. The values set have a form (see whyNotWritable).
IniKeys expectedKeys(std::string_view original, const SettingsChanges& changes) {
    IniKeys expected = readIniText(original);
    for (const QString& key : changes.removed) {
        expected.remove(key);
    }
    for (auto value = changes.set.cbegin(); value != changes.set.cend(); ++value) {
        expected.insert(value.key(), iniValueOf(value.value()).value_or(IniValue{}));
    }
    return expected;
}

} // namespace

// The settings library edits a copy of the file, which then replaces it once every key the
// file held and every value set reads back from the copy's own bytes; missing folders are made
// first so that they get the shared folder mode. The library's reading of the copy is trusted
// only for what the edit changed: it reads a file that it cannot read as empty. Lines that it
// cannot read (no key, no group) it leaves out when it writes the copy; what it reads of the
// rest, it keeps.
SharedFileResult writeSettingsFile(const QString& path, const std::function<void(QSettings&)>& set,
                                   std::chrono::milliseconds lockWait, Rewrite rewrite) {
    const std::filesystem::path settingsFolder =
        std::filesystem::path(nativeName(path)).parent_path();
    const auto folder = createDirectoryWithoutAdminRights(settingsFolder);
    if (!folder) {
        return std::unexpected(settingsFolderFailure(folder.error(), settingsFolder));
    }
    const std::string utf16Refusal =
        savedAsUtf16(path) + "; save it as UTF-8 in a text editor and try again";
    if (isSavedAsUtf16(nativeName(path))) {
        return std::unexpected(utf16Refusal);
    }
    SettingsChanges changes;
    // What the save tells once it has replaced the file; a trial replaces nothing, so tells none.
    bool linesLeftOut = false;
    std::vector<QString> notUtf8Kept;
    const auto edit = [&](const std::filesystem::path& copy) -> SharedFileResult {
        SettingsFile file(QString::fromStdString(copy.native()));
        QSettings& settings = file.settings();
        const QVariantMap before = valuesIn(settings);
        set(settings);
        const QVariantMap after = valuesIn(settings);
        changes = changesBetween(before, after);
        if (const auto why = whyNotWritable(after, changes)) {
            return std::unexpected(*why);
        }
        settings.sync();
        // The library keeps the first status it met: after a format error it reports no failed
        // write, which the check finds instead.
        switch (settings.status()) {
        case QSettings::NoError:
            break;
        case QSettings::FormatError:
            linesLeftOut = true;
            break;
        case QSettings::AccessError:
            return std::unexpected("The settings cannot be written");
        }
        return {};
    };
    const auto check = [&](std::string_view copy, std::string_view original) -> SharedFileResult {
        // Saved as UTF-16 since it was looked at: the library read it as junk keys, which its
        // copy holds as well.
        if (isUtf16Text(original)) {
            return std::unexpected(utf16Refusal);
        }
        notUtf8Kept.clear();
        for (const QString& key : keysNotInUtf8(original)) {
            if (!changes.set.contains(key) && !changes.removed.contains(key)) {
                notUtf8Kept.push_back(key);
            }
        }
        const IniKeys expected = expectedKeys(original, changes);
        const IniKeys read = readIniText(copy);
        for (auto value = expected.cbegin(); value != expected.cend(); ++value) {
            const auto found = read.constFind(value.key());
            if (found == read.cend()) {
                return std::unexpected(quoted(value.key()) + " is missing when it is read back");
            }
            if (found.value() != value.value()) {
                return std::unexpected(quoted(value.key()) + " reads back differently");
            }
        }
        return {};
    };
    const SharedFileResult written =
        rewriteFileWithoutAdminRights(path, edit, check, lockWait, rewrite);
    if (!written || rewrite == Rewrite::trial) {
        return written;
    }
    if (linesLeftOut) {
        spdlog::warn("The settings file '{}' held lines that were neither keys nor groups; the "
                     "saved file leaves them out",
                     nativeName(path));
    }
    if (!notUtf8Kept.empty()) {
        spdlog::warn("The settings file '{}' held values that were not UTF-8 text; the save "
                     "changed each byte that was not into U+FFFD in {}",
                     nativeName(path), quoted(notUtf8Kept));
    }
    return written;
}

bool isPlainFlagText(const QString& text) {
    for (const char* plain : {"true", "false", "1", "0"}) {
        if (text.compare(QLatin1String(plain), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool isSettingsFileSavedAsUtf16(const QString& path) {
    return isSavedAsUtf16(nativeName(path));
}

SharedFileResult Config::write(const std::function<void(QSettings&)>& set, Rewrite rewrite) {
    const SharedFileResult written = writeSettingsFile(path_, set, lockWait_, rewrite);
    if (!written) {
        if (rewrite == Rewrite::trial) {
            spdlog::error("The settings in '{}' cannot be saved now (checked; nothing was "
                          "saved): {}",
                          nativeName(path_), written.error());
        } else {
            spdlog::error("Saving the settings in '{}' failed: {}", nativeName(path_),
                          written.error());
        }
        reread();
        return std::unexpected("The settings could not be saved. " + written.error() + ".");
    }
    return {};
}

namespace {

std::string utf8(const QVariant& value) {
    return value.toString().toStdString();
}

} // namespace

Config::Config(QString path, std::chrono::milliseconds lockWait)
    : path_(std::move(path)), lockWait_(lockWait) {
    reread();
}

void Config::reread() {
    readProxyParams();
    credentials_ = {};
    if (isReadable(false)) {
        readStoredCredentials();
    }
}

bool Config::isReadable(bool logged) const {
    if (isSavedAsUtf16(nativeName(path_))) {
        if (logged) {
            spdlog::error("{}, which is not read: its settings count as missing until it is saved "
                          "as UTF-8 in a text editor",
                          savedAsUtf16(path_));
        }
        return false;
    }
    return true;
}

// Each reading starts from the defaults: a key that a person removed reads as removed.
void Config::readProxyParams() {
    proxyParams_ = {};
    serverKeyTexts_ = {};
    fronteggEnvironment_.reset();
    if (isReadable()) {
        readServer();
    }
}

void Config::readServer() {
    SettingsFile file(path_);
    // Saved without its final dot; a file edited by hand may hold one.
    file.read(hostKey, [&](const QVariant& v) {
        proxyParams_.host = withoutFinalDot(v.toString());
        serverKeyTexts_.host = writtenText(v);
    });
    // Read as a signed 32-bit number and widened with its sign: a word gives 0.
    file.read(portKey, [&](const QVariant& v) {
        proxyParams_.port = static_cast<std::uint64_t>(static_cast<std::int64_t>(v.toInt()));
        serverKeyTexts_.port = writtenText(v);
    });
    file.read(securedKey, [&](const QVariant& v) {
        proxyParams_.secured = v.toBool();
        serverKeyTexts_.secured = writtenText(v);
    });
    file.read(environmentKey, [&](const QVariant& v) { fronteggEnvironment_ = utf8(v); });
}

SharedFileResult Config::writeProxyParams() {
    return write([&](QSettings& file) {
        file.setValue(hostKey, withoutFinalDot(proxyParams_.host));
        file.setValue(portKey, QVariant::fromValue<quint64>(proxyParams_.port));
        file.setValue(securedKey, proxyParams_.secured);
        if (fronteggEnvironment_) {
            file.setValue(environmentKey, QString::fromStdString(*fronteggEnvironment_));
        }
    });
}

void Config::readCredentials() {
    credentials_ = {};
    if (isReadable()) {
        readStoredCredentials();
    }
}

void Config::readStoredCredentials() {
    SettingsFile file(path_);
    file.read(clientIdKey, [&](const QVariant& v) { credentials_.clientId = utf8(v); });
    file.read(secretKey, [&](const QVariant& v) { credentials_.secret = utf8(v); });
}

SharedFileResult Config::writeProxyParams(const ProxyParamsEdit& edit) {
    const SharedFileResult written = write([&](QSettings& file) {
        if (edit.host) {
            file.setValue(hostKey, withoutFinalDot(*edit.host));
        }
        if (edit.port) {
            file.setValue(portKey, QVariant::fromValue<quint64>(*edit.port));
        }
        if (edit.secured) {
            file.setValue(securedKey, *edit.secured);
        }
    });
    if (written) {
        readProxyParams();
    }
    return written;
}

SharedFileResult Config::writeCredentials() {
    return write([&](QSettings& file) {
        if (!credentials_.clientId.empty() && !credentials_.secret.empty()) {
            file.setValue(clientIdKey, QString::fromStdString(credentials_.clientId));
            file.setValue(secretKey, QString::fromStdString(credentials_.secret));
        }
    });
}

SharedFileResult Config::checkCredentialsCanBeSaved() {
    // As long as the Base64 text of an RSA-2048 block, which each of a stored pair is.
    const QString standIn(344, QLatin1Char('A'));
    return write(
        [&](QSettings& file) {
            file.setValue(clientIdKey, standIn);
            file.setValue(secretKey, standIn);
        },
        Rewrite::trial);
}

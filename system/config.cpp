#include "system/config.h"

#include "system/file_system.h"
#include "system/ini_text.h"

#include <QSettings>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <spdlog/spdlog.h>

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

std::string quoted(const QString& key) {
    std::string text(1, '"');
    text += key.toStdString();
    text += '"';
    return text;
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
                                   std::chrono::milliseconds lockWait) {
    createDirectoryWithoutAdminRights(std::filesystem::path(nativeName(path)).parent_path());
    SettingsChanges changes;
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
            spdlog::warn("The settings file '{}' holds lines that are neither keys nor groups; "
                         "the saved file leaves them out",
                         nativeName(path));
            break;
        case QSettings::AccessError:
            return std::unexpected("The settings cannot be written");
        }
        return {};
    };
    const auto check = [&](std::string_view copy, std::string_view original) -> SharedFileResult {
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
    return rewriteFileWithoutAdminRights(path, edit, check, lockWait);
}

SharedFileResult Config::write(const std::function<void(QSettings&)>& set) {
    const SharedFileResult written = writeSettingsFile(path_, set, lockWait_);
    if (!written) {
        spdlog::error("Saving the settings in '{}' failed: {}", nativeName(path_), written.error());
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
    readProxyParams();
    readCredentials();
}

void Config::reread() {
    proxyParams_ = {};
    credentials_ = {};
    fronteggEnvironment_.reset();
    readProxyParams();
    readCredentials();
}

void Config::readProxyParams() {
    SettingsFile file(path_);
    file.read(hostKey, [&](const QVariant& v) { proxyParams_.host = v.toString(); });
    // Read as a signed 32-bit number and widened with its sign: a word gives 0.
    file.read(portKey, [&](const QVariant& v) {
        proxyParams_.port = static_cast<std::uint64_t>(static_cast<std::int64_t>(v.toInt()));
    });
    file.read(securedKey, [&](const QVariant& v) { proxyParams_.secured = v.toBool(); });
    file.read(environmentKey, [&](const QVariant& v) { fronteggEnvironment_ = utf8(v); });
}

SharedFileResult Config::writeProxyParams() {
    return write([&](QSettings& file) {
        file.setValue(hostKey, proxyParams_.host);
        file.setValue(portKey, QVariant::fromValue<quint64>(proxyParams_.port));
        file.setValue(securedKey, proxyParams_.secured);
        if (fronteggEnvironment_) {
            file.setValue(environmentKey, QString::fromStdString(*fronteggEnvironment_));
        }
    });
}

void Config::readCredentials() {
    SettingsFile file(path_);
    file.read(clientIdKey, [&](const QVariant& v) { credentials_.clientId = utf8(v); });
    file.read(secretKey, [&](const QVariant& v) { credentials_.secret = utf8(v); });
}

SharedFileResult Config::writeCredentials() {
    return write([&](QSettings& file) {
        if (!credentials_.clientId.empty() && !credentials_.secret.empty()) {
            file.setValue(clientIdKey, QString::fromStdString(credentials_.clientId));
            file.setValue(secretKey, QString::fromStdString(credentials_.secret));
        }
    });
}

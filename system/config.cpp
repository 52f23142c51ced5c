#include "system/config.h"

#include "system/file_system.h"

#include <QSettings>
#include <filesystem>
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

std::string statusText(QSettings::Status status) {
    return status == QSettings::FormatError ? "the file is not in the settings format"
                                            : "the settings cannot be written";
}

// Whether the value read back from the file is the one that was written: a value set in this
// process keeps its type, which the file's text does not.
bool readsBackAs(const QVariant& read, const QVariant& written) {
    return read.userType() == written.userType() ? read == written
                                                 : read.toString() == written.toString();
}

std::string quoted(const QString& key) {
    std::string text(1, '"');
    text += key.toStdString();
    text += '"';
    return text;
}

} // namespace

// The settings library edits a copy of the file, which then replaces it once every key and
// value reads back from the disk as it was set or kept; missing folders are made first so that
// they get the shared folder mode.
SharedFileResult writeSettingsFile(const QString& path, const std::function<void(QSettings&)>& set,
                                   std::chrono::milliseconds lockWait) {
    createDirectoryWithoutAdminRights(std::filesystem::path(nativeName(path)).parent_path());
    QVariantMap written;
    const auto edit = [&](const std::filesystem::path& copy) -> SharedFileResult {
        SettingsFile file(QString::fromStdString(copy.native()));
        QSettings& settings = file.settings();
        set(settings);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            return std::unexpected(statusText(settings.status()));
        }
        for (const QString& key : settings.allKeys()) {
            written.insert(key, settings.value(key));
        }
        return {};
    };
    const auto check = [&](const std::filesystem::path& copy) -> SharedFileResult {
        SettingsFile file(QString::fromStdString(copy.native()));
        const QSettings& settings = file.settings();
        if (settings.status() != QSettings::NoError) {
            return std::unexpected(statusText(settings.status()));
        }
        for (auto value = written.cbegin(); value != written.cend(); ++value) {
            if (!settings.contains(value.key())) {
                return std::unexpected(quoted(value.key()) + " is missing when it is read back");
            }
            if (!readsBackAs(settings.value(value.key()), value.value())) {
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

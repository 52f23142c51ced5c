#include "controller/settings_file_watch.h"

#include "system/file_system.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <utility>

namespace {

// The file as the system names it, as the settings are read from it.
QString nativeName(const QString& path) {
    return QString::fromStdString(fsys::NativeName(path.toStdString()).str());
}

std::optional<QByteArray> bytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

SettingsFileWatch::SettingsFileWatch(QString path, ScheduleOnce scheduleOnce,
                                     std::function<void()> settled, QObject* parent)
    : QObject(parent), path_(nativeName(path)), scheduleOnce_(std::move(scheduleOnce)),
      settled_(std::move(settled)), watcher_(new QFileSystemWatcher(this)), bytes_(bytesOf(path_)) {
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &SettingsFileWatch::look);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &SettingsFileWatch::look);
    watch();
}

SettingsFileWatch::~SettingsFileWatch() = default;

void SettingsFileWatch::watch() {
    // A watch ends with the file or folder it watched: each look sets up what is missing.
    const QString folder = QFileInfo(path_).absolutePath();
    if (!watcher_->directories().contains(folder) && QFileInfo(folder).isDir()) {
        watcher_->addPath(folder);
    }
    if (!watcher_->files().contains(path_) && QFileInfo(path_).isFile()) {
        watcher_->addPath(path_);
    }
}

void SettingsFileWatch::look() {
    watch();
    std::optional<QByteArray> bytes = bytesOf(path_);
    if (bytes == bytes_) {
        return;
    }
    bytes_ = std::move(bytes);
    const std::uint64_t change = ++change_;
    scheduleOnce_(quietPeriod, [this, change] { settle(change); });
}

void SettingsFileWatch::settle(std::uint64_t change) {
    if (change != change_) {
        return; // a later change waits its own quiet period
    }
    look();
    if (change == change_) {
        settled_();
    }
}

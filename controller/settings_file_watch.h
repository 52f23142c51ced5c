#pragma once
// Follows the shared settings file as a person or a program changes it, and tells once a change
// has settled: once the file's bytes have stayed the same for a quiet period, so that an edit
// written in steps is taken whole. A save replaces the file by a rename, which ends a watch on
// the file itself, so its folder is watched too; look(), called at every supervision tick, also
// catches what the watches miss (a folder made later, an event lost).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QFileSystemWatcher;

class SettingsFileWatch : public QObject {
public:
    using ScheduleOnce = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    static constexpr std::chrono::milliseconds quietPeriod{1000};

    // `settled` runs once a change has settled; scheduleOnce waits the quiet period.
    SettingsFileWatch(QString path, ScheduleOnce scheduleOnce, std::function<void()> settled,
                      QObject* parent = nullptr);
    ~SettingsFileWatch() override;

    // Looks at the file now.
    void look();

private:
    void watch();
    void settle(std::uint64_t change);

    QString path_;
    ScheduleOnce scheduleOnce_;
    std::function<void()> settled_;
    QFileSystemWatcher* watcher_;
    std::optional<QByteArray> bytes_; // nothing: no file
    std::uint64_t change_ = 0;
};

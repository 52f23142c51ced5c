#pragma once
// SIGTERM, SIGINT and SIGHUP (a service stop, Ctrl+C, the end of the session) as a Qt signal on
// the thread that made the object, so that the program can end as "Exit" ends it instead of
// dying with its proxy left running. One object at a time; its end restores the defaults.

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <string_view>

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Throws std::system_error when the signals cannot be caught.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // "SIGTERM" and the like, for the log.
    static std::string_view name(int signalNumber);

signals:
    void received(int signalNumber);

private:
    void readPending();

    std::unique_ptr<QSocketNotifier> notifier_;
};

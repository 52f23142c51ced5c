#pragma once
// Tells whether another instance of the program already runs: the first instance keeps a
// one-byte shared-memory segment for its whole life, and a named system semaphore serialises
// the check between instances that start at the same moment.

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>
#include <optional>

class SingleInstanceManager {
public:
    explicit SingleInstanceManager(const QString& key);
    // Releases the shared memory, then the semaphore.
    ~SingleInstanceManager();

    SingleInstanceManager(const SingleInstanceManager&) = delete;
    SingleInstanceManager& operator=(const SingleInstanceManager&) = delete;

    bool isSecondInstance() const { return secondInstance_; }
    // The key followed by " Shared Memory".
    QString getSharedMemoryUniqueId() const;

private:
    QString key_;
    QSystemSemaphore semaphore_;
    std::optional<QSharedMemory> sharedMemory_;
    bool secondInstance_ = false;
};

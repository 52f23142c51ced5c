#pragma once
// Tells whether another instance of the program already runs for this user on this machine: the
// first instance holds an exclusive lock (flock) on a file in the user's own folder for its whole
// life. The system drops the lock when the process ends, however it ends, and no cleaner of
// temporary folders can take it away; the temporary folder plays no part.

#include "system/unique_fd.h"

#include <QString>

class SingleInstanceManager {
public:
    // A lock that cannot be taken for another reason than a running instance (no user folder,
    // a link planted at the lock's name, a file system without locks) is logged, and the
    // program runs as the first instance.
    explicit SingleInstanceManager(const QString& key);
    // Releases the lock.
    ~SingleInstanceManager() = default;

    SingleInstanceManager(const SingleInstanceManager&) = delete;
    SingleInstanceManager& operator=(const SingleInstanceManager&) = delete;

    bool isSecondInstance() const { return secondInstance_; }
    // The key followed by " Shared Memory": the name earlier versions gave their marker.
    QString getSharedMemoryUniqueId() const;

    // "<user folder>/<key>.<host name>.lock": the host name keeps a home folder shared between
    // machines from locking out the other machines' instances.
    static std::string lockPath(const QString& key);

private:
    QString key_;
    sys::UniqueFd lock_;
    bool secondInstance_ = false;
};

#include "system/SingleInstanceManager.h"

SingleInstanceManager::SingleInstanceManager(const QString& key)
    : key_(key), semaphore_(key, 1, QSystemSemaphore::Open) {
    semaphore_.acquire();
    sharedMemory_.emplace(getSharedMemoryUniqueId());
    // A segment outlives a crashed instance here, with no one attached. Attaching and detaching
    // removes such a segment (the last one to detach removes it), while the attachment of a
    // live instance keeps its segment.
    if (sharedMemory_->attach(QSharedMemory::ReadWrite)) {
        sharedMemory_->detach();
    }
    if (sharedMemory_->attach(QSharedMemory::ReadWrite)) {
        secondInstance_ = true;
    } else {
        sharedMemory_->create(1, QSharedMemory::ReadWrite);
        secondInstance_ = false;
    }
    semaphore_.release();
}

SingleInstanceManager::~SingleInstanceManager() {
    sharedMemory_.reset();
}

QString SingleInstanceManager::getSharedMemoryUniqueId() const {
    return key_ + QStringLiteral(" Shared Memory");
}

#pragma once
// Reads a child's output pipe and throws the bytes away, so that a child whose output nobody
// uses never blocks on a full pipe.

#include "system/unique_fd.h"

#include <thread>

namespace sys {

class OutputDrain {
public:
    // Starts a thread that reads `source` until the end of its data or until destruction.
    explicit OutputDrain(UniqueFd source);
    // Stops the thread even while a grandchild still holds the pipe's other end open.
    ~OutputDrain();

    OutputDrain(const OutputDrain&) = delete;
    OutputDrain& operator=(const OutputDrain&) = delete;

private:
    void run(const std::stop_token& stop) const;

    UniqueFd source_;
    UniqueFd wakeUp_; // eventfd that ends the wait; without it the thread polls the stop flag
    std::jthread thread_;
};

} // namespace sys

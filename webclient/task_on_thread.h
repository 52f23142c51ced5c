#pragma once
// Running a task on the thread of another object while the caller waits for its end. Within a
// StopScope the wait is the long poll's: user input is served meanwhile, and the task runs in a
// scope of the same stop on its own thread, so that the stop ends its requests and waits at once.

#include <QObject>
#include <functional>

namespace webNew {

// Runs the task on the context's thread and returns once the task has ended, however it ended;
// the task may therefore use what lives on the caller's stack. The task must not throw.
// Outside a StopScope the caller blocks meanwhile. Within one it waits in a local event loop
// that lets user input through until the stop is asked for, and then leaves it queued for the
// moment the task takes to see the stop. Throws std::logic_error when the task cannot be posted.
void runOnThreadOf(QObject& context, const std::function<void()>& task);

} // namespace webNew

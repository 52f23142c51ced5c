#pragma once
// Ending the program from within a nested event loop: quitting there would end that loop at
// once, and a wait that repeats (the sign-in's polls) would then spin until its deadline.

#include <chrono>
#include <functional>

// Calls `quit` once the thread's event loop is the outermost again; until then closes the
// modal dialog that runs a nested loop, if any, and asks again after `retry`.
void quitFromTheMainLoop(std::function<void()> quit,
                         std::chrono::milliseconds retry = std::chrono::milliseconds(50));

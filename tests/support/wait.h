// Waiting in the tests for what can be seen: a file's contents, a window, a
// line on a screen. Never a fixed sleep: a condition polled up to a deadline.
#pragma once

#include <functional>

// Polls `done` every 20 ms until it holds (true) or `seconds` have passed (false).
bool WaitUntil(const std::function<bool()>& done, int seconds);

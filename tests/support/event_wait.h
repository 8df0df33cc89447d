#pragma once

#include <chrono>
#include <functional>

// Runs the event loop until done() holds; false when the limit came first (a hang).
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(60));

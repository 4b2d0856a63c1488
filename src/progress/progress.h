// The progress log, the one way the parts report what they are doing, and
// the emptying of the keyboard buffer.
#pragma once

#include <string_view>

enum class LogLevel { Normal, Debug };

// Shows and records a progress message as the switches decide.
void ProgressLog(std::string_view message, LogLevel level = LogLevel::Normal);
inline void LogDebug(std::string_view message) { ProgressLog(message, LogLevel::Debug); }
// Reads and discards every waiting key; never waits.
void FlushKeyboard();

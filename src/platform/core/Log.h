// Plain-text log lines with a level. Each world and each server has its own; tests read what was written.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace sk {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

const char* logLevelName(LogLevel level);
// Parses "debug", "info", "warning", "error" or "off"; returns false for anything else.
bool parseLogLevel(std::string_view text, LogLevel& out);

struct LogEntry {
    LogLevel level = LogLevel::Info;
    std::string text;
};

class Log {
public:
    explicit Log(std::string prefix = {}) : prefix_(std::move(prefix)) {}

    void write(LogLevel level, std::string text);
    void debug(std::string text) { write(LogLevel::Debug, std::move(text)); }
    void info(std::string text) { write(LogLevel::Info, std::move(text)); }
    void warning(std::string text) { write(LogLevel::Warning, std::move(text)); }
    void error(std::string text) { write(LogLevel::Error, std::move(text)); }

    // Lines at or above this level are printed to stderr (default: warnings and errors).
    void setEchoLevel(LogLevel level) { echoLevel_ = level; }
    LogLevel echoLevel() const { return echoLevel_; }
    // Lines below this level are dropped entirely.
    void setLevel(LogLevel level) { level_ = level; }
    void setPrefix(std::string prefix) { prefix_ = std::move(prefix); }
    // Replaces printing to stderr, e.g. to send lines to stdout.
    void setSink(std::function<void(const LogEntry&)> sink) { sink_ = std::move(sink); }

    // The most recent lines kept in memory (bounded).
    const std::deque<LogEntry>& entries() const { return entries_; }
    bool contains(std::string_view text, LogLevel atLeast = LogLevel::Debug) const;
    size_t count(std::string_view text, LogLevel atLeast = LogLevel::Debug) const;
    void clear() { entries_.clear(); }

private:
    std::string prefix_;
    LogLevel level_ = LogLevel::Debug;
    LogLevel echoLevel_ = LogLevel::Warning;
    std::function<void(const LogEntry&)> sink_;
    std::deque<LogEntry> entries_;
    static constexpr size_t kKeep = 20000;
};

}  // namespace sk

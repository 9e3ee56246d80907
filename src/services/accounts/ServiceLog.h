// The account service's log: the engine's plain-text log behind a lock, since requests run on a pool.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/Log.h"

namespace sk::accounts {

class ServiceLog {
public:
    ServiceLog() : log_("[accounts]") {}

    void write(LogLevel level, std::string text) {
        std::lock_guard lock(mutex_);
        log_.write(level, std::move(text));
    }
    void debug(std::string text) { write(LogLevel::Debug, std::move(text)); }
    void info(std::string text) { write(LogLevel::Info, std::move(text)); }
    void warning(std::string text) { write(LogLevel::Warning, std::move(text)); }
    void error(std::string text) { write(LogLevel::Error, std::move(text)); }

    // Configure before the service starts.
    Log& configure() { return log_; }

    bool contains(std::string_view text) const {
        std::lock_guard lock(mutex_);
        return log_.contains(text);
    }
    // Every line kept so far, one per line (for tests that look for what must never be written).
    std::string allText() const {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const LogEntry& e : log_.entries())
            out += e.text + "\n";
        return out;
    }

private:
    Log log_;
    mutable std::mutex mutex_;
};

}  // namespace sk::accounts

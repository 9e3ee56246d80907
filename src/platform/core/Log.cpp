// Log lines: kept in a bounded buffer, echoed by level.
#include "platform/core/Log.h"

#include <cstdio>

namespace sk {

// Drops messages below the set level, passes those at the echo level or above to the sink, or to
// stderr when there is none, and stores what it kept for searching by text.
const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        case LogLevel::Off:
            return "off";
    }
    return "?";
}

bool parseLogLevel(std::string_view text, LogLevel& out) {
    for (LogLevel l : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Off}) {
        // The match is exact, so "Warning" fails where "warning" succeeds, and out keeps its old
        // value on failure.
        if (text == logLevelName(l)) {
            out = l;
            return true;
        }
    }
    return false;
}

void Log::write(LogLevel level, std::string text) {
    if (level < level_) return;
    LogEntry entry{level, std::move(text)};
    if (level >= echoLevel_) {
        if (sink_) {
            sink_(entry);
        } else {
            std::fprintf(stderr, "%s%s%s: %s\n", prefix_.c_str(), prefix_.empty() ? "" : " ",
                         logLevelName(level), entry.text.c_str());
        }
    }
    entries_.push_back(std::move(entry));
    // Each call adds one entry, so dropping one from the front holds the size at kKeep.
    if (entries_.size() > kKeep) entries_.pop_front();
}

bool Log::contains(std::string_view text, LogLevel atLeast) const {
    return count(text, atLeast) > 0;
}

size_t Log::count(std::string_view text, LogLevel atLeast) const {
    size_t n = 0;
    // An entry counts once however often it holds the text.
    for (const auto& e : entries_)
        if (e.level >= atLeast && e.text.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace sk

// The per-tick stream of one networked object: the owner writes values in order, the others read them
// back in the same order.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Str.h"
#include "platform/net/NetConvert.h"

namespace sk {

class NetStream {
public:
    // A stream to write into.
    NetStream() = default;
    // A stream to read from, received at `timestamp` server seconds.
    NetStream(std::vector<NetValue> values, double timestamp)
        : writing_(false), values_(std::move(values)), timestamp_(timestamp) {}

    bool isWriting() const { return writing_; }
    bool isReading() const { return !writing_; }
    // Server time (seconds) at which the owner's state left the relay.
    double timestamp() const { return timestamp_; }

    template <class T>
    void Send(const T& value) {
        if (writing_) values_.push_back(toNetValue(value));
    }
    // The next value as T; on a missing value or another kind: T{} and the stream is marked failed.
    template <class T>
    T Receive() {
        T out{};
        if (writing_ || read_ >= values_.size()) {
            noteError(str("value ", read_ + 1, " is missing"));
            return out;
        }
        const NetValue& v = values_[read_++];
        if constexpr (std::is_same_v<T, NetValue>) {
            out = v;
        } else if (!netValueAs(v, out)) {
            noteError(str("value ", read_, " is a ", kindName(v), ", not a ", expectedKindName<T>()));
        }
        return out;
    }
    // Writes or reads, whichever way the stream goes.
    template <class T>
    void Serialize(T& value) {
        if (writing_)
            Send(value);
        else
            value = Receive<T>();
    }

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    const std::vector<NetValue>& values() const { return values_; }
    std::vector<NetValue>&& takeValues() { return std::move(values_); }
    size_t count() const { return values_.size(); }

private:
    void noteError(std::string e) {
        if (error_.empty()) error_ = std::move(e);
    }
    bool writing_ = true;
    std::vector<NetValue> values_;
    size_t read_ = 0;
    double timestamp_ = 0;
    std::string error_;
};

}  // namespace sk

// Result<T>: a value or an error message a person can act on; callers must look at it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/core/Check.h"

namespace sk {

// Carries a failure message into either Result or Status. Both convert from it implicitly, so a
// function returning one of them can simply return fail("..."). Callers test ok() first, since
// value() and error() each check that they match the outcome.
struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error e) : v_(std::move(e)) {}

    // Index 0 is the value and index 1 the Error, in the order the variant lists them.
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & {
        SK_CHECK(ok(), "value() of a failed Result");
        return std::get<0>(v_);
    }
    const T& value() const& {
        SK_CHECK(ok(), "value() of a failed Result");
        return std::get<0>(v_);
    }
    // Chosen for temporaries and moved results, so the value can be moved out instead of copied.
    T&& value() && {
        SK_CHECK(ok(), "value() of a failed Result");
        return std::get<0>(std::move(v_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    const std::string& error() const {
        SK_CHECK(!ok(), "error() of a good Result");
        return std::get<1>(v_).message;
    }

private:
    std::variant<T, Error> v_;
};

// Status: success, or an error message.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error e) : error_(std::move(e.message)) {}
    static Status success() { return {}; }
    // The presence of a message marks failure, so an Error with empty text still counts as one.
    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const {
        SK_CHECK(!ok(), "error() of a good Status");
        return *error_;
    }

private:
    std::optional<std::string> error_;
};

inline Error fail(std::string message) {
    return Error{std::move(message)};
}

}  // namespace sk

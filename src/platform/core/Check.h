// SK_CHECK: a condition whose failure is a bug in the program, not bad input. It stops the process with
// the place and the reason in every build, release included, instead of running on into undefined
// behaviour. Outside input never reaches one of these: it is refused with an error the caller handles.
#pragma once

namespace sk::detail {

[[noreturn]] void checkFailed(const char* file, int line, const char* condition, const char* message);

}  // namespace sk::detail

#define SK_CHECK(condition, message)                                              \
    do {                                                                          \
        if (!(condition)) [[unlikely]]                                            \
            ::sk::detail::checkFailed(__FILE__, __LINE__, #condition, (message)); \
    } while (false)

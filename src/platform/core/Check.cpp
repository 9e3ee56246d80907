// Where a failed SK_CHECK ends: one line on stderr, then abort, so a debugger or a core dump sees it.
#include "platform/core/Check.h"

#include <cstdio>
#include <cstdlib>

namespace sk::detail {

void checkFailed(const char* file, int line, const char* condition, const char* message) {
    std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", file, line, condition, message);
    std::fflush(stderr);
    std::abort();
}

}  // namespace sk::detail

// Loading the GL function table.
#include "platform/render/GlApi.h"

namespace sk::gl {

// Looks up each function in the list under its "gl" name, leaving null and collecting the name
// where the loader finds nothing.
std::string load(Api& api, Loader loader) {
    std::string missing;
#define SK_GL_LOAD(type, name)                             \
    api.name = reinterpret_cast<type>(loader("gl" #name)); \
    if (!api.name) missing += (missing.empty() ? "gl" : ", gl") + std::string(#name);
    SK_GL_FUNCTIONS(SK_GL_LOAD)
#undef SK_GL_LOAD
    return missing;
}

}  // namespace sk::gl

// The repository's own content (characters, maps, scenes, the weapon catalogue) with the game's
// components registered: what the benchmarks measure runs on what players run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "game/GameComponents.h"
#include "platform/core/Content.h"

namespace sk::bench {

// A new Content with the shipped content loaded. A benchmark on content that does not load would
// measure nothing: it stops with the error.
inline std::shared_ptr<Content> loadShippedContent() {
    auto c = std::make_shared<Content>();
    registerGameComponents(c->registry());
    if (Status s = c->loadDirectory(Content::defaultDirectory()); !s) {
        std::fprintf(stderr, "content: %s\n", s.error().c_str());
        std::abort();
    }
    return c;
}

// The shipped content as it stands, loaded once per benchmark binary.
inline std::shared_ptr<const Content> shippedContent() {
    static const std::shared_ptr<const Content> content = loadShippedContent();
    return content;
}

}  // namespace sk::bench

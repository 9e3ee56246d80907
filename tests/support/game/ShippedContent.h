// The repository's own content (characters, maps, the weapon catalogue) with the game's components
// registered: what the shipped game loads, for tests that must see what players see.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "game/GameComponents.h"
#include "platform/core/Content.h"

namespace sk::test {

// Registers the game's components in `c` and loads the shipped content into it; a load failure fails the
// running test.
inline void loadShippedContent(Content& c) {
    registerGameComponents(c.registry());
    Status loaded = c.loadDirectory(Content::defaultDirectory());
    if (!loaded) ADD_FAILURE() << loaded.error();
}

// The shipped content, loaded once for the whole test binary.
inline std::shared_ptr<const Content> shippedContent() {
    static std::shared_ptr<const Content> content = [] {
        auto c = std::make_shared<Content>();
        loadShippedContent(*c);
        return c;
    }();
    return content;
}

}  // namespace sk::test

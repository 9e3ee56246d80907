// PNG images: sprites read from content/ and screenshots written by the window client.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Result.h"

namespace sk {

struct PixelImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom

    Color pixel(int x, int y) const;  // (0, 0) is the top-left pixel
};

Result<PixelImage> readPng(const std::string& path);
Status writePng(const std::string& path, const PixelImage& image);

}  // namespace sk

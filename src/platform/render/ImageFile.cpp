// PNG reading and writing with stb_image and stb_image_write.
#include "platform/render/ImageFile.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "platform/core/Str.h"

namespace sk {

// Coordinates outside the image give transparent black, so callers need no bounds check of their
// own.
Color PixelImage::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    // Four bytes per pixel, row by row: in an image 10 wide, pixel (3, 2) starts at byte (2 * 10 +
    // 3) * 4 = 92.
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return Color(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]) / 255.0f;
}

Result<PixelImage> readPng(const std::string& path) {
    int w = 0, h = 0, channels = 0;
    // The last argument makes stb_image deliver RGBA whatever the file holds, which is why the
    // copy below counts four bytes a pixel.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!data) return fail(str("cannot read the image ", path, ": ", stbi_failure_reason()));
    PixelImage img;
    img.width = w;
    img.height = h;
    img.rgba.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(data);
    return img;
}

Status writePng(const std::string& path, const PixelImage& image) {
    // stb_image_write gets only a pointer and the dimensions, so a buffer shorter than they imply
    // would be read past its end.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return fail(str("cannot write ", path, ": the image is empty or malformed"));
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4))
        return fail(str("cannot write the image ", path));
    return {};
}

}  // namespace sk

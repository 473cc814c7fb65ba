#pragma once

// The program's default window icon: the 32-pixel image of the icon that the
// executable carries, as plain pixels that a window backend can hand to the
// system.

#include <cstdint>
#include <span>

namespace quelmira::resources {

// An image as RGBA bytes, 8 bits per channel, rows top to bottom with no
// padding, so rgba.size() == width * height * 4.
struct IconImage {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The first image of resources/icons/icon.ico, decoded when the program was
// built: 32 x 32 pixels (4,096 bytes), every one fully opaque. The bytes are
// static and stay valid for the life of the process.
IconImage default_window_icon();

}  // namespace quelmira::resources

#pragma once
// A minimal PNG writer for the pictures the tool draws.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tools::cv {

// A pixel's red, green and blue.
using Rgb = std::array<std::uint8_t, 3>;

// Writes an 8-bit RGB image, rows top to bottom, 3 bytes per pixel. The file
// is written whole to <path>.tmp and then renamed over <path>. Throws
// std::runtime_error with the reason when it cannot.
void write_png(const std::string& path, std::uint32_t width, std::uint32_t height,
               std::span<const std::uint8_t> rgb);

}  // namespace tools::cv

/*
 * Writes an RGB buffer as a PNG after checking that it holds exactly width * height * 3 bytes,
 * creating the target's parent directories first. The image goes to the path plus ".tmp" and is
 * renamed onto the path only once libpng has written it whole; on either failure the temporary is
 * removed and the reason thrown.
 */
#include "tools/cv/png.hpp"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <png.h>

namespace tools::cv {

void write_png(const std::string& path, std::uint32_t width, std::uint32_t height,
               std::span<const std::uint8_t> rgb) {
  if (width == 0 || height == 0) throw std::runtime_error("png: empty image");
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3) {
    throw std::runtime_error("png: pixel buffer does not match " + std::to_string(width) + " x " +
                             std::to_string(height));
  }
  const std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  const std::string tmp = path + ".tmp";

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 lets libpng take the rows as packed, width * 3 bytes each.
  if (!png_image_write_to_file(&image, tmp.c_str(), 0, rgb.data(), 0, nullptr)) {
    const std::string why = image.message;
    std::remove(tmp.c_str());
    throw std::runtime_error("png: cannot write " + tmp + ": " + why);
  }
  std::error_code ec;
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    std::remove(tmp.c_str());
    throw std::runtime_error("png: cannot rename " + tmp + ": " + ec.message());
  }
}

}  // namespace tools::cv

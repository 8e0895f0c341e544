/*
 * Reads and writes whole files for the subcommands. read_file loads a file in binary mode and
 * throws std::runtime_error when it cannot be opened or read. write_file writes to "<path>.tmp"
 * and then renames that file over the target, so the old file is replaced only after a complete
 * write, and the .tmp file is removed whenever the write or the rename fails.
 */
#include "tools/cv/files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace tools::cv {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // errno is still the one left by the failed open, so the message gives its reason.
  if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only bad() counts as a failure; reaching the end of the file sets eof, which is expected here.
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return text;
}

void write_file(const std::filesystem::path& path, const void* data, std::size_t n) {
  std::filesystem::path tmp = path;
  // The temporary file sits beside the target, so the rename stays within one directory.
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(errno));
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    // Closing flushes: a full disk shows only here.
    out.close();
    if (!out) {
      std::error_code ignored;
      // Removal errors are ignored so that the write failure is the one thrown.
      std::filesystem::remove(tmp, ignored);
      throw std::runtime_error("cannot write " + tmp.string());
    }
  }
  std::error_code ec;
  // std::filesystem::rename replaces an existing file at path.
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw std::runtime_error("cannot write " + path.string() + ": " + ec.message());
  }
}

}  // namespace tools::cv

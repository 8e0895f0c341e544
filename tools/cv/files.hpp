#pragma once
// Reading and writing whole files for the subcommands.

#include <cstddef>
#include <filesystem>
#include <string>

namespace tools::cv {

// The whole of a file; throws std::runtime_error ("cannot read PATH: ...")
// when it cannot be read.
std::string read_file(const std::string& path);

// Writes a file whole through "<path>.tmp" and a rename, so that a failed
// write leaves the old file (and no .tmp) behind; throws std::runtime_error
// ("cannot write ...") when the write, the final flush or the rename fails.
void write_file(const std::filesystem::path& path, const void* data, std::size_t n);

}  // namespace tools::cv

// The extension's shared library is the gd archive and everything under it.
// This object only keeps the entry function in the link: the archive member
// that defines it is taken because of this reference, and the rest follows
// from what the entry function reaches.

#include "gd/src/lib/extension.hpp"

namespace {
[[gnu::used]] const auto keep_entry = &corvanth_library_init;
}  // namespace

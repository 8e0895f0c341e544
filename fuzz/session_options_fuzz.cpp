// The options of a local start: any settings text beside any options value
// a script could pass, through the reader the Session's start methods use.
// Nothing may crash or throw, no simulation thread may start, and what reads
// keeps its rules: a speed above 0, a storage directory that is never
// empty, "tactics" always set.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/src/testing/testing.hpp"
#include "gd/src/session/convert.hpp"
#include "gd/src/session/session.hpp"

namespace {

using namespace godot;
namespace et = engine::testing;

et::Host& host() {
  static et::Host* h = new et::Host;
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  et::Host& h = host();
  et::ByteReader r(data, size);
  const std::string text = r.bytes(r.byte() * 4u);
  const Variant options = et::variant_from_bytes(r);
  const Dictionary dict = options.get_type() == Variant::DICTIONARY ? Dictionary(options) : Dictionary();
  const auto parsed = gd::session::parse_local(gd::session::gstr(text), dict);
  if (parsed.options) {
    const auto& o = *parsed.options;
    if (!(o.speed > 0) || (o.storage_dir && o.storage_dir->empty()) || !o.settings.tactics || o.resume)
      std::abort();
  } else if (parsed.error.rfind("bad settings: ", 0) != 0) {
    std::abort();
  }
  et::break_cycles(options);
  h.clear_messages();
  return 0;
}

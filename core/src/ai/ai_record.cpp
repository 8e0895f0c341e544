// The saved forms of the computer player, its plans and its diplomat,
// expanded here once.

#include <string>

#include "core/src/ai/ai.hpp"
#include "core/src/ai/diplomacy.hpp"
#include "core/src/state/codec.hpp"
#include "data/src/util/decode_error.hpp"
#include "data/src/util/msgpack.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace data::util::record {

using core::ai::ai::AiCore;
using core::ai::ai::AiPlayer;
using core::ai::diplomacy::Diplomat;

namespace {

// The general rule reads a byte string as the array of its bytes; a
// computer player is never saved so, and such bytes are damage.
void refuse_ai_bin(msgpack::Reader& r, std::string_view record) {
  if (r.peek() == msgpack::Type::bin) r.invalid_type("struct " + std::string(record));
}

}  // namespace

void Codec<Diplomat>::write(msgpack::Writer& w, const Diplomat& v) { RecordCodec<Diplomat>::write(w, v); }

void Codec<Diplomat>::read(msgpack::Reader& r, Diplomat& v) {
  Diplomat out;
  RecordCodec<Diplomat>::read(r, out);
  v = std::move(out);
}

void Codec<AiCore>::write(msgpack::Writer& w, const AiCore& v) { RecordCodec<AiCore>::write(w, v); }

// Reads into a core with the moderate settings: they are not saved, and the
// restore sets the level's own afterwards.
void Codec<AiCore>::read(msgpack::Reader& r, AiCore& v) {
  refuse_ai_bin(r, "AiCore");
  AiCore out;
  RecordCodec<AiCore>::read(r, out);
  // The research step indexes its four research lines with it: a larger one
  // is damage, refused as the reader refuses any other.
  if (out.tech_cursor > 3)
    ::data::util::decode_fail("tech_cursor out of range: " + std::to_string(out.tech_cursor));
  v = std::move(out);
}

void Codec<AiPlayer>::write(msgpack::Writer& w, const AiPlayer& v) { RecordCodec<AiPlayer>::write(w, v); }

void Codec<AiPlayer>::read(msgpack::Reader& r, AiPlayer& v) {
  refuse_ai_bin(r, "AiPlayer");
  AiPlayer out;
  RecordCodec<AiPlayer>::read(r, out);
  v = std::move(out);
}

}  // namespace data::util::record

/*
 * Defines the msgpack codecs declared in game_lists.hpp: four records hand both directions to the
 * generic field-table codec, while an informer writes itself so that "turned" appears only when
 * set, and reads through the generic codec.
 */
#include "core/src/sim/game_lists.hpp"

#include "core/src/state/codec.hpp"
#include "data/src/util/record_msgpack.hpp"

namespace data::util::record {

namespace game = core::sim::game;

#define CV_GAME_LIST_CODEC_BODY(T)                                                                        \
  void Codec<game::T>::write(msgpack::Writer& w, const game::T& v) { RecordCodec<game::T>::write(w, v); } \
  void Codec<game::T>::read(msgpack::Reader& r, game::T& v) { RecordCodec<game::T>::read(r, v); }
CV_GAME_LIST_CODEC_BODY(HelpCall)
CV_GAME_LIST_CODEC_BODY(BombDrop)
CV_GAME_LIST_CODEC_BODY(Leaflets)
CV_GAME_LIST_CODEC_BODY(PendingHit)
#undef CV_GAME_LIST_CODEC_BODY

// Only a turned informer carries "turned", in either form.
void Codec<game::Informer>::write(msgpack::Writer& w, const game::Informer& v) {
  // Entry count is 2 for host and by, or 3 when turned; the same count heads a map keyed by name
  // or a positional array.
  const std::size_t n = v.turned ? 3 : 2;
  const bool named = w.named();
  if (named) {
    w.map(n);
    w.str("host");
  } else {
    w.array(n);
  }
  w.uint(v.host);
  if (named) w.str("by");
  w.sint(v.by);
  if (!v.turned) return;
  if (named) w.str("turned");
  w.boolean(true);
}

// Reading a missing "turned" falls back to its default of false, which matches the shorter form
// the writer emits.
void Codec<game::Informer>::read(msgpack::Reader& r, game::Informer& v) {
  RecordCodec<game::Informer>::read(r, v);
}

}  // namespace data::util::record

#include "core/src/net/mapcodec.hpp"

namespace core::net::mapcodec {

PackedMap pack_map(const data::map::terrain::SerializedMap& form) {
  // pending: the compact packing comes with map packing; the text form travels as it is
  return PackedMap{.form = form, .nodes = form.nodes};
}

}  // namespace core::net::mapcodec

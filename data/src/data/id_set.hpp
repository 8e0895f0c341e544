#pragma once
// Membership of an id in any set of texts that answers `contains`. Sets with
// a transparent hash (the program's ordered sets) are asked with the view
// itself and allocate nothing; others are asked with an owned copy.

#include <string_view>

namespace data::data::id_set {

template <class Set>
bool contains(const Set& set, std::string_view id) {
  if constexpr (requires { set.contains(id); }) {
    return set.contains(id);
  } else {
    return set.contains(typename Set::key_type(id));
  }
}

}  // namespace data::data::id_set

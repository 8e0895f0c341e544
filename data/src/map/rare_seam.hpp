#pragma once
// NOT YET BUILT ELSEWHERE: the rare-resource table belongs to the nation
// tables (data::data::nations::RARE_RESOURCE_LIST). Until it lands, the map
// draft takes its ids, in table order, from this stand-in; once it has landed
// this returns the ids of that list's rows.

#include <string>
#include <vector>

namespace data::map::genkit {

inline std::vector<std::string> rare_resource_ids() {
  return {"horses", "gold", "silk", "wine", "furs", "iron", "papyrus", "salt", "gems", "spices"};
}

}  // namespace data::map::genkit

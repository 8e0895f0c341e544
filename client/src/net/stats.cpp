#include "client/src/net/stats.hpp"

namespace client::net::stats {

void SkirmishTracker::finish(std::string_view, std::string_view, std::optional<std::int32_t>, double,
                             std::optional<std::vector<std::int32_t>>) {
  // pending: no end report is sent until the server connection is built
}

}  // namespace client::net::stats

#pragma once
// JSON values of snapshot records for the engine side, which hands them to
// the interface scripts (objects keep their keys sorted; absent optional
// members are left out). Apart from protocol.hpp so that the many files
// that include the protocol do not rebuild for the few that read these.

#include <nlohmann/json_fwd.hpp>

#include "core/src/net/protocol.hpp"

namespace core::net::protocol {

nlohmann::json to_value(const SelfState& v);
nlohmann::json to_value(const GameOver& v);
nlohmann::json to_value(const PactRec& v);

}  // namespace core::net::protocol

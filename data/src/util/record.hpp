#pragma once
// The whole record codec: the MessagePack form (record_msgpack.hpp, which
// states the reading rules), the JSON text form (record_json.hpp) and JSON
// values (record_value.hpp). Include only the part a file needs: the saved
// state needs record_msgpack.hpp alone, which compiles no JSON library.

#include "data/src/util/record_json.hpp"
#include "data/src/util/record_msgpack.hpp"
#include "data/src/util/record_value.hpp"

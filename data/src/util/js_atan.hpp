#pragma once
// The arc tangent lives in js.hpp beside atan2; this header remains for the
// files that include it.
#include "data/src/util/js.hpp"

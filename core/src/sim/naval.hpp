#pragma once
// Ship gunnery: the firing state of each ship, kept by the world per ship id.

namespace core::sim::naval {

// The firing state of one ship. The world only keeps batteries by ship id
// and drops those of ships that are gone.
// pending: the battery's fields come with ship gunnery.
struct Battery {};

}  // namespace core::sim::naval

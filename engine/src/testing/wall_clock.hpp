#pragma once
// The engine's clock is the host's own: only Host::frame and
// Host::advance_usec move it, so that tests see the same times on every run.
// A benchmark that reports what the code measures with that clock itself (a
// frame's stage times) turns the machine's monotonic clock on: from then on
// Time::get_ticks_usec adds the real time passed since the call. Never
// included by library code.

namespace engine::testing {

void use_wall_clock(bool p_on);

}  // namespace engine::testing

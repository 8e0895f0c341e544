// Probes of scripts/expect_refusal.cmake, each compiled with -DPROBE_<name>
// and the expectation "old_call": a runner that passed either would pass a
// refusal case that refuses nothing.

[[deprecated("use another")]] inline int old_call() { return 1; }

#if defined(PROBE_warning_only)
// Compiles; the only message, a warning, names old_call.
int probe() { return old_call(); }
#elif defined(PROBE_wrong_reason)
// Refused, but for an undeclared name, not for old_call.
int probe() { return undeclared(); }
#endif

// A table with a block that no `// refuse` line names: its case would never
// run. The block of the listed case is a `#if defined` one, which counts too.
// refuse probe_listed no member named ..?.?probe..?.?

#if defined(REFUSE_probe_listed)
int listed();
#elif defined(REFUSE_probe_unlisted)
int unlisted();
#endif

// A table whose first pattern holds `;`: read as a CMake list it would split,
// and every later case would get another case's pattern.
// refuse probe_first expected ..?;..? before ..?}..? token
// refuse probe_second no member named ..?.?second..?.?

#ifdef REFUSE_probe_first
struct First { int a }
#endif
#ifdef REFUSE_probe_second
int second();
#endif

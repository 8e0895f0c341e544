// A table whose pattern has one alternative that quotes a message and one
// that is a bare name: the bare one would pass any error alone.
// refuse probe_sort no type named ..?.?iterator_category..?.? in|iterator_category

#ifdef REFUSE_probe_sort
int probe_sort();
#endif

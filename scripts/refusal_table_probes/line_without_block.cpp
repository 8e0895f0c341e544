// A table with a line for a case that no block switches on: the case would
// compile the file as it stands.
// refuse probe_kept no member named ..?.?kept..?.?
// refuse probe_gone no member named ..?.?gone..?.?

#ifdef REFUSE_probe_kept
int kept();
#endif

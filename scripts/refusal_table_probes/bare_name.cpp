// A table whose pattern is a bare name: refused before any case runs.
// refuse probe_base PackedArrayBase

#ifdef REFUSE_probe_base
void take(const PackedArrayBase<float>&);
#endif

shader_type spatial;
// test fixture: fx_particle

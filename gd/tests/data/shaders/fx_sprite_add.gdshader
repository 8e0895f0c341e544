shader_type spatial;
// test fixture: fx_sprite_add

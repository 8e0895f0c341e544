shader_type spatial;
uniform vec4 border_color;

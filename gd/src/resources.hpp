#pragma once
// Every engine resource the extension loads by path, named once. The layers
// load them under these names, and `cv frames` writes a stand-in game project
// from the lists at the end, so a path added here is a file that project
// holds. The sound bank's files come from `audio::bank::file_path`; the model
// packs are "<name>.bin" under `MODEL_PACK_DIR`, the base packs and then
// those of the nations in play.
// Constants only; any thread.

namespace gd::resources {

// ---- Shaders ----
inline constexpr const char* TERRAIN_SHADER = "res://shaders/terrain.gdshader";
inline constexpr const char* WATER_SHADER = "res://shaders/water.gdshader";
inline constexpr const char* PARTICLE_SHADER = "res://shaders/fx_particle.gdshader";
inline constexpr const char* PARTICLE_ADD_SHADER = "res://shaders/fx_particle_add.gdshader";
inline constexpr const char* SPRITE_SHADER = "res://shaders/fx_sprite.gdshader";
inline constexpr const char* SPRITE_ADD_SHADER = "res://shaders/fx_sprite_add.gdshader";
inline constexpr const char* DECAL_SHADER = "res://shaders/fx_decal.gdshader";
inline constexpr const char* DECAL_ADD_SHADER = "res://shaders/fx_decal_add.gdshader";
inline constexpr const char* BAR_SHADER = "res://shaders/fx_bar.gdshader";
// The model batches' variants, in the order of the variant list.
inline constexpr const char* MODEL_STATIC_SHADER = "res://shaders/model_static.gdshader";
inline constexpr const char* MODEL_RIG_SHADER = "res://shaders/model_rig.gdshader";
inline constexpr const char* MODEL_HUMAN_SHADER = "res://shaders/model_human.gdshader";
inline constexpr const char* MODEL_BUILDING_SHADER = "res://shaders/model_building.gdshader";
inline constexpr const char* MODEL_CHARRED_SHADER = "res://shaders/model_charred.gdshader";
inline constexpr const char* MODEL_UNLIT_SHADER = "res://shaders/model_unlit.gdshader";
inline constexpr const char* MODEL_TINT_SHADER = "res://shaders/model_tint.gdshader";
inline constexpr const char* BORDER_SHADER = "res://shaders/border.gdshader";
inline constexpr const char* SUPPLY_RING_SHADER = "res://shaders/supply_ring.gdshader";
inline constexpr const char* ROAD_SHADER = "res://shaders/road.gdshader";
inline constexpr const char* BARK_SHADER = "res://shaders/tree_bark.gdshader";
inline constexpr const char* LEAVES_SHADER = "res://shaders/tree_leaves.gdshader";

// ---- Textures, scenes and music ----
inline constexpr const char* GROUND_ALBEDO = "res://assets/terrain/ground_albedo.webp";
inline constexpr const char* GROUND_NORMAL = "res://assets/terrain/ground_normal.webp";
inline constexpr const char* NOISE = "res://assets/terrain/noise.png";
inline constexpr const char* WAVES = "res://assets/terrain/water_waves.png";
inline constexpr const char* TREE_SCENE = "res://assets/trees/trees.glb";
inline constexpr const char* BARK_TEXTURE = "res://assets/trees/bark.jpg";
inline constexpr const char* BARK_NORMAL = "res://assets/trees/bark_normal.png";
inline constexpr const char* FOLIAGE_TEXTURE = "res://assets/trees/foliage.png";
inline constexpr const char* MENU_MUSIC = "res://assets/music/menu.mp3";

// The folder of the model packs, and the packs every display loads before
// those of the nations in play.
inline constexpr const char* MODEL_PACK_DIR = "res://assets/models/";
inline constexpr const char* BASE_PACKS[] = {"nature",  "units",   "buildings",
                                             "wonders", "effects", "antiquity"};

// ---- The lists a game project must hold ----
inline constexpr const char* SHADERS[] = {
    TERRAIN_SHADER,    WATER_SHADER,       PARTICLE_SHADER,       PARTICLE_ADD_SHADER,  SPRITE_SHADER,
    SPRITE_ADD_SHADER, DECAL_SHADER,       DECAL_ADD_SHADER,      BAR_SHADER,           MODEL_STATIC_SHADER,
    MODEL_RIG_SHADER,  MODEL_HUMAN_SHADER, MODEL_BUILDING_SHADER, MODEL_CHARRED_SHADER, MODEL_UNLIT_SHADER,
    MODEL_TINT_SHADER, BORDER_SHADER,      SUPPLY_RING_SHADER,    ROAD_SHADER,          BARK_SHADER,
    LEAVES_SHADER,
};
// Plain files: the engine takes any bytes for these in the stand-in project.
inline constexpr const char* FILES[] = {
    GROUND_ALBEDO, GROUND_NORMAL, NOISE, WAVES, BARK_TEXTURE, BARK_NORMAL, FOLIAGE_TEXTURE, MENU_MUSIC,
};

}  // namespace gd::resources

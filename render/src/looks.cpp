/*
 * Maps unit type ids to dedicated look models and picks the model each unit is drawn with.
 * VARIANT_LOOKS builds its table once, on the first call, from a constant row array. unit_look
 * looks in that table for the type itself or, failing that, for the type it replaces. It falls
 * back to the definition's own model name whenever no look applies or the library lacks the look's
 * "unit:" model.
 */
#include "render/src/looks.hpp"

#include "data/src/data/units.hpp"

namespace render::looks {

namespace {

// One table row; both views point at string literals, so they stay valid inside the map built from
// them.
struct LookRow {
  std::string_view unit;
  std::string_view look;
};

}  // namespace

const data::util::OrderedMap<std::string_view, std::string_view>& VARIANT_LOOKS() {
  // Built by a lambda into a function-local static, so the rows are copied into the map once and
  // every later call returns that same map.
  static const auto table = [] {
    static constexpr LookRow ROWS[] = {
        {"phalanx", "phalanx"},
        {"pikeman", "pikeman"},
        {"elite_pikeman", "elitePikeman"},
        {"bowman", "bowman"},
        {"archer", "archer"},
        {"crossbowman", "crossbowman"},
        {"arbalest", "arbalest"},
        {"longbowman", "bow"},
        {"yeoman", "bow"},
        {"arquebusier", "arquebusier"},
        {"skirmisher", "skirmisher"},
        {"rifleman", "rifleman"},
        {"mech_infantry", "mechInfantry"},
        {"sharpshooter", "sharpshooter"},
        {"marksman", "marksman"},
        {"sniper", "sniper"},
        {"machine_gunner", "machineGunner"},
        {"assault_gunner", "assaultGunner"},
        {"at_rifle", "atRifle"},
        {"at_missile", "atMissile"},
        {"horse_raider", "horseRaider"},
        {"light_cavalry", "lightCavalry"},
        {"hussar", "hussar"},
        {"lancer", "lancer"},
        {"cataphract", "cataphract"},
        {"cuirassier", "cuirassier"},
        {"carabinier", "carabinier"},
        {"cossack", "lightCav"},
        {"gaucho", "lightCav"},
        {"garde_cuirassier", "carabinier"},
        {"samurai", "samurai"},
        {"daimyo_samurai", "daimyoSamurai"},
        {"krabi_krabong", "krabiKrabong"},
        {"kris_warrior", "krisWarrior"},
        {"berserker", "berserker"},
        {"landsknecht", "landsknecht"},
        {"jaguar_warrior", "jaguarWarrior"},
        {"eagle_warrior", "eagleWarrior"},
        {"impi", "impi"},
        {"benin_warrior", "beninWarrior"},
        {"trebuchet", "trebuchet"},
        {"bombard", "bombard"},
        {"field_gun", "fieldGun"},
        {"sam", "samLauncher"},
        {"mbt", "mbt"},
        {"biplane", "biplane"},
        {"fighter", "propFighter"},
    };
    data::util::OrderedMap<std::string_view, std::string_view> map;
    for (const auto& row : ROWS) map.emplace(row.unit, row.look);
    return map;
  }();
  return table;
}

std::string unit_look(const library::ModelLibrary& library, const data::data::types::UnitDef& def) {
  const auto& looks = VARIANT_LOOKS();
  std::string_view candidate;
  // A type's own row wins, and the replaced type's row is tried only when the type has none. So an
  // own look whose model is not loaded falls back to def.model, never to the replaced type's look.
  if (const auto own = looks.find(std::string_view(def.id)); own != looks.end()) {
    candidate = own->second;
  } else if (def.replaces) {
    // A replacing type borrows the replaced type's look only when both are
    // drawn from the same generic model.
    const auto& defs = data::data::units::UNIT_DEFS();
    const auto replaced = defs.find(*def.replaces);
    if (replaced != defs.end() && replaced->second.model == def.model) {
      if (const auto row = looks.find(std::string_view(*def.replaces)); row != looks.end())
        candidate = row->second;
    }
  }
  // Example: a type without a row that replaces "hussar" and shares its model is drawn as "hussar"
  // only while "unit:hussar" is loaded.
  if (!candidate.empty() && library.has("unit:" + std::string(candidate))) return std::string(candidate);
  return def.model;
}

}  // namespace render::looks

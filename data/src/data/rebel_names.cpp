/*
 * Builds names for breakaway states and rebel movements from a nation's name parts, an age and an
 * optional government. The age is reduced to one of four bands, which choose the candidate state
 * forms and movement names; the government can then swap the forms for ones set against it.
 * breakaway_name picks one naming shape by a weighted draw among those the inputs allow, then
 * fills it from the historical table, the compass point, or the root, place, people and adjective
 * in the parts. Every random choice goes through parts.draw, taken in a fixed order.
 */
#include "data/src/data/rebel_names.hpp"

#include <array>

namespace data::data::rebel_names {

namespace util = ::data::util;

namespace {

// 1 for ages up to 2, 2 for age 3, 3 for ages 4 and 5, 4 from age 6.
int band(double age) {
  if (age <= 2) return 1;
  // Only an age of exactly 3 gives band 2; a fractional age such as 2.5 passes both tests above
  // and lands in band 3.
  if (age == 3) return 2;
  if (age <= 5) return 3;
  return 4;
}

// Puts value in place of the first "{}" in pattern; every pattern passed in this file holds one,
// e.g. fill("{}ern", "North") gives "Northern".
std::string fill(std::string_view pattern, std::string_view value) {
  std::string out;
  const std::size_t at = pattern.find("{}");
  out.append(pattern.substr(0, at));
  out.append(value);
  out.append(pattern.substr(at + 2));
  return out;
}

// Joins with a single space: join("Upper", "Canada") gives "Upper Canada".
std::string join(std::string_view a, std::string_view b) {
  std::string out(a);
  out += ' ';
  out += b;
  return out;
}

// Plain case-sensitive substring test, so "Free City" and "Free State" both match "Free".
bool contains_any(const std::string& s, std::initializer_list<std::string_view> parts) {
  for (std::string_view p : parts) {
    if (s.find(p) != std::string::npos) return true;
  }
  return false;
}

// The naming shapes breakaway_name chooses among; Historical, States, FormOfRoot and FormOfPlace
// return at once, the other three share the prefix code at the end.
enum class Make { Historical, States, CompassMake, Upper, Free, FormOfRoot, FormOfPlace };

}  // namespace

std::string_view as_str(Compass c) {
  switch (c) {
    case Compass::North:
      return "North";
    case Compass::South:
      return "South";
    case Compass::East:
      return "East";
    case Compass::West:
      return "West";
  }
  // Reached only for a value outside the four enumerators.
  return "North";
}

// Nation id to a short country root; only six nations have a row.
const util::OrderedMap<std::string, std::string>& ROOTS() {
  static const util::OrderedMap<std::string, std::string> table = [] {
    util::OrderedMap<std::string, std::string> t;
    t["americans"] = "America";
    t["british"] = "Britain";
    t["chinese"] = "China";
    t["koreans"] = "Korea";
    t["iranians"] = "Iran";
    t["saudiarabians"] = "Arabia";
    return t;
  }();
  return table;
}

// Nation id to real breakaway states as (country, people, adjective). A country that takes the
// article keeps its leading "the ", which breakaway_name strips into the flag.
const util::OrderedMap<std::string, std::vector<HistoricalState>>& HISTORICAL() {
  static const util::OrderedMap<std::string, std::vector<HistoricalState>> table = [] {
    util::OrderedMap<std::string, std::vector<HistoricalState>> t;
    auto row = [&](const char* nation, const char* country, const char* people, const char* adjective) {
      t[nation].emplace_back(country, people, adjective);
    };
    row("americans", "the Confederate States of America", "Confederates", "Confederate");
    row("americans", "the Republic of Texas", "Texians", "Texian");
    row("americans", "the Bear Flag Republic", "Californians", "Californian");
    row("southafricans", "the Orange Free State", "Free Staters", "Free State");
    row("southafricans", "the South African Republic", "Transvaalers", "Transvaal");
    row("southafricans", "the Natalia Republic", "Natalians", "Natalian");
    row("canadians", "Upper Canada", "Upper Canadians", "Upper Canadian");
    row("canadians", "Lower Canada", "Lower Canadians", "Lower Canadian");
    row("italians", "the Roman Republic", "Romans", "Roman");
    row("french", "the Paris Commune", "Communards", "Communard");
    row("mexicans", "the Republic of the Rio Grande", "Rio Grandeans", "Rio Grandean");
    row("brazilians", "the Riograndense Republic", "Riograndenses", "Riograndense");
    return t;
  }();
  return table;
}

std::vector<std::string> forms_of(double age) {
  switch (band(age)) {
    case 1:
      return {"Kingdom", "League", "Free City"};
    case 2:
      return {"Principality", "Commune", "League", "Duchy"};
    case 3:
      return {"United Provinces", "Confederation", "Free State", "Republic"};
    default:
      return {"People's Republic", "Democratic Republic", "Free Territory", "Provisional Government",
              "Federal Republic"};
  }
}

// The age tests here use the raw age, not the band: age 3.5 gives band 3 forms yet still adds
// "Free City". An absent or unlisted government, or socialism or capitalism before age 6, leaves
// the forms as they are.
std::vector<std::string> cause_forms(std::vector<std::string> forms,
                                     std::optional<std::string_view> government, double age) {
  const std::string_view g = government.value_or("");
  // Under a crown, only forms naming a republic, free state, commune, confederation or provinces
  // survive; at age 4 all four band-3 forms pass and "Commonwealth" is added.
  if (g == "despotism" || g == "monarchy") {
    std::vector<std::string> kept;
    for (std::string& f : forms) {
      if (contains_any(f, {"Republic", "Free", "Commune", "Confederation", "Provinces"}))
        kept.push_back(std::move(f));
    }
    // In the first ages this can add a second "Free City", which doubles its
    // chance.
    kept.push_back(age < 4 ? "Free City" : "Commonwealth");
    return kept;
  }
  // Against a democracy or republic the forms are replaced wholesale by monarchic ones.
  if (g == "democracy" || g == "republic") {
    if (age <= 3) return {"Kingdom", "Holy League", "Principality"};
    return {"Kingdom", "Dominion", "Holy Kingdom"};
  }
  if (g == "socialism" && age >= 6) return {"Democratic Republic", "Federal Republic", "Free Territory"};
  if (g == "capitalism" && age >= 6) return {"People's Republic", "Workers' Republic", "Commune"};
  return forms;
}

NationNames movement_name(const NameParts& parts, bool liberation, std::optional<std::string_view> origin) {
  // A liberation movement with a non-empty origin is named after it and takes no draw.
  if (liberation && origin && !origin->empty()) {
    return NationNames{.country = fill("{} Resistance", *origin),
                       .the = true,
                       .people = fill("{} partisans", *origin),
                       .adjective = std::string(*origin)};
  }
  std::vector<std::string> candidates;
  switch (band(parts.age)) {
    case 1:
      candidates = {fill("Free Men of {}", parts.root), fill("Brotherhood of {}", parts.place),
                    fill("Sworn Band of {}", parts.place)};
      break;
    case 2:
      candidates = {fill("League of {}", parts.place), "Peasants' Army",
                    fill("Brotherhood of {}", parts.root)};
      break;
    case 3:
      candidates = {"Sons of Liberty", "Committee of Public Safety", fill("Patriots of {}", parts.place)};
      break;
    default:
      candidates = {fill("{} Liberation Front", parts.adjective), "Popular Front", "Red Banner",
                    fill("{}Resistance", parts.compass ? fill("{}ern ", as_str(*parts.compass)) : "")};
      break;
  }
  return NationNames{
      .country = pick(candidates, parts.draw), .the = true, .people = "rebels", .adjective = "rebel"};
}

NationNames breakaway_name(const NameParts& parts) {
  if (!parts.draw) util::fatal("no source of random numbers");
  const std::string_view nation = parts.nation;
  // The form is drawn before the shape, even for shapes that ignore it, so the sequence of draws
  // is the same for every shape.
  const std::string form = pick(cause_forms(forms_of(parts.age), parts.government, parts.age), parts.draw);

  const auto& historical = HISTORICAL();
  const auto hist = historical.find(nation);
  const std::string_view g = parts.government.value_or("");

  std::vector<std::pair<Make, double>> offered;
  if (hist != historical.end()) offered.emplace_back(Make::Historical, 1.5);
  // Americans get the States shape in place of the compass shape; the nations listed next get
  // neither.
  if (parts.compass && nation == "americans") offered.emplace_back(Make::States, 3.0);
  if (parts.compass && nation != "americans" && nation != "koreans" && nation != "vietnamese" &&
      nation != "pakistanis" && nation != "southafricans") {
    offered.emplace_back(Make::CompassMake, 3.0);
  }
  if (parts.upland) offered.emplace_back(Make::Upper, 2.0);
  if (g.empty() || g == "despotism" || g == "socialism" || g == "monarchy")
    offered.emplace_back(Make::Free, 1.5);
  offered.emplace_back(Make::FormOfRoot, 2.0);
  offered.emplace_back(Make::FormOfPlace, 1.0);

  // Weighted choice over the offered shapes. With only FormOfRoot (2) and FormOfPlace (1), total
  // is 3: a draw of 0.5 gives target 1.5, which drops to -0.5 after the first weight and picks
  // FormOfRoot; a draw of 0.8 gives 2.4, then 0.4, then -0.6, and picks FormOfPlace.
  double total = 0;
  for (const auto& [make, weight] : offered) total += weight;
  double target = parts.draw() * total;
  Make make = offered.back().first;  // when rounding leaves target above 0
  for (const auto& [m, weight] : offered) {
    target -= weight;
    if (target <= 0) {
      make = m;
      break;
    }
  }

  std::string prefix;
  bool long_shape = false;
  switch (make) {
    case Make::Historical: {
      // hist is valid here because Historical is offered only when the nation has rows.
      const HistoricalState& entry = pick(hist->second, parts.draw);
      const std::string& country = std::get<0>(entry);
      // "the Republic of Texas" becomes "Republic of Texas" with the set; "Upper Canada" stays
      // whole with the clear.
      const bool the = country.starts_with("the ");
      return NationNames{.country = the ? country.substr(4) : country,
                         .the = the,
                         .people = std::get<1>(entry),
                         .adjective = std::get<2>(entry)};
    }
    case Make::States: {
      // South gives "Southern States of America", people "Southerners", adjective "Southern".
      const std::string s = fill("{}ern", as_str(*parts.compass));
      return NationNames{.country = fill("{} States of America", s),
                         .the = true,
                         .people = fill("{}ers", s),
                         .adjective = s};
    }
    case Make::FormOfRoot:
      return NationNames{.country = form + " of " + std::string(parts.root),
                         .the = true,
                         .people = std::string(parts.people),
                         .adjective = std::string(parts.adjective)};
    case Make::FormOfPlace:
      return NationNames{.country = form + " of " + std::string(parts.place),
                         .the = true,
                         .people = std::string(parts.people),
                         .adjective = std::string(parts.adjective)};
    case Make::CompassMake:
      // Takes one more draw for the shape: with prefix "North" and root "Korea", the short shape
      // is "North Korea" without the article, the long one with form "Republic" is "Republic of
      // North Korea" with it.
      prefix = as_str(*parts.compass);
      long_shape = parts.draw() >= 0.5;
      break;
    case Make::Upper:
      long_shape = parts.draw() >= 0.5;
      prefix = "Upper";
      break;
    // Free takes no extra draw and always uses the short shape.
    case Make::Free:
      prefix = "Free";
      break;
  }
  // The short shape drops the form, although its draw has been taken.
  NationNames out{.country = long_shape ? form + " of " + join(prefix, parts.root) : join(prefix, parts.root),
                  .the = long_shape,
                  .people = join(prefix, parts.people),
                  .adjective = join(prefix, parts.adjective)};
  return out;
}

}  // namespace data::data::rebel_names

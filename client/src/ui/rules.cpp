/*
 * Builds the lobby's option tables and the short texts shown for game settings. Each *_OPTIONS
 * function returns a static table of Choice rows, built on its first call and shared afterwards.
 * The label helpers find rows by value with row_of and lower-case their labels. Map-size texts
 * read SIZE_ROWS through size_row and take the tile side from the terrain module, while seat and
 * size-name texts use the terrain map-type table. The victory texts rely on VICTORY_RULES keeping
 * conquest, territory and wonder as its first three cards.
 */
#include "client/src/ui/rules.hpp"

#include <algorithm>
#include <cstdint>

#include "client/src/js_text.hpp"
#include "core/src/net/protocol.hpp"
#include "data/src/util/js.hpp"

namespace client::ui::rules {

namespace {

namespace js = data::util::js;
namespace rec = data::util::record;
using core::net::protocol::js_number;

// Separator between the parts of one line of text: a space, a middle dot, then a space.
constexpr std::string_view DOT = " \u00b7 ";
// Figures quoted inside the option and victory texts. They are formatted with js_number when the
// tables are first built.
constexpr double COUNTDOWN_MINUTES = 7;
constexpr double TERRITORY_PERCENT = 70, TERRITORY_MINUTES = 2;
constexpr double WONDER_POINTS = 20, WONDER_MINUTES = 2;

// What the lobby says of each map size: the players it seats comfortably
// and its card text.
struct SizeRow {
  MapSize size;
  double comfortable;
  std::string_view text;
};
// Indexed by the size's underlying value, so the rows must stay in the enum's order. `comfortable`
// is both the "up to" figure of the size card and the threshold of crowd_hint.
constexpr SizeRow SIZE_ROWS[] = {
    {MapSize::tiny, 4, "Quick games"},
    {MapSize::small, 6, "A solid skirmish"},
    {MapSize::medium, 8, "Plenty of room"},
    {MapSize::large, 8, "Long, sprawling games"},
    {MapSize::huge, 8, "Epic games, nearly as big as the World"},
    {MapSize::gigantic, 24, "Vast games for many nations, the size of the World twice over"},
};

const SizeRow& size_row(MapSize size) {
  const auto i = static_cast<std::size_t>(size);
  // A value past the end of the table reads the tiny row instead of going out of range.
  return SIZE_ROWS[i < std::size(SIZE_ROWS) ? i : 0];
}

double side_of(MapSize size) { return terrain::map_size_tiles(size); }

// The size's name with a capital: "Tiny".
std::string size_title(MapSize size) { return js_text::upper_first(rec::name_of(size)); }

// Only ASCII A to Z are lowered; every other byte, including UTF-8 sequences, passes through
// unchanged.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

template <class T>
const Choice<T>* row_of(const std::vector<Choice<T>>& table, T value) {
  // Returns the first row whose value is exactly equal, or null. For double tables, 0.5 matches
  // the Slow row but 0.50001 matches nothing.
  const auto it =
      std::find_if(table.begin(), table.end(), [&](const Choice<T>& c) { return c.value == value; });
  return it == table.end() ? nullptr : &*it;
}

// A linear search of the terrain map types by id. A null result is read by the callers as no
// player cap and no fixed size.
const terrain::MapTypeInfo* type_info(MapType type) {
  for (const auto& t : terrain::MAP_TYPES()) {
    if (t.id == type) return &t;
  }
  return nullptr;
}

}  // namespace

std::string later_age_hint(std::string_view name) {
  return "Everyone begins in the " + std::string(name) +
         " Age, with its units, buildings and technologies already unlocked.";
}

const std::vector<Choice<double>>& AGE_OPTIONS() {
  static const std::vector<Choice<double>> table = [] {
    std::vector<Choice<double>> rows;
    // One row for each of ages 1 through 8. Age 1 has its own hint, and every later age names
    // itself through later_age_hint.
    for (double age = 1; age <= 8; ++age) {
      const std::string label(data::data::ages::age_name(age));
      const std::string hint =
          age == 1 ? "Everyone starts from scratch in the Ancient Age." : later_age_hint(label);
      rows.push_back({.value = age, .label = label, .hint = hint});
    }
    return rows;
  }();
  return table;
}

const std::vector<Choice<double>>& SPEED_OPTIONS() {
  // The badges are what speed_name shows; the Normal badge is never used there, because a value of
  // 1 returns early.
  static const std::vector<Choice<double>> table = {
      {.value = 0.5,
       .label = "Slow",
       .hint = "Half speed: more time to think, and a longer game.",
       .badge = "\u00bd\u00d7"},
      {.value = 1, .label = "Normal", .hint = "The standard speed.", .badge = "1\u00d7"},
      {.value = 1.5,
       .label = "Fast",
       .hint = "Half as fast again: a quicker game with less time to think.",
       .badge = "1.5\u00d7"},
      {.value = 2,
       .label = "Very fast",
       .hint = "Double speed, for a short, frantic game.",
       .badge = "2\u00d7"},
  };
  return table;
}

const std::vector<Choice<double>>& START_OPTIONS() {
  static const std::vector<Choice<double>> table = {
      {.value = 0, .label = "Real-world", .hint = "Each nation starts where it really is."},
      {.value = 1, .label = "Random", .hint = "Everyone starts somewhere new."},
  };
  return table;
}

const std::vector<Choice<RevealMode>>& REVEAL_OPTIONS() {
  static const std::vector<Choice<RevealMode>> table = {
      {.value = RevealMode::normal,
       .label = "Fog of war",
       .hint = "You only see what your own units and buildings can see.",
       .emoji = "\U0001F32B\uFE0F"},
      {.value = RevealMode::explored,
       .label = "Explored",
       .hint = "The whole map is known, but enemies stay hidden in the fog until you see them.",
       .emoji = "\U0001F9ED"},
      {.value = RevealMode::revealed,
       .label = "Revealed",
       .hint = "Everything is visible all game, including enemy armies.",
       .emoji = "\U0001F441\uFE0F"},
  };
  return table;
}

const std::vector<Choice<double>>& DEPLETE_OPTIONS() {
  static const std::vector<Choice<double>> table = {
      {.value = 0, .label = "No", .hint = "Mines, oil wells, fishing grounds and forests never run out."},
      {.value = 1,
       .label = "Yes",
       .hint = "Mines, oil wells, fishing grounds and forests run out; farms, wealth and knowledge never do. "
               "Expand, "
               "fight and trade for what is left."},
  };
  return table;
}

const std::vector<Choice<StartingResources>>& RESOURCE_OPTIONS() {
  static const std::vector<Choice<StartingResources>> table = {
      {.value = StartingResources::standard,
       .label = "Standard",
       .short_ = "Standard resources",
       .hint = "A modest stockpile. You build up as you go."},
      {.value = StartingResources::high,
       .label = "High",
       .short_ = "High resources",
       .hint = "A large stockpile for a quicker start."},
      {.value = StartingResources::max,
       .label = "Deathmatch",
       .short_ = "Deathmatch",
       .hint = "A huge stockpile of everything: build an army at once."},
  };
  return table;
}

const std::vector<Choice<Rebellions>>& REBELLION_OPTIONS() {
  static const std::vector<Choice<Rebellions>> table = {
      {.value = Rebellions::off,
       .label = "Off",
       .hint = "People never go hungry or rise up, and captives always work."},
      {.value = Rebellions::on,
       .label = "On",
       .hint = "People eat (a food a minute each beyond what your cities feed), judge how you rule them, and "
               "rise up "
               "when approval falls below 20%. Captives may refuse to work."},
      {.value = Rebellions::fierce,
       .label = "Fierce",
       .hint = "As On, but people rise below 30% approval and rebellions spread faster."},
  };
  return table;
}

const std::vector<Choice<double>>& CAPITAL_FALL_OPTIONS() {
  static const std::vector<Choice<double>> table = [] {
    // js_number(7) gives "7", so the first label reads "7 minute countdown".
    const std::string minutes = js_number(COUNTDOWN_MINUTES);
    return std::vector<Choice<double>>{
        {.value = 0,
         .label = minutes + " minute countdown",
         .hint =
             "You have " + minutes + " minutes to retake the capital. A red timer shows how long is left."},
        {.value = 1,
         .label = "Sudden death",
         .hint = "No countdown: the moment your capital is captured, your nation is conquered."},
    };
  }();
  return table;
}

const std::vector<Choice<Distribution>>& DISTRIBUTION_OPTIONS() {
  static const std::vector<Choice<Distribution>> table = {
      {.value = Distribution::even,
       .label = "Even",
       .hint =
           "Metal and oil much the same everywhere: every nation has its own, and no region is richer than "
           "another.",
       .emoji = "\u2696\uFE0F"},
      {.value = Distribution::pockets,
       .label = "Rich pockets",
       .hint =
           "Some everywhere, every nation with its own oil, but far more in a few rich regions between the "
           "nations: worth expanding, trading or fighting for.",
       .emoji = "\U0001F48E"},
      {.value = Distribution::clustered,
       .label = "Concentrated",
       .hint = "Nearly all the metal and oil in a few contested fields, and no oil at home: what you lack "
               "you must "
               "trade for or take.",
       .emoji = "\U0001F6E2\uFE0F"},
  };
  return table;
}

const std::vector<Choice<Depletion>>& DEPLETION_RATE_OPTIONS() {
  static const std::vector<Choice<Depletion>> table = {
      {.value = Depletion::gradual,
       .label = "Gradual",
       .hint = "Plenty of time: a fully worked mine, oil well or stretch of forest lasts about an hour."},
      {.value = Depletion::moderate,
       .label = "Moderate",
       .hint = "About half an hour for a fully worked site at home; the rich fields last longer."},
      {.value = Depletion::fast,
       .label = "Fast",
       .hint = "About a quarter of an hour at home: fight for the rich fields early. The map still holds "
               "enough for a "
               "whole game."},
  };
  return table;
}

const std::vector<VictoryRule>& VICTORY_RULES() {
  // Order matters, because win_rules reads entries 0, 1 and 2 as conquest, territory and wonder.
  // The territory text comes out as "Hold 70% of all the land for 2 minutes."
  static const std::vector<VictoryRule> table = {
      {"conquest", "Conquest", "\u2694\uFE0F",
       "Be the last team standing: every rival has lost all their cities."},
      {"territory", "Territory", "\U0001F5FA\uFE0F",
       "Hold " + js_number(TERRITORY_PERCENT) + "% of all the land for " + js_number(TERRITORY_MINUTES) +
           " minutes."},
      {"wonder", "Wonders", "\U0001F3DB\uFE0F",
       "Own " + js_number(WONDER_POINTS) + " wonder points' worth of Wonders for " +
           js_number(WONDER_MINUTES) + " minutes."},
      {"capitalFall", "Capital Siege", "\U0001F451",
       "Applies to everyone, you included: when a capital is captured its owner must retake it in time or "
       "the whole "
       "nation is conquered."},
  };
  return table;
}

std::optional<std::string> crowd_hint(MapSize size, double players) {
  // A player count at or under the size's comfortable count gives no hint: 6 players on a Small
  // map pass, 7 do not.
  if (players <= size_row(size).comfortable) return std::nullopt;
  // Past eight players only the largest size seats everyone comfortably:
  // never suggest a size smaller than one already too crowded.
  const std::string_view fit = players <= 6 ? "Small" : players <= 8 ? "Medium" : "Gigantic";
  // For 7 players on Small, this gives "7 players on a Small map start close together. Medium or
  // bigger gives everyone room."
  return js_number(players) + " players on a " + size_title(size) + " map start close together. " +
         std::string(fit) + " or bigger gives everyone room.";
}

std::string speed_name(double v) {
  // Speeds other than Normal use the table's badge, or else the number with a times sign: 0.5
  // gives "½× speed" and 3 gives "3× speed".
  if (v == 1) return "Normal speed";
  const Choice<double>* row = row_of(SPEED_OPTIONS(), v);
  const std::string mark = row && row->badge ? std::string(*row->badge) : js_number(v) + "\u00d7";
  return mark + " speed";
}

double team_count(const std::vector<double>& seats, double teams) {
  // The cap starts at 24 and rises to the largest max_players of any map type, whatever map is
  // chosen.
  double cap = 24;
  for (const auto& t : terrain::MAP_TYPES()) {
    if (t.max_players) cap = std::max(cap, static_cast<double>(*t.max_players));
  }
  // The result is at least two, and at least one more than the highest seat value. Seats {0, 3}
  // with teams 2 give 4, which is then limited by the cap.
  double n = js::max(teams, 2);
  for (const double s : seats) n = js::max(n, s + 1);
  return js::min(n, cap);
}

std::vector<std::pair<double, std::string>> seat_counts(MapType type) {
  const terrain::MapTypeInfo* info = type_info(type);
  // Without a known type or a max_players, the list runs to 8. It holds rows 2 through the limit,
  // each labelled with its decimal number.
  const std::uint32_t limit = info && info->max_players ? *info->max_players : 8;
  std::vector<std::pair<double, std::string>> out;
  for (std::uint32_t n = 2; n <= limit; ++n) out.emplace_back(n, std::to_string(n));
  return out;
}

std::vector<Choice<Pace>> pace_options(MapType type, std::optional<MapSize> size) {
  // An absent size is neither huge nor gigantic: the smallest stands for it.
  const MapSize rule_size = size.value_or(MapSize::tiny);
  const std::string pace(data::data::ages::auto_pace(type, rule_size).name);
  std::string hint;
  if (type == MapType::world) {
    hint = pace + " on the World, so there is more time to meet your neighbours before the ages move on.";
  } else if (size == MapSize::huge) {
    hint = pace + " on a Huge map, so there is more time to meet your neighbours before the ages move on.";
  } else {
    hint = pace +
           " on this map. On the World and on Huge maps it is Epic, so there is more time to meet your "
           "neighbours.";
  }
  // Auto is always the first row, followed by each pace of PACES with its own name and
  // description.
  std::vector<Choice<Pace>> out = {{.value = Pace::auto_, .label = "Auto", .hint = std::move(hint)}};
  for (const auto& row : data::data::ages::PACES())
    out.push_back({.value = row.id, .label = std::string(row.name), .hint = std::string(row.description)});
  return out;
}

std::string team_summary(const std::vector<double>& teams) {
  // Fewer than two seats give the empty text.
  if (teams.size() < 2) return {};
  std::vector<double> distinct;
  bool nan_seen = false;
  for (const double t : teams) {
    // t != t holds only for NaN. All NaN entries together count as one team, because find could
    // never match them. So {0,1,2} is "Free for all", {0,0} is "One team" and {0,0,1,1} is "2
    // teams".
    if (t != t) {
      nan_seen = true;
    } else if (std::find(distinct.begin(), distinct.end(), t) == distinct.end()) {
      distinct.push_back(t);
    }
  }
  const std::size_t n = distinct.size() + (nan_seen ? 1 : 0);
  if (n == teams.size()) return "Free for all";
  if (n == 1) return "One team";
  return std::to_string(n) + " teams";
}

std::string map_size_name(MapType type, MapSize size) {
  const terrain::MapTypeInfo* info = type_info(type);
  // A map type with a fixed size shows that size's name in place of the chosen one.
  if (info && info->fixed) return std::string(info->fixed->name);
  return size_title(size);
}

AutoSizeCard auto_size_card(MapSize size) {
  // The size name is used as name_of gives it, without the capital that size_title adds, followed
  // by the square tile side from the terrain module.
  const std::string side = js_number(side_of(size));
  return AutoSizeCard{.hint = "Chosen from the number of players: " + std::string(rec::name_of(size)) + " (" +
                              side + "\u00d7" + side + " tiles)."};
}

SizeCard size_card(MapSize size) {
  const SizeRow& row = size_row(size);
  // The card is square, with both sides taken from the terrain module. For tiny, the blurb reads
  // "Quick games · up to 4 players".
  return SizeCard{
      .label = size_title(size),
      .blurb = std::string(row.text) + std::string(DOT) + "up to " + js_number(row.comfortable) + " players",
      .tiles_w = side_of(size),
      .tiles_h = side_of(size),
      .size = size};
}

std::optional<std::string> depletion_label(std::optional<Depletion> d) {
  // No setting and off both give no label. Otherwise the row's label is lowered, as in "Resources
  // deplete (gradual)".
  if (!d || *d == Depletion::off) return std::nullopt;
  const Choice<Depletion>* row = row_of(DEPLETION_RATE_OPTIONS(), *d);
  if (row == nullptr) return std::nullopt;
  return "Resources deplete (" + lower_ascii(row->label) + ")";
}

std::optional<std::string> distribution_label(std::optional<Distribution> d) {
  // Rich pockets gets no label, so only the other two give a text, such as "Resources:
  // concentrated".
  if (!d || *d == Distribution::pockets) return std::nullopt;
  const Choice<Distribution>* row = row_of(DISTRIBUTION_OPTIONS(), *d);
  if (row == nullptr) return std::nullopt;
  return "Resources: " + lower_ascii(row->label);
}

std::vector<std::string> win_rules(const VictorySettings& victory) {
  // The titles of the conquest, territory and wonder cards.
  const auto& cards = VICTORY_RULES();
  // Conquest is always listed, and the fourth card, Capital Siege, never is. With both flags set,
  // wins_text reads "Conquest · Territory · Wonders".
  std::vector<std::string> out = {std::string(cards[0].title)};
  if (victory.territory) out.emplace_back(cards[1].title);
  if (victory.wonder) out.emplace_back(cards[2].title);
  return out;
}

std::string wins_text(const VictorySettings& victory) {
  std::string out;
  for (const std::string& title : win_rules(victory)) {
    // The separator goes only between titles, never before the first one.
    if (!out.empty()) out += DOT;
    out += title;
  }
  return out;
}

}  // namespace client::ui::rules

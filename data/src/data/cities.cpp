/*
 * Holds the city-name, tier and population-ceiling tables, each built into a function-local static
 * on first call, plus the naming helpers. Naming flows through three steps: `city_list` gives a
 * nation's names or the one-name fallback, `city_name_order` shuffles all but the capital per
 * match seed and player slot, and `next_free_name` returns the first candidate whose lower-case
 * key is not taken. Once every candidate is taken, it falls back to numbered forms of the base
 * name. `city_tier_for` turns building kinds and age into the index that `city_tier` reads.
 */
#include "data/src/data/cities.hpp"

#include <algorithm>
#include <utility>

#include "data/src/util/fatal.hpp"
#include "data/src/util/js.hpp"
#include "data/src/util/rng.hpp"

namespace data::data::cities {

namespace util = ::data::util;
namespace text = ::data::util::text;

namespace {

// One nation's fixed 14 names. `CITY_NAMES` copies each row into a vector.
struct NationCities {
  const char* nation;
  std::array<const char*, 14> names;  // capital first
};

// In nation-table order. Four names stand in two lists each: Thebes (egyptians,
// greeks), Córdoba (spanish, argentineans), Cartagena (spanish, colombians)
// and Guadalajara (spanish, mexicans).
constexpr NationCities CITY_ROWS[] = {
    {"italians",
     {"Rome", "Milan", "Naples", "Turin", "Florence", "Venice", "Genoa", "Bologna", "Palermo", "Verona",
      "Pisa", "Siena", "Ravenna", "Syracuse"}},
    {"greeks",
     {"Athens", "Sparta", "Corinth", "Thebes", "Argos", "Delphi", "Thessaloniki", "Patras", "Olympia",
      "Mycenae", "Rhodes", "Larissa", "Heraklion", "Ioannina"}},
    {"egyptians",
     {"Thebes", "Memphis", "Alexandria", "Cairo", "Giza", "Aswan", "Heliopolis", "Abydos", "Faiyum",
      "Port Said", "Suez", "Asyut", "Tanis", "Mansoura"}},
    {"chinese",
     {"Chang'an", "Beijing", "Luoyang", "Nanjing", "Kaifeng", "Hangzhou", "Guangzhou", "Chengdu", "Shanghai",
      "Suzhou", "Wuhan", "Xiamen", "Dunhuang", "Kunming"}},
    {"british",
     {"London", "York", "Edinburgh", "Manchester", "Birmingham", "Liverpool", "Bristol", "Cardiff", "Glasgow",
      "Oxford", "Cambridge", "Canterbury", "Belfast", "Newcastle"}},
    {"french",
     {"Paris", "Lyon", "Marseille", "Orléans", "Bordeaux", "Toulouse", "Reims", "Rouen", "Nantes",
      "Strasbourg", "Lille", "Avignon", "Nice", "Dijon"}},
    {"germans",
     {"Berlin", "Hamburg", "Munich", "Cologne", "Frankfurt", "Aachen", "Nuremberg", "Dresden", "Leipzig",
      "Bremen", "Stuttgart", "Hanover", "Lübeck", "Mainz"}},
    {"mongolians",
     {"Karakorum", "Ulaanbaatar", "Erdenet", "Darkhan", "Choibalsan", "Khovd", "Ölgii", "Mörön",
      "Bayankhongor", "Arvaikheer", "Dalanzadgad", "Sükhbaatar", "Zuunmod", "Uliastai"}},
    {"japanese",
     {"Kyoto", "Edo", "Osaka", "Nara", "Kamakura", "Nagoya", "Sendai", "Hiroshima", "Nagasaki", "Kagoshima",
      "Sapporo", "Kobe", "Kanazawa", "Fukuoka"}},
    {"mexicans",
     {"Tenochtitlan", "Texcoco", "Tlaxcala", "Cholula", "Puebla", "Guadalajara", "Monterrey", "Veracruz",
      "Oaxaca", "Mérida", "Acapulco", "Zacatecas", "Tijuana", "Querétaro"}},
    {"spanish",
     {"Madrid", "Toledo", "Seville", "Barcelona", "Valencia", "Córdoba", "Granada", "Zaragoza", "Salamanca",
      "Cartagena", "Guadalajara", "Bilbao", "Burgos", "Cádiz"}},
    {"turks",
     {"Istanbul", "Ankara", "Bursa", "Edirne", "Konya", "İzmir", "Antalya", "Trabzon", "Adana", "Erzurum",
      "Kayseri", "Diyarbakır", "Gaziantep", "Samsun"}},
    {"russians",
     {"Moscow", "Saint Petersburg", "Novgorod", "Kazan", "Vladimir", "Smolensk", "Yaroslavl",
      "Nizhny Novgorod", "Novosibirsk", "Yekaterinburg", "Volgograd", "Vladivostok", "Omsk", "Murmansk"}},
    {"americans",
     {"Washington", "New York", "Boston", "Philadelphia", "Chicago", "Los Angeles", "San Francisco",
      "New Orleans", "Seattle", "Houston", "Atlanta", "Denver", "Detroit", "Baltimore"}},
    {"koreans",
     {"Seoul", "Busan", "Gyeongju", "Incheon", "Daegu", "Gwangju", "Daejeon", "Ulsan", "Suwon", "Jeonju",
      "Cheongju", "Pohang", "Changwon", "Gangneung"}},
    {"iranians",
     {"Persepolis", "Isfahan", "Tehran", "Shiraz", "Tabriz", "Mashhad", "Susa", "Pasargadae", "Hamadan",
      "Yazd", "Kerman", "Qazvin", "Rasht", "Ahvaz"}},
    {"brazilians",
     {"Brasilia", "Rio de Janeiro", "São Paulo", "Salvador", "Recife", "Belo Horizonte", "Manaus",
      "Porto Alegre", "Fortaleza", "Belém", "Curitiba", "Ouro Preto", "Olinda", "Natal"}},
    {"argentineans",
     {"Buenos Aires", "Córdoba", "Rosario", "Mendoza", "La Plata", "Tucumán", "Salta", "Mar del Plata",
      "Santa Fe", "Bahía Blanca", "Corrientes", "Ushuaia", "San Juan", "Paraná"}},
    {"colombians",
     {"Bogota", "Medellín", "Cali", "Cartagena", "Barranquilla", "Bucaramanga", "Santa Marta", "Popayán",
      "Tunja", "Pasto", "Manizales", "Cúcuta", "Pereira", "Neiva"}},
    {"nigerians",
     {"Abuja", "Lagos", "Kano", "Ibadan", "Benin City", "Zaria", "Ife", "Oyo", "Katsina", "Sokoto", "Enugu",
      "Kaduna", "Calabar", "Port Harcourt"}},
    {"algerians",
     {"Algiers", "Oran", "Constantine", "Annaba", "Tlemcen", "Béjaïa", "Blida", "Sétif", "Tizi Ouzou",
      "Biskra", "Ghardaïa", "Tamanrasset", "Batna", "Mostaganem"}},
    {"moroccans",
     {"Rabat", "Fez", "Marrakesh", "Casablanca", "Meknes", "Tangier", "Agadir", "Essaouira", "Tetouan",
      "Oujda", "Chefchaouen", "Ouarzazate", "Safi", "Kenitra"}},
    {"southafricans",
     {"Pretoria", "Cape Town", "Johannesburg", "Durban", "Bloemfontein", "Pietermaritzburg", "Kimberley",
      "Stellenbosch", "East London", "Polokwane", "Soweto", "Mbombela", "Gqeberha", "Potchefstroom"}},
    {"norwegians",
     {"Oslo", "Bergen", "Trondheim", "Stavanger", "Tromsø", "Ålesund", "Bodø", "Kristiansand", "Drammen",
      "Hamar", "Tønsberg", "Narvik", "Lillehammer", "Fredrikstad"}},
    {"vietnamese",
     {"Hanoi", "Hue", "Saigon", "Da Nang", "Hai Phong", "Hoi An", "Nha Trang", "Can Tho", "Da Lat", "Vinh",
      "Quy Nhon", "Ha Long", "Nam Dinh", "Buon Ma Thuot"}},
    {"indonesians",
     {"Jakarta", "Surabaya", "Bandung", "Yogyakarta", "Medan", "Semarang", "Makassar", "Palembang",
      "Denpasar", "Malang", "Surakarta", "Banda Aceh", "Pontianak", "Manado"}},
    {"indians",
     {"New Delhi", "Mumbai", "Kolkata", "Chennai", "Varanasi", "Agra", "Jaipur", "Pune", "Bangalore", "Patna",
      "Ahmedabad", "Lucknow", "Madurai", "Amritsar"}},
    {"pakistanis",
     {"Islamabad", "Karachi", "Lahore", "Peshawar", "Multan", "Quetta", "Rawalpindi", "Faisalabad",
      "Hyderabad", "Sialkot", "Gujranwala", "Bahawalpur", "Sukkur", "Taxila"}},
    {"saudiarabians",
     {"Riyadh", "Mecca", "Medina", "Jeddah", "Dammam", "Taif", "Tabuk", "Abha", "Buraidah", "Ha'il", "Najran",
      "Jizan", "Al Khobar", "Yanbu"}},
    {"canadians",
     {"Ottawa", "Toronto", "Montreal", "Quebec City", "Vancouver", "Halifax", "Winnipeg", "Calgary",
      "Edmonton", "Victoria", "Regina", "Saskatoon", "St. John's", "Kingston"}},
    {"portuguese",
     {"Lisbon", "Porto", "Coimbra", "Braga", "Évora", "Faro", "Guimarães", "Aveiro", "Setúbal", "Funchal",
      "Viseu", "Leiria", "Sintra", "Tomar"}},
    {"thai",
     {"Bangkok", "Ayutthaya", "Sukhothai", "Chiang Mai", "Chiang Rai", "Phuket", "Pattaya", "Lopburi",
      "Korat", "Udon Thani", "Hat Yai", "Khon Kaen", "Phitsanulok", "Kanchanaburi"}},
};

// Static, so the references handed out by `city_list` and `capital_name` for unknown nations
// outlive the call.
const std::vector<std::string>& fallback_list() {
  static const std::vector<std::string> list{"City"};
  return list;
}

// Numbered names for a fully used list: Rome II ... Rome X, then Rome 11.
constexpr const char* ROMAN[] = {"II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X"};

}  // namespace

// Rows go in `CITY_ROWS` order. Through `operator[]`, a repeated nation id would replace the
// earlier names.
const util::OrderedMap<std::string, std::vector<std::string>>& CITY_NAMES() {
  static const util::OrderedMap<std::string, std::vector<std::string>> table = [] {
    util::OrderedMap<std::string, std::vector<std::string>> t;
    for (const NationCities& row : CITY_ROWS)
      t[row.nation] = std::vector<std::string>(row.names.begin(), row.names.end());
    return t;
  }();
  return table;
}

// The thresholds rise with the index, which `city_tier_for` relies on when it scans from the top.
// Tier 0's minimums are never checked there.
const std::array<CityTier, 3>& CITY_TIERS() {
  static const std::array<CityTier, 3> tiers{{
      {.name = "Small City",
       .min_age = 1,
       .min_kinds = 0,
       .hp_mult = 0.5,
       .armor = 0.3,
       .attack_mult = 0.85,
       .targets = 1,
       .territory_bonus = 0,
       .vision_bonus = 0,
       .building_hp_bonus = 0},
      {.name = "Large City",
       .min_age = 3,
       .min_kinds = 5,
       .hp_mult = 1,
       .armor = 0.35,
       .attack_mult = 1,
       .targets = 2,
       .territory_bonus = 2,
       .vision_bonus = 2,
       .building_hp_bonus = 0.35},
      {.name = "Major City",
       .min_age = 6,
       .min_kinds = 9,
       .hp_mult = 2,
       .armor = 0.45,
       .attack_mult = 1.25,
       .targets = 3,
       .territory_bonus = 4,
       .vision_bonus = 4,
       .building_hp_bonus = 0.7},
  }};
  return tiers;
}

// `util::at` checks the index, so a bad tier index fails there instead of reading past the array.
const CityTier& city_tier(std::size_t index) { return util::at(CITY_TIERS(), index); }

// Worked examples: tier 1 capital gives 20 + 20 = 40, and tier 7 non-capital is clamped to index 2
// and gives 30.
double city_room(std::uint64_t tier, bool capital) {
  constexpr double BY_TIER[3] = {10, 20, 30};
  constexpr double CAPITAL = 20;
  return BY_TIER[std::min<std::uint64_t>(tier, 2)] + (capital ? CAPITAL : 0);
}

// "small" and "medium" share 300, and "world" and "gigantic" share 600. A lookup for a size with
// no entry, such as "tiny", finds nothing, so callers must handle the miss.
const util::OrderedMap<std::string, double>& POP_CEILING() {
  static const util::OrderedMap<std::string, double> table = [] {
    util::OrderedMap<std::string, double> t;
    t["small"] = 300;
    t["medium"] = 300;
    t["large"] = 400;
    t["huge"] = 500;
    t["world"] = 600;
    t["gigantic"] = 600;
    return t;
  }();
  return table;
}

// Cleans first, then cuts to 24 UTF-16 units, so a 30-unit name keeps its first 24 units. The
// result can be empty if the input was only spaces or removed characters.
std::string sanitize_city_name(std::string_view s) {
  // The second trim drops a space that the cut left at the end.
  return text::js_trim(text::js_slice_utf16(text::js_clean(s), MAX_CITY_NAME_LENGTH));
}

// Every taken-name check goes through this key, so "Rome" and "rome" count as the same name.
std::string city_name_key(std::string_view s) { return text::to_lower(s); }

const std::vector<std::string>& city_list(std::string_view nation) {
  const auto& table = CITY_NAMES();
  auto it = table.find(nation);
  return it == table.end() ? fallback_list() : it->second;
}

// Every list holds at least one name (14 per nation, one in the fallback), so `front()` always has
// an element.
const std::string& capital_name(std::string_view nation) { return city_list(nation).front(); }

std::vector<std::string> city_name_order(std::string_view nation, std::uint32_t player, double seed) {
  return city_name_order(std::span<const std::string>(city_list(nation)), player, seed);
}

std::vector<std::string> city_name_order(std::span<const std::string> names, std::uint32_t player,
                                         double seed) {
  // An empty span is swapped for the fallback before `names.front()` and `begin() + 1` are used,
  // since both need at least one element.
  if (names.empty()) names = fallback_list();
  // Copies every name except the capital. A 14-name list gives 13 entries to shuffle.
  std::vector<std::string> rest(names.begin() + 1, names.end());
  // Two players of one nation in one match must not shuffle alike, so the
  // slot is mixed in with a second odd constant.
  const std::uint32_t a = util::js::to_u32(seed) * 2654435761u;
  // With fewer than two names a shuffle cannot change the order, so no generator is made. A
  // one-name list gives just the capital back.
  if (rest.size() >= 2) {
    // The slot is offset by one, so slot 0 still changes the seed: (0 + 1) times the constant is
    // nonzero.
    const std::uint32_t b = (player + 1u) * 2246822519u;
    auto rng = util::rng::Rng::derived(a ^ b);
    rng.shuffle(rest);
  }
  // The capital goes last, so its name is tried only after all the others are taken.
  rest.push_back(names.front());
  return rest;
}

namespace detail {

// Returns the first candidate, in the given order, whose key `taken` rejects. Only then does it
// fall back to numbered forms of `base`.
std::string next_free_name(std::span<const std::string> candidates, std::string_view base,
                           const std::function<bool(const std::string&)>& taken) {
  for (const std::string& name : candidates) {
    if (!taken(city_name_key(name))) return name;
  }
  // The set of taken keys is finite, so this ends.
  for (std::size_t i = 0;; ++i) {
    std::string name(base);
    name += ' ';
    // Example with base "Rome": i = 0 gives "Rome II" and i = 8 gives "Rome X". At i = 9 the Roman
    // table runs out and 9 + 2 gives "Rome 11", so the numbers continue from ten.
    name += i < std::size(ROMAN) ? std::string(ROMAN[i]) : std::to_string(i + 2);
    if (!taken(city_name_key(name))) return name;
  }
}

}  // namespace detail

// Example: kinds 6 and age 4 fail tier 2 (9 kinds needed) but meet tier 1 (5 kinds, age 3), giving
// 1. Since the loop stops above 0, age 0 still gives tier 0 even though tier 0's `min_age` is 1.
std::size_t city_tier_for(double kinds, double age) {
  // The highest tier whose two minimums are met. Comparisons with NaN are
  // false, so a NaN falls through to tier 0.
  const auto& tiers = CITY_TIERS();
  // Starts at index 2, the last tier, and stops before index 0.
  for (std::size_t i = tiers.size() - 1; i > 0; --i) {
    if (kinds >= tiers[i].min_kinds && age >= tiers[i].min_age) return i;
  }
  return 0;
}

}  // namespace data::data::cities

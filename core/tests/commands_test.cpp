// Commands: the tag table, both written forms, the reader's rules and every
// kind's fields, and a generated round trip of all 42 kinds.

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/src/sim/commands.hpp"
#include "data/src/util/record.hpp"
#include "data/src/util/rng.hpp"

namespace commands_test {

namespace {

namespace commands = core::sim::commands;
namespace cmd = core::sim::commands::cmd;
namespace rec = data::util::record;
using commands::Command;

// Renders a command in the wire form used for sending it.
std::string wire(const Command& command) {
  std::string out;
  commands::write_wire(out, command);
  return out;
}

// Renders a command in the saved form, which keeps reals exact and marks them with a decimal
// point, as in 12.0.
std::string saved(const Command& command) {
  std::string out;
  commands::write_saved(out, command);
  return out;
}

// The wire text of what `text` reads as, or "fail".
std::string reread(std::string_view text) {
  // A read yields either a command or, when it fails, no command and an error text. The test
  // requires the error to be non-empty.
  const commands::CommandRead r = commands::read_command(text);
  if (!r.command) {
    EXPECT_FALSE(r.error.empty()) << text;
    return "fail";
  }
  return wire(*r.command);
}

// Default-constructs the I-th alternative of Command for each index and asks `c` for its tag, so
// the list follows the variant's order.
template <std::size_t... I>
std::vector<std::string_view> all_tags(std::index_sequence<I...>) {
  return {commands::c(Command(std::in_place_index<I>))...};
}

TEST(Commands, TagsInIndexOrder) {
  const std::vector<std::string_view> expected = {
      "move",     "stop",    "explore",  "attack",   "gather",   "build",         "repair",
      "train",    "cancel",  "research", "rally",    "delete",   "trade",         "caravan",
      "tribute",  "diplo",   "meddle",   "leaflets", "ability",  "smuggle",       "deal",
      "launch",   "reload",  "pact",     "air",      "rename",   "renameCountry", "release",
      "imprison", "capture", "prison",   "policy",   "autowork", "toArms",        "proclaim",
      "faith",    "view",    "help",     "group",    "ungroup",  "guard",         "surrender"};
  // There are 42 tags, and their positions must match the variant indices one for one.
  EXPECT_EQ(all_tags(std::make_index_sequence<std::variant_size_v<Command>>{}), expected);
  // Each tag is its kind's name with a lower-case first letter: the variant
  // and the tag table are in the same order.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto check = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
      using A = std::variant_alternative_t<K, Command>;
      // Only alternatives declared as records have a declared name to compare, and the others are
      // skipped here.
      if constexpr (rec::DeclaredRecord<A>) {
        // The declaration's own name: no need to expand each kind's codec here.
        std::string name(record_of(static_cast<const A*>(nullptr)).name);
        // This lower-cases an ASCII capital by shifting it from the 'A' range to the 'a' range, so
        // "RenameCountry" becomes "renameCountry".
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
        EXPECT_EQ(name, expected[K]);
      }
    };
    (check(std::integral_constant<std::size_t, I>{}), ...);
  }
  (std::make_index_sequence<std::variant_size_v<Command>>{});
  // Indices 33, 34 and 41 (toArms, proclaim and surrender) are checked directly by type.
  EXPECT_TRUE((std::is_same_v<std::variant_alternative_t<33, Command>, cmd::ToArms> &&
               std::is_same_v<std::variant_alternative_t<34, Command>, cmd::Proclaim> &&
               std::is_same_v<std::variant_alternative_t<41, Command>, cmd::Surrender>));
}

TEST(Commands, WritesBothForms) {
  const Command stop = cmd::Stop{{17, 18}};
  EXPECT_EQ(wire(stop), R"({"c":"stop","ids":[17,18]})");
  EXPECT_EQ(saved(stop), R"({"c":"stop","ids":[17,18]})");
  // Kinds without fields write only their tag.
  EXPECT_EQ(wire(cmd::ToArms{}), R"({"c":"toArms"})");
  EXPECT_EQ(saved(cmd::Proclaim{}), R"({"c":"proclaim"})");
  EXPECT_EQ(wire(cmd::Surrender{}), R"({"c":"surrender"})");

  const Command help = cmd::Help{12.0, 0.25};
  EXPECT_EQ(wire(help), R"({"c":"help","x":12,"z":0.25})");
  // The wire drops the fraction of an integral real, giving 12, while the saved form keeps 12.0.
  EXPECT_EQ(saved(help), R"({"c":"help","x":12.0,"z":0.25})");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Command odd = cmd::View{nan, inf, -inf, 1e21};
  // NaN and both infinities become null in either form. Large exponents differ: the wire writes
  // 1e+21 and the saved form 1e21.
  EXPECT_EQ(wire(odd), R"({"c":"view","x0":null,"z0":null,"x1":null,"z1":1e+21})");
  EXPECT_EQ(saved(odd), R"({"c":"view","x0":null,"z0":null,"x1":null,"z1":1e21})");
  // A non-finite real in a required field does not read back: the command is
  // dropped on restore.
  EXPECT_FALSE(commands::read_command(saved(odd)).command);

  cmd::Deal deal{.to = 1, .kind = core::sim::diplomacy::ProposalKind::trade};
  deal.give = data::data::types::Cost::of(data::data::types::Res::metal, 50);
  deal.people = std::pair{1.0, 0.5};
  // A cost writes only the slots that are set, and the `people` pair becomes a two-element array.
  EXPECT_EQ(wire(deal), R"({"c":"deal","to":1,"kind":"trade","give":{"metal":50},"people":[1,0.5]})");
  EXPECT_EQ(saved(deal), R"({"c":"deal","to":1,"kind":"trade","give":{"metal":50.0},"people":[1.0,0.5]})");
}

TEST(Commands, SavedRealsReadBackBitForBit) {
  // The values include the smallest subnormal, the largest finite double and -0.0, which are the
  // cases where a text form could lose bits or a sign.
  const double values[] = {0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, 1e21, 1e-7, -0.0, 123456789.125};
  for (const double v : values) {
    const Command view = cmd::View{v, -v, v / 7, v * 0.5};
    const std::string text = saved(view);
    const auto r = commands::read_command(text);
    ASSERT_TRUE(r.command) << text << ": " << r.error;
    const auto& back = std::get<cmd::View>(*r.command);
    const auto& sent = std::get<cmd::View>(view);
    for (auto m : {&cmd::View::x0, &cmd::View::z0, &cmd::View::x1, &cmd::View::z1}) {
      // Comparing bit patterns catches a changed last digit and a lost sign on -0.0, which plain
      // double equality would miss.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(back.*m), std::bit_cast<std::uint64_t>(sent.*m)) << text;
    }
    // The wire keeps every value too, but writes -0 as JavaScript does: 0.
    const auto w = commands::read_command(wire(view));
    ASSERT_TRUE(w.command) << w.error;
    // The wire check uses `==` on the command, under which the 0 read back from the wire matches a
    // sent -0.
    EXPECT_TRUE(*w.command == view) << wire(view);
  }
}

TEST(Commands, WritesTextsEscaped) {
  const struct {
    std::string name;
    const char* json;
  } cases[] = {
      {"say \"hi\"", R"("say \"hi\"")"},      {"back\\slash", R"("back\\slash")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"Zürich 東京 😀", "\"Zürich 東京 😀\""}, {"", R"("")"},
  };
  for (const auto& k : cases) {
    const Command rename = cmd::RenameCountry{k.name};
    EXPECT_EQ(wire(rename), std::string(R"({"c":"renameCountry","name":)") + k.json + "}");
    // Each name must also come back unchanged from its saved text.
    const auto r = commands::read_command(saved(rename));
    ASSERT_TRUE(r.command) << r.error;
    EXPECT_EQ(std::get<cmd::RenameCountry>(*r.command).name, k.name);
  }
}

// The object itself is one level and `deep` adds levels - 1 nested arrays. For example, nested(3)
// gives {"c":"stop","ids":[],"deep":[[]]}, three levels in all.
std::string nested(int levels) {
  return R"({"c":"stop","ids":[],"deep":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') +
         "}";
}

// Keys may come in any order and whitespace may surround the text. A missing or repeated key
// fails. Tags are case-sensitive strings, and integer fields reject reals, negatives and values
// beyond their type's range. Unknown keys are skipped even when nested, up to 127 levels in all.
// Anything after the value fails, null equals absent for optional fields, and the array form is
// positional with no extra items.
TEST(Commands, ReaderRules) {
  const struct {
    std::string text;
    const char* outcome;  // the wire text it reads as, or "fail"
  } cases[] = {
      {R"({"ids":[1,2],"c":"stop"})", R"({"c":"stop","ids":[1,2]})"},
      {R"( {"c":"stop","ids":[1,2]} )", R"({"c":"stop","ids":[1,2]})"},
      {R"({"ids":[1]})", "fail"},
      {R"({"c":"stop","ids":[1],"c":"stop"})", "fail"},
      {R"({"c":"Move","ids":[1],"x":1,"z":1})", "fail"},
      {R"({"c":0,"ids":[1],"x":1,"z":1})", "fail"},
      {R"({"c":"stop","ids":[1],"ids":[2]})", "fail"},
      {R"({"c":"stop"})", "fail"},
      {R"({"c":"attack","ids":[1],"target":12})", R"({"c":"attack","ids":[1],"target":12})"},
      {R"({"c":"attack","ids":[1],"target":12.0})", "fail"},
      {R"({"c":"attack","ids":[1],"target":-1})", "fail"},
      {R"({"c":"attack","ids":[1],"target":4294967296})", "fail"},
      {R"({"c":"attack","ids":[1],"target":4294967295})", R"({"c":"attack","ids":[1],"target":4294967295})"},
      {R"({"c":"attack","ids":[1e1],"target":1})", "fail"},
      {R"({"c":"attack","ids":[1],"target":"1"})", "fail"},
      {R"({"c":"meddle","to":-2147483648,"action":"fund"})",
       R"({"c":"meddle","to":-2147483648,"action":"fund"})"},
      {R"({"c":"meddle","to":2147483648,"action":"fund"})", "fail"},
      {R"({"c":"help","x":12,"z":-3})", R"({"c":"help","x":12,"z":-3})"},
      {R"({"c":"stop","ids":[],"x":{"a":[1,{"b":[null,true]}],"c":"move"}})", R"({"c":"stop","ids":[]})"},
      {nested(127), R"({"c":"stop","ids":[]})"},
      {nested(128), "fail"},
      {R"({"c":"stop","ids":[]} x)", "fail"},
      {R"({"c":"stop","ids":[]}{})", "fail"},
      {R"({"c":"move","ids":[],"x":1,"z":2,"face":null,"queue":null})",
       R"({"c":"move","ids":[],"x":1,"z":2})"},
      {R"({"c":"move","ids":[],"x":null,"z":2})", "fail"},
      {R"({"c":"toArms","x":1})", R"({"c":"toArms"})"},
      {R"({"c":"surrender","c2":[1]})", R"({"c":"surrender"})"},
      {R"(["toArms"])", R"({"c":"toArms"})"},
      {R"(["toArms",1])", "fail"},
      {R"(["proclaim",null])", "fail"},
      {R"([])", "fail"},
      {R"("stop")", "fail"},
      {"", "fail"},
  };
  // A case's outcome is either the wire text of what it reads as, which shows which fields
  // survived, or "fail".
  for (const auto& k : cases) EXPECT_EQ(reread(k.text), k.outcome) << k.text;
  // A real written as an integer reads as that real.
  const auto help = commands::read_command(R"({"z":-3,"x":12,"c":"help"})");
  ASSERT_TRUE(help.command) << help.error;
  EXPECT_TRUE(*help.command == Command(cmd::Help{12.0, -3.0})) << wire(*help.command);
}

// Besides each kind's fields, these cases show how values are read. An enum may be a string or a
// one-key object with a null value, and other objects fail. A cost drops null slots and a key such
// as gold, while gold as a trade resource fails. Cost keys are re-written in slot order, so ask
// becomes food then wealth. Reload's line may be null but not left out in the array form.
TEST(Commands, KindFields) {
  const struct {
    const char* text;
    const char* outcome;  // the wire text it reads as ("" = the input itself), or "fail"
  } cases[] = {
      // unit orders
      {R"({"c":"move","ids":[3],"x":10,"z":20})", ""},
      {R"({"c":"move","ids":[3],"x":10,"z":20,"queue":false})", ""},
      {R"({"c":"move","ids":[3],"x":10.5,"z":20,"queue":true,"attackMove":false,"face":-1.5})", ""},
      {R"(["move",[3],10,20])", R"({"c":"move","ids":[3],"x":10,"z":20})"},
      {R"(["move",[3],10,20,null,true])", R"({"c":"move","ids":[3],"x":10,"z":20,"attackMove":true})"},
      {R"(["attack",[3]])", "fail"},
      {R"(["stop",[3],true])", "fail"},
      {R"({"c":"stop","ids":[]})", ""},
      {R"({"c":"explore","ids":[1,1,1],"home":true})", ""},
      {R"({"c":"build","ids":[4],"building":"farm","x":1,"z":2})", ""},
      {R"({"c":"build","ids":[4],"x":1,"z":2})", "fail"},
      {R"({"c":"guard","ids":[4]})", "fail"},
      // production, trade and tribute
      {R"({"c":"train","building":7,"unit":"x"})", ""},
      {R"({"c":"train","building":7,"unit":"x","count":3})", ""},
      {R"({"c":"cancel","building":7,"index":1.5})", ""},
      {R"({"c":"research","building":7,"tech":5})", "fail"},
      {R"({"c":"research","building":7})", "fail"},
      {R"({"c":"rally","buildings":[1,2],"x":3,"z":4,"target":9})", ""},
      {R"({"c":"trade","resource":"oil","action":"sell","amount":500})", ""},
      {R"({"c":"trade","resource":"oil","action":"Buy"})", "fail"},
      {R"({"c":"trade","resource":"gold","action":"buy"})", "fail"},
      {R"({"c":"trade","resource":2,"action":"buy"})", "fail"},
      {R"({"c":"trade","resource":{"oil":null},"action":{"buy":null}})",
       R"({"c":"trade","resource":"oil","action":"buy"})"},
      {R"({"c":"tribute","to":2,"resource":"food","amount":250.7})", ""},
      // diplomacy, covert, weapons, air
      {R"({"c":"diplo","to":2,"action":"decline"})", ""},
      {R"({"c":"diplo","to":2,"action":"decline","why":"afford"})", ""},
      {R"({"c":"diplo","to":1.0,"action":"war"})", "fail"},
      {R"({"c":"diplo","to":1,"action":"War"})", "fail"},
      {R"({"c":"diplo","to":1,"action":"break"})", ""},
      {R"(["diplo",2,"war"])", R"({"c":"diplo","to":2,"action":"war"})"},
      {R"({"c":"meddle","to":1,"action":"disinfo"})", ""},
      {R"({"c":"ability","ids":[1],"ability":"spy","target":2})", "fail"},
      {R"({"c":"ability","ids":[1],"ability":"informer","target":2})", ""},
      {R"({"c":"deal","to":1,"kind":"trade"})", ""},
      {R"({"c":"deal","to":1,"kind":"union","give":{"metal":50,"gold":3,"food":null}})",
       R"({"c":"deal","to":1,"kind":"union","give":{"metal":50}})"},
      {R"({"c":"deal","to":1,"kind":"pact","give":{},"ask":{"wealth":2,"food":1},"caravans":3,"people":[1,2],"cities":[[5],[]]})",
       R"({"c":"deal","to":1,"kind":"pact","give":{},"ask":{"food":1,"wealth":2},"caravans":3,"people":[1,2],"cities":[[5],[]]})"},
      {R"({"c":"deal","to":1,"kind":"peace","people":[1]})", "fail"},
      {R"({"c":"launch","buildings":[5],"x":1,"z":2,"nuclear":false})", ""},
      {R"({"c":"reload","building":40})", R"({"c":"reload","building":40,"line":null})"},
      {R"({"c":"reload","building":40,"line":"nuke"})", ""},
      {R"(["reload",40])", "fail"},
      {R"(["reload",40,null])", R"({"c":"reload","building":40,"line":null})"},
      {R"(["pact",3,"limit"])", R"({"c":"pact","to":3,"action":"limit"})"},
      {R"({"c":"pact","to":3,"action":"limit","caravans":4.0})",
       R"({"c":"pact","to":3,"action":"limit","caravans":4})"},
      {R"({"c":"pact","to":3,"action":{"end":null}})", R"({"c":"pact","to":3,"action":"end"})"},
      {R"({"c":"pact","to":3,"action":{"end":1}})", "fail"},
      {R"({"c":"pact","to":3,"action":{"end":null,"limit":null}})", "fail"},
      {R"({"c":"pact","to":3,"action":1})", "fail"},
      {R"({"c":"air","ids":[1],"action":"defend"})", ""},
      // state, people, faith, risings
      {R"({"c":"rename","building":12,"name":"  "})", ""},
      {R"({"c":"prison","building":1,"action":"execute"})", ""},
      {R"({"c":"prison","building":1,"action":null})", "fail"},
      {R"(["policy"])", R"({"c":"policy"})"},
      {R"({"c":"policy"})", ""},
      {R"({"c":"policy","labour":"forced"})", ""},
      {R"({"c":"policy","rations":"half","labour":"free","civilians":"shoot","stateReligion":true})", ""},
      {R"({"c":"policy","civilians":{"seize":null}})", R"({"c":"policy","civilians":"seize"})"},
      {R"({"c":"policy","civilians":1})", "fail"},
      {R"(["policy",null,null,"shoot"])", R"({"c":"policy","civilians":"shoot"})"},
      {R"({"c":"policy","rations":null,"stateReligion":false})", R"({"c":"policy","stateReligion":false})"},
      {R"({"c":"autowork","building":1,"on":1})", "fail"},
      {R"({"c":"autowork","building":1,"on":false})", ""},
      {R"({"c":"faith","building":1,"faith":"norse"})", ""},
      {R"({"c":"view","x0":0,"z0":0.5,"x1":100,"z1":80})", ""},
  };
  for (const auto& k : cases) {
    // An empty outcome means the text must re-write to exactly itself, which also fixes the key
    // order and number format the wire uses.
    EXPECT_EQ(reread(k.text), *k.outcome ? k.outcome : k.text) << k.text;
  }
}

TEST(Commands, EngineSideEnumValues) {
  using nlohmann::json;
  // Enum values read from a JSON string or from a one-key object whose value is null.
  EXPECT_EQ(rec::from_value<commands::Rations>(json("half")), commands::Rations::half);
  EXPECT_EQ(rec::from_value<commands::Labour>(json::parse(R"({"forced":null})")), commands::Labour::forced);
  EXPECT_EQ(rec::from_value<commands::AirAction>(json("defend")), commands::AirAction::defend);
  EXPECT_EQ(rec::from_value<commands::PrisonAction>(json("execute")), commands::PrisonAction::execute);
  EXPECT_EQ(rec::from_value<commands::TradeAction>(json("sell")), commands::TradeAction::sell);
  for (const json& bad :
       {json("Half"), json("half "), json(1), json(nullptr), json::parse(R"({"half":1})")}) {
    EXPECT_THROW(rec::from_value<commands::Rations>(bad), data::util::DecodeError) << bad.dump();
  }
}

// ---- generated round trip

struct Gen {
  // The fixed seed makes every run generate the same commands.
  data::util::rng::Rng rng{2024};

  template <class T>
  T pick(std::initializer_list<T> list) {
    // Picks one entry of the list at a random index below its size.
    return *(list.begin() + rng.index(list.size()));
  }

  // The integers include 0 and each type's extreme values, to exercise range checks on reading.
  void fill(std::uint32_t& v) { v = pick<std::uint32_t>({0, 7, 65536, 4294967295u}); }
  void fill(std::int32_t& v) { v = pick<std::int32_t>({-2147483647 - 1, -1, 0, 3, 2147483647}); }
  void fill(bool& v) { v = rng.chance(0.5); }
  void fill(double& v) {
    // Half the reals are random in ±1e4, and half come from the edge values that a text form could
    // alter: a subnormal, the largest double and -0.0.
    v = rng.chance(0.5)
            ? rng.range(-1e4, 1e4)
            : pick<double>({0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, 1e21, 1e-7, -0.0, 12.0});
  }
  // The strings need quote, backslash, control and non-ASCII handling when written.
  void fill(std::string& v) { v = pick<std::string>({"", "farm", "q\"b\\s", "\b\t\n\x01", "Zürich 😀"}); }
  void fill(data::data::types::Cost& v) {
    // Each cost slot is set with probability one half, so a cost may hold any subset, including
    // none.
    for (auto& slot : v.slots) {
      if (rng.chance(0.5)) fill(slot.emplace());
    }
  }
  template <rec::DeclaredEnum E>
  void fill(E& v) {
    // Picks one of the first `size` enum values, which are taken to be numbered from 0.
    v = static_cast<E>(rng.index(rec::enum_desc<E>.size));
  }
  template <class T>
  void fill(std::optional<T>& v) {
    if (rng.chance(0.5)) {
      fill(v.emplace());
    } else {
      v.reset();
    }
  }
  template <class T>
  void fill(std::vector<T>& v) {
    // Vectors get between 0 and 3 elements.
    v.resize(rng.index(4));
    for (auto& e : v) fill(e);
  }
  template <class A, class B>
  void fill(std::pair<A, B>& v) {
    fill(v.first);
    fill(v.second);
  }
  template <rec::DeclaredRecord R>
  void fill(R& v) {
    // Fills every declared field of a record through its member pointer, recursing into nested
    // records, vectors and optionals.
    std::apply([&](const auto&... f) { (fill(v.*(f.member)), ...); }, rec::record_desc<R>.fields);
  }
  // Kinds with no members have nothing to fill.
  template <class T>
  requires std::is_empty_v<T>
  void fill(T&) {}
};

// Reads the command back from its saved and its wire text: equal values, and
// the same bytes when written again. Commands are compared with `==` rather
// than EXPECT_EQ: gtest would print a command as raw bytes, and its printer
// for every command kind costs clang some four seconds on this file; the
// message gives the text instead.
void round_trips(const Command& command) {
  const std::string text = saved(command);
  const auto r = commands::read_command(text);
  ASSERT_TRUE(r.command) << text << ": " << r.error;
  EXPECT_TRUE(*r.command == command) << text;
  EXPECT_EQ(saved(*r.command), text);  // -0 keeps its sign, so the bytes agree
  const std::string sent = wire(command);
  const auto w = commands::read_command(sent);
  ASSERT_TRUE(w.command) << sent << ": " << w.error;
  EXPECT_TRUE(*w.command == command) << sent;
  // Writing the read-back command must give the same wire text, which shows the wire form is
  // stable as well as readable.
  EXPECT_EQ(wire(*w.command), sent);
}

// Twelve generated commands for each of the 42 kinds. A kind stops early once a fatal failure has
// been recorded.
TEST(Commands, GeneratedKindsRoundTripInBothForms) {
  Gen gen;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto kind = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
      for (int n = 0; n < 12 && !HasFatalFailure(); ++n) {
        Command command(std::in_place_index<K>);
        // `std::get<K>` selects the alternative that `in_place_index` constructed, so the fill
        // reaches the kind under test.
        gen.fill(std::get<K>(command));
        round_trips(command);
      }
    };
    (kind(std::integral_constant<std::size_t, I>{}), ...);
  }
  (std::make_index_sequence<std::variant_size_v<Command>>{});
}

}  // namespace

}  // namespace commands_test

// The snapshot record and the server messages: strict reading with the
// positional records' texts, the change equality of the extras, and the
// round trip of written snapshots.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <variant>

#include "core/src/net/protocol.hpp"

namespace snapshot_records_test {

namespace {

namespace protocol = core::net::protocol;
namespace server = protocol::server;
using core::sim::player::CivilianPolicy;
using core::sim::player::LabourPolicy;
using core::sim::player::RationsPolicy;

// Whether the text reads; on failure, whether the error starts with `error`.
struct Case {
  // The JSON text handed to the reader as the whole input.
  const char* text;
  // When set, only the start of the reader's error is compared with this text, so a case names
  // just the stable prefix of the message.
  const char* error;  // null: reads
};

// Reads each case as a T. A case with no error must yield a value; otherwise the read must fail
// and its error must begin with the case's text. Failures are non-fatal, so every case runs and
// reports.
template <class T>
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const protocol::Read<T> r = protocol::read_json<T>(c.text);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.value.has_value()) << c.text << ": " << r.error;
    } else {
      EXPECT_FALSE(r.value.has_value()) << c.text;
      // A prefix match: substr clips at the error's end, so an error shorter than the expected
      // text can never compare equal.
      EXPECT_EQ(r.error.substr(0, std::string(c.error).size()), c.error) << c.text << ": " << r.error;
    }
  }
}

// Reads a snapshot expected to be valid. On failure it records the error and returns a default
// Snapshot, so the calling test goes on and fails on its own checks rather than crashing.
protocol::Snapshot snap(const std::string& text) {
  const protocol::Read<protocol::Snapshot> r = protocol::read_json<protocol::Snapshot>(text);
  EXPECT_TRUE(r.value.has_value()) << text << ": " << r.error;
  return r.value.value_or(protocol::Snapshot{});
}

// A unit record at its shortest accepted length of ten elements, with no eleventh extra.
const std::string UNIT10 = "[7,3,1,64,128,50,100,0,12,1]";

TEST(SnapshotRead, TheRecordAndItsUnitRecords) {
  // Optional sections accept null. Unknown keys such as "zz" are skipped whatever they hold, but a
  // repeated key is an error. A unit record must have 10 or 11 elements. Integer fields reject
  // fractions and values beyond their range. Building extras and opinion reasons have length
  // bounds of their own. A rally must be a number or a two-number array.
  expect_cases<protocol::Snapshot>({
      {R"({"tick":5})", nullptr},
      {R"({"tick":5,"u":null})", nullptr},
      {R"({"u":[]})", "missing field `tick`"},
      {R"({"tick":5,"u":[],"u":[]})", "duplicate field `u`"},
      {R"({"tick":5,"zz":{"a":[1]}})", nullptr},
      {R"({"tick":5,"u":[[7,3,1,64,128,50,100,0,12]]})",
       "invalid length 9, expected a unit record of 10 or 11 elements"},
      {R"({"tick":5,"u":[[7,3,1,12.5,128,50,100,0,12,1]]})",
       "invalid type: floating point `12.5`, expected i32"},
      {R"({"tick":5,"u":[[7,3,1,4294967296,128,50,100,0,12,1]]})", "invalid value: integer `4294967296`"},
      {R"({"tick":5,"u":[[7,3,1,64,128,50,100,0,12,1,{"s":1.5}]]})", "invalid type: floating point `1.5`"},
      {R"({"tick":5,"b":[[9,1,0,4,5,100,100,100]]})",
       "invalid length 8, expected a building record of 9 or 10 elements"},
      {R"({"tick":5,"b":[[9,1,0,4,5,100,100,100,1,[[],0]]]})",
       "invalid length 2, expected a building extra of 3 to 5 elements"},
      {R"({"tick":5,"b":[[9,1,0,4,5,100,100,100,1,[[],[1,2,3],0]]]})",
       "data did not match any variant of untagged enum RallyIn"},
      {R"({"tick":5,"b":[[9,1,0,4,5,100,100,100,1,[[],"x",0]]]})",
       "data did not match any variant of untagged enum RallyIn"},
      {R"({"tick":5,"op":[[1,12,[["gift"]]]]})",
       "invalid length 1, expected an opinion reason of 2 or 3 elements"},
      {R"({"tick":5,"ev":[{"e":"nothing"}]})", "data did not match any variant of untagged enum ClientEvent"},
      {R"({"tick":5,"oil":[[1,1,2,3,4]]})", "invalid length 5"},
  });

  // A section given as null reads the same as one left out.
  EXPECT_EQ(snap(R"({"tick":5})"), snap(R"({"tick":5,"u":null})"));
  EXPECT_EQ(snap(R"({"tick":12})").tick, 12);
  // A whole number written with a fraction part still reads as the tick.
  EXPECT_EQ(snap(R"({"tick":12.0})").tick, 12);

  // Wraps a list of unit records into a minimal snapshot and returns its unit section. value()
  // throws if the section is absent.
  const auto units = [](const std::string& list) {
    return snap(R"({"tick":1,"u":[)" + list + "]}").u.value();
  };
  const auto ten = units(UNIT10);
  ASSERT_EQ(ten.size(), 1u);
  // The ten positions map in order to id, type, owner, x, z, hp, max_hp, anim, facing and task,
  // and the extra is left empty.
  EXPECT_EQ(ten[0], (protocol::UnitRec{.id = 7,
                                       .type = 3,
                                       .owner = 1,
                                       .x = 64,
                                       .z = 128,
                                       .hp = 50,
                                       .max_hp = 100,
                                       .anim = 0,
                                       .facing = 12,
                                       .task = 1}));
  // A null eleventh element is the same as having no extra.
  EXPECT_EQ(units("[7,3,1,64,128,50,100,0,12,1,null]"), ten);
  EXPECT_EQ(units(R"([7,3,1,64,128,50,100,0,12,1,null,"later"])"), ten);  // beyond the last: skipped
  // Unknown keys inside a unit extra are skipped; only the known g is kept.
  EXPECT_EQ(units(R"([7,3,1,64,128,50,100,0,12,1,{"g":4,"zz":1}])").at(0).extra, protocol::UnitExtra{.g = 4});
}

TEST(SnapshotRead, BuildingExtrasAndOpinionReasons) {
  // Puts the given extra at the tenth position of an otherwise fixed nine-element building record
  // and returns that extra.
  const auto extra = [](const std::string& e) {
    return snap(R"({"tick":1,"b":[[9,1,0,4,5,100,100,100,1,)" + e + "]]}").b.value().at(0).extra.value();
  };
  // The shortest extra has three elements: queue, rally and workers. The optional silo and site
  // stay empty.
  const protocol::BuildingExtra bare = extra("[[],0,2]");
  EXPECT_TRUE(bare.queue.empty());
  // A plain number as the rally reads as the number alternative of RallyIn, not as an absent
  // rally.
  EXPECT_EQ(bare.rally, std::optional<protocol::RallyIn>(0.0));
  EXPECT_EQ(bare.workers, 2);
  EXPECT_FALSE(bare.silo || bare.site);

  // Queue entries are [name, count] pairs; a two-number rally reads as the array alternative.
  const protocol::BuildingExtra rallied = extra(R"([[["u:hoplite",40]],[10.5,7.25],0])");
  EXPECT_EQ(rallied.queue, (std::vector<protocol::QueueRec>{{"u:hoplite", 40}}));
  EXPECT_EQ(rallied.rally, std::optional<protocol::RallyIn>(std::array<double, 2>{10.5, 7.25}));
  // A null rally is absent, and a sixth element is past the five-element limit and so is skipped.
  EXPECT_EQ(extra(R"([[],null,0,null,null,"later"])").rally, std::nullopt);
  // The fourth element is the silo, as [list of names, name]; the fifth is the site.
  EXPECT_EQ(extra(R"([[],0,0,[["nuke"],"missile"],1200])").silo,
            std::optional<protocol::SiloRec>({{"nuke"}, "missile"}));

  const auto reasons = [](const std::string& r) {
    // Each opinion entry is a tuple whose third element is the list of reasons; this picks the
    // first entry's list.
    return std::get<2>(snap(R"({"tick":1,"op":[[1,-20,[)" + r + "]]]}").op.value().at(0));
  };
  const auto gift = reasons(R"(["gift",12])");
  EXPECT_EQ(gift, (std::vector<protocol::OpinionReason>{{.key = "gift", .value = 12}}));
  // A null detail equals a reason written without one.
  EXPECT_EQ(reasons(R"(["gift",12,null])"), gift);
  EXPECT_EQ(reasons(R"(["city",-30,"Tyre"])").at(0).detail, "Tyre");
}

TEST(SnapshotRead, OwnState) {
  // Every field the own-state object requires. Leaving out any of them fails with "missing field",
  // as the last case below shows.
  const std::string required =
      R"("res":[1,2,3,4,5,6],"rates":[0,0,0,0,0,0],"raw":[0,0,0,0,0,0],"caps":[300,300,300,300,300,300],)"
      R"("pop":5,"popCap":50,"age":1,"cityCount":1,"cityLimit":2,"researching":[],)"
      R"("prices":[100,100,125,150,100,200],"noCity":-1,"capitalFall":-1,"alive":true)";
  // Builds a snapshot whose "me" holds the required fields followed by the given extra keys, which
  // must each start with a comma.
  const auto me = [&](const std::string& more) { return R"({"tick":1,"me":{)" + required + more + "}}"; };
  // The policy is exactly a pair of lowercase variant names, so a one-element array, an unknown
  // name or a map all fail. civ is likewise case-sensitive, and alive must be a real boolean.
  expect_cases<protocol::Snapshot>({
      {me("").c_str(), nullptr},
      {me(R"(,"policy":["half","forced"])").c_str(), nullptr},
      {me(R"(,"policy":["half"])").c_str(), "invalid length 1, expected a tuple of size 2"},
      {me(R"(,"policy":["starve","free"])").c_str(), "unknown variant `starve`"},
      {me(R"(,"policy":[{"half":null},"free"])").c_str(), "invalid type: map"},
      {me(R"(,"civ":"shoot")").c_str(), nullptr},
      {me(R"(,"civ":"Shoot")").c_str(), "unknown variant `Shoot`"},
      {R"({"tick":1,"me":{"res":[1,2,3],"rates":[],"raw":[],"caps":[],"pop":5,"popCap":50,"age":1,)"
       R"("cityCount":1,"cityLimit":2,"researching":[],"prices":[],"noCity":-1,"capitalFall":-1,"alive":0}})",
       "invalid type: integer `0`, expected a boolean"},
      {R"({"tick":1,"me":{"res":[]}})", "missing field `rates`"},
  });
  // A null "starving" reads as absent, the same as an omitted key.
  const protocol::SelfState s = snap(me(R"(,"policy":["half","forced"],"starving":null)")).me.value();
  EXPECT_EQ(s.policy, protocol::PolicyPair(RationsPolicy::half, LabourPolicy::forced));
  // Optional own-state sections that are not given stay empty.
  EXPECT_FALSE(s.starving || s.holds || s.met || s.reports || s.wonders);
  EXPECT_EQ(s.res.size(), 6u);
  EXPECT_EQ(snap(me(R"(,"civ":"shoot")")).me->civ, CivilianPolicy::shoot);
}

TEST(SnapshotRead, DiplomacyPactsAndTheEnd) {
  const auto dip = [](const std::string& offers) {
    // Wraps the given offer records into a diplomacy section with a fixed relation list.
    return snap(R"({"tick":1,"dip":{"rel":[0,1,1,0],"offers":[)" + offers + "]}}").dip.value();
  };
  // Four elements (from, to, kind, expires) is the shortest offer.
  const protocol::OfferRec four = dip("[0,1,2,700]").offers.at(0);
  EXPECT_EQ(four, (protocol::OfferRec{.from = 0, .to = 1, .kind = 2, .expires = 700}));
  // Positions after the fourth are optional: a null give at the fifth position, then an ask of six
  // numbers at the sixth.
  const protocol::OfferRec asks = dip("[0,1,2,700,null,[1,2,3,4,5,6]]").offers.at(0);
  EXPECT_FALSE(asks.give.has_value());
  EXPECT_EQ(asks.ask, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  // The cities pair sits at the ninth position. The tenth element lies past the nine-element limit
  // and is skipped.
  EXPECT_EQ(dip("[0,1,4,700,null,null,null,null,[[5],[]],true]").offers.at(0).cities,
            (std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>{{5}, {}}));

  // The shared start of a pact object; each case appends its own limit and trips.
  const std::string pact = R"({"a":0,"b":1,"send":[[1,0,0,0,0,0],[]],)";
  // Relations are u8, so 256 is rejected. A pact's limit is a fixed pair: an extra element fails
  // as trailing characters, a missing one as invalid length. The send field needs two lists. A
  // game-over needs its reason, while winners may be null or absent.
  expect_cases<protocol::Snapshot>({
      {R"({"tick":1,"dip":{"rel":[256],"offers":[]}})", "invalid value: integer `256`, expected u8"},
      {R"({"tick":1,"dip":{"rel":[]}})", "missing field `offers`"},
      {R"({"tick":1,"dip":{"rel":[],"offers":[[0,1,2]]}})",
       "invalid length 3, expected an offer record of 4 to 9 elements"},
      {(R"({"tick":1,"pacts":[)" + pact + R"("limit":[3,5],"trips":[0,1]}]})").c_str(), nullptr},
      {(R"({"tick":1,"pacts":[)" + pact + R"("limit":[3,5,1],"trips":[0,1]}]})").c_str(),
       "trailing characters"},
      {(R"({"tick":1,"pacts":[)" + pact + R"("limit":[3],"trips":[0,1]}]})").c_str(), "invalid length 1"},
      {R"({"tick":1,"pacts":[{"a":0,"b":1,"send":[[]],"limit":[3,5],"trips":[0,1]}]})", "invalid length 1"},
      {R"({"tick":1,"over":{"winnerTeam":1,"reason":"conquest"}})", nullptr},
      {R"({"tick":1,"over":{"winnerTeam":1,"reason":"conquest","winners":null}})", nullptr},
      {R"({"tick":1,"over":{"winnerTeam":1}})", "missing field `reason`"},
  });
  // Without a winners key, the game-over's winners stay empty.
  EXPECT_FALSE(snap(R"({"tick":1,"over":{"winnerTeam":1,"reason":"conquest"}})").over->winners);
}

TEST(SnapshotExtras, ChangeEquality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Builds extras that differ only in their rally, so each table row tests only rally comparison.
  const auto with_rally = [](std::optional<protocol::RallyIn> r) {
    return protocol::BuildingExtra{.queue = {{"u:hoplite", 40}}, .rally = r, .workers = 2};
  };
  // A numeric rally means no rally point is set, so it equals any other number or an absent rally.
  // Two arrays compare element by element, and an array never equals a number. A NaN coordinate is
  // unequal even to itself, because the comparison is numeric.
  const struct {
    std::optional<protocol::RallyIn> a, b;
    bool equal;
  } rallies[] = {
      {std::nullopt, std::nullopt, true},
      {0.0, 5.0, true},  // no rally point either way: the numbers mean nothing
      {std::nullopt, 3.0, true},
      {std::array<double, 2>{1, 2}, std::array<double, 2>{1, 2}, true},
      {std::array<double, 2>{1, 2}, std::array<double, 2>{1, 2.5}, false},
      {std::array<double, 2>{1, 2}, 1.0, false},
      {std::array<double, 2>{nan, 2}, std::array<double, 2>{nan, 2}, false},
  };
  // eq is the change test under examination, not operator==.
  for (const auto& c : rallies) EXPECT_EQ(with_rally(c.a).eq(with_rally(c.b)), c.equal);
  protocol::BuildingExtra more = with_rally(std::nullopt);
  // Changing only the count of a queue entry already counts as a change.
  more.queue[0].second = 41;
  EXPECT_FALSE(more.eq(with_rally(std::nullopt)));
  more = with_rally(std::nullopt);
  // So does setting a site on one side only.
  more.site = 3;
  EXPECT_FALSE(more.eq(with_rally(std::nullopt)));

  // A unit extra with some optional fields set, used to show that eq looks inside the optional
  // queue and at g.
  const protocol::UnitExtra base{.s = 2, .q = std::vector<protocol::QueueRec>{{"fighter", 20}}, .g = 3};
  protocol::UnitExtra other = base;
  EXPECT_TRUE(base.eq(other));
  // One more queue entry makes the extras differ.
  other.q->push_back({"bomber", 0});
  EXPECT_FALSE(base.eq(other));
  other = base;
  // A field that is set on one side and cleared on the other also differs.
  other.g.reset();
  EXPECT_FALSE(base.eq(other));

  const protocol::BuildingRec b{.id = 4, .extra = with_rally(std::array<double, 2>{1, 2})};
  // clone must produce a record equal to the original under operator==.
  const protocol::BuildingRec copy = b.clone();
  EXPECT_EQ(copy, b);
}

// Every section and every optional key, each record at its longest.
protocol::Snapshot everything() {
  // Fills each snapshot section and each optional key so that the round-trip test covers every
  // written form.
  protocol::Snapshot s;
  s.tick = 1234;
  s.full = true;
  s.cn = {{{12, "Tyre"}}};
  // A full eleven-element unit record, with a negative x and every unit extra field set.
  s.u = {{{.id = 7,
           .type = 3,
           .owner = 1,
           .x = -64,
           .z = 640,
           .hp = 1,
           .max_hp = 100,
           .anim = 9,
           .facing = 63,
           .task = 17,
           .extra = protocol::UnitExtra{.s = 2,
                                        .p = 50,
                                        .o = 1,
                                        .f = 75,
                                        .m = 1,
                                        .h = 40,
                                        .c = 3,
                                        .n = 2,
                                        .q = std::vector<protocol::QueueRec>{{"fighter", 100}},
                                        .r = 5,
                                        .pe = 0,
                                        .cp = 7,
                                        .as = 35,
                                        .cr = 250,
                                        .hd = 1,
                                        .ld = 1,
                                        .sp = 1,
                                        .pa = 4,
                                        .ar = 2,
                                        .g = 9}}}};
  // A building at its longest: the extra holds a two-entry queue, an array rally, a silo and a
  // site, which makes five extra elements. 7.3 has no exact binary form, so it tests that the
  // written digits read back to the same double.
  s.b = {{{.id = 12,
           .type = 0,
           .owner = 1,
           .tx = 4,
           .tz = 5,
           .hp = 900,
           .max_hp = 1000,
           .progress = 100,
           .flags = (1 << 22) | 11,
           .extra = protocol::BuildingExtra{.queue = {{"u:hoplite", 125}, {"t:civic_1", 0}},
                                            .rally = std::array<double, 2>{10.5, 7.3},
                                            .workers = 3,
                                            .silo = protocol::SiloRec{{"missile", "nuke"}, "missile"},
                                            .site = 1500}}}};
  s.rm = {{3, 4}};
  protocol::SelfState me{.res = {1, 2, 3, 4, 5, 6},
                         .rates = {0, 1, 0, 0, -2, 0},
                         .raw = {1, 1, 0, 0, 0, 0},
                         .caps = {300, 300, 450, 300, 300, 300},
                         .pop = 12,
                         .pop_cap = 55,
                         .age = 3,
                         .city_count = 2,
                         .city_limit = 3,
                         .researching = {"civic_2"},
                         .prices = {100, 100, 125, 150, 100, 200},
                         .no_city = -1,
                         .capital_fall = 400,
                         .alive = true};
  me.holds = {{{20, 2, 399}}};
  me.missiles = {{1, 0.5}};
  me.ap = {{60, 65, {{"Taxes", -5}}}};
  me.upkeep = 3;
  me.starving = 1;
  // Uses the same policy pair that the read tests accept, so it must write back as its lowercase
  // names.
  me.policy = protocol::PolicyPair{RationsPolicy::half, LabourPolicy::forced};
  me.held = {{{2, 4}}};
  me.subj = {{{2, 40, 45, 10, 3, 25, 30, {{"Fear", 5}}}}};
  me.civ = CivilianPolicy::shoot;
  me.jail = {{2, 1, 3}};
  me.rumours = {{{3, 10.5, 20, 8}}};
  me.reports = {{{3, 1.5, 2, {1, 2}, {4}, {5, 6}}}};
  me.embargo = 12;
  me.met = {{0, 1, 2}};
  me.groups = {{{1, 1, 0}, {2, 2, 12}}};
  me.techs = {{"civic_1"}};
  me.rare = {{"silk"}};
  me.wonders = {{"colossus"}};
  s.me = me;
  // A public player record with every optional field set, including rebel_of and recognized_by.
  s.nb = {{protocol::PublicPlayerInfo{.index = 3,
                                      .name = "Rebels",
                                      .nation = "greeks",
                                      .color = "#ff0000",
                                      .team = 3,
                                      .country = "Free Ionia",
                                      .the = true,
                                      .people = "Ionians",
                                      .adjective = "Ionian",
                                      .slot = true,
                                      .born = true,
                                      .movement = true,
                                      .rebel_of = 1,
                                      .recognized_by = std::vector<std::int32_t>{0}}}};
  s.co = {{{3, "Free Ionia", 1}}};
  s.fa = {{{0, "traditional", "Olympian gods", 1}}};
  s.op = {{{1, -20.5, {{.key = "city", .value = -30, .detail = "Tyre"}, {.key = "gift", .value = 12}}}}};
  s.pl = {{{0, 3, 1500.25, 1, 125, 2, 40}}};
  // An offer at its longest: all nine positions are filled, ending with the cities pair.
  s.dip = protocol::DiploState{
      .rel = {0, 1, 1, 0},
      .offers = {
          {.from = 0,
           .to = 1,
           .kind = 4,
           .expires = 1800,
           .give = std::vector<double>{0, 0, 0, 0, 50, 0},
           .ask = std::vector<double>{1, 2, 3, 4, 5, 6},
           .caravans = 3,
           .people = std::pair<double, double>{2, 1},
           .cities = std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>{{12}, {20, 21}}}}};
  s.arm = 3;
  s.pacts = {
      {{.a = 0, .b = 1, .send = {{1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, .limit = {3, 5}, .trips = {2, 0}}}};
  s.oil = {{{.id = 30, .kind = 1, .tx = 4, .tz = 5, .size = 2, .rare = -1}}};
  s.gone = {{31, 32}};
  // The largest unsigned 64-bit value; writing and reading must keep every digit of it.
  s.tc = {{100, 18446744073709551615ull}};
  s.terr = {{0, 2, 1, 3, 1, 2}};
  s.rd = {{6, 1, 4, 3}};
  // A chat event nested inside the event list, so the written client event must read back as the
  // same variant.
  s.ev = {{protocol::ClientEvent{protocol::ChatEvent{protocol::chat::Chat{.from = "Ann", .text = "hi"}}}}};
  s.over =
      protocol::GameOver{.winner_team = 1, .reason = "conquest", .winners = std::vector<std::int32_t>{1, 3}};
  return s;
}

// The same sections, each positional record in its shortest form.
protocol::Snapshot shortest() {
  // Only tick is set here; every other section starts absent. The records below use the fewest
  // elements their forms allow.
  protocol::Snapshot s{.tick = 5};
  s.u = {{{.id = 7,
           .type = -1,
           .owner = 0,
           .x = 0,
           .z = 0,
           .hp = 0,
           .max_hp = 0,
           .anim = 0,
           .facing = 0,
           .task = 0}}};
  // The first building has no extra and writes as nine elements. The second sets only its id and
  // an empty extra, so the remaining fields write their defaults, as the expected text further
  // down shows.
  s.b = {
      {{.id = 8, .type = 2, .owner = 0, .tx = 1, .tz = 1, .hp = 0, .max_hp = 100, .progress = 0, .flags = 0},
       {.id = 9, .extra = protocol::BuildingExtra{}}}};
  s.op = {{{1, 0, {{.key = "war", .value = -40}}}}};
  // The second offer sets caravans, which sits at the seventh position, so nulls must be written
  // for give and ask before it.
  s.dip = protocol::DiploState{.rel = {},
                               .offers = {{.from = 1, .to = 0, .kind = 0, .expires = 600},
                                          {.from = 1, .to = 0, .kind = 2, .expires = 600, .caravans = 2}}};
  return s;
}

TEST(SnapshotWrite, WritesReadsAndWritesAgainToTheSameBytes) {
  // For each snapshot: write it, read it back to an equal value, then write it again. The second
  // write must give exactly the first text, so writing depends only on the value.
  for (const protocol::Snapshot& s : {everything(), shortest()}) {
    const std::string text = protocol::write_json(s);
    const protocol::Read<protocol::Snapshot> back = protocol::read_json<protocol::Snapshot>(text);
    ASSERT_TRUE(back.value.has_value()) << back.error << "\n" << text;
    EXPECT_EQ(*back.value, s);
    EXPECT_EQ(protocol::write_json(*back.value), text);
  }
  const std::string text = protocol::write_json(shortest());
  // A unit without an extra writes exactly ten elements, with no trailing null.
  EXPECT_NE(text.find(R"("u":[[7,-1,0,0,0,0,0,0,0,0]])"), std::string::npos) << text;
  // An empty extra writes its three required elements, with an absent rally as null; silo and site
  // are left off.
  EXPECT_NE(text.find(R"([9,-1,0,0,0,0,0,0,0,[[],null,0]])"), std::string::npos) << text;
  // Trailing absent offer fields are cut off, but absent fields before a present one are written
  // as null.
  EXPECT_NE(text.find(R"("offers":[[1,0,0,600],[1,0,2,600,null,null,2]])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"([1,0,[["war",-40]]])"), std::string::npos) << text;
  // Numbers in JavaScript's spelling; the key order is the record's.
  const std::string all = protocol::write_json(everything());
  // rfind from position 0 is a starts-with test. It pins the key order to tick, full, cn, u and
  // the start of the unit extra.
  EXPECT_EQ(
      all.rfind(R"({"tick":1234,"full":true,"cn":[[12,"Tyre"]],"u":[[7,3,1,-64,640,1,100,9,63,17,{"s":2,)",
                0),
      0u)
      << all;
  // A fractional number is written as its shortest decimal form, with no exponent and no padding.
  EXPECT_NE(all.find(R"("pl":[[0,3,1500.25,1,125,2,40]])"), std::string::npos);
}

TEST(ServerMessages, ReadStrictlyAndAsAWhole) {
  const struct {
    const char* text;
    // The index of the expected alternative in the ServerMsg variant. It is only checked when the
    // text reads.
    std::size_t kind;   // when it reads
    const char* error;  // null: reads
  } cases[] = {
      {R"({"t":"welcome","clientId":"c1","token":"k","version":21})", 0, nullptr},
      {R"({"clientId":"c1","token":"k","version":21,"t":"welcome"})", 0, nullptr},
      {R"({"t":"welcome","clientId":"c1","version":21})", 0, "missing field `token`"},
      {R"({"t":"rooms","rooms":[]})", 1, nullptr},
      {R"({"t":"room","room":{"id":"r","name":"n","hostId":"h","settings":{"mapType":"lakes","mapSize":"small",)"
       R"("randomStarts":false,"startAge":1,"resources":"standard","depletion":"off","distribution":"even",)"
       R"("rebellions":"off","reveal":"normal","pace":"auto","victory":{"conquest":true,"territory":true,)"
       R"("wonder":true,"capitalFall":false,"capitalSuddenDeath":false},"maxPlayers":4,"gameSpeed":1},)"
       R"("slots":[],"status":"lobby"},"you":1.5})",
       2, "invalid type: floating point `1.5`, expected i32"},
      {R"({"t":"left","room":{"nonsense":1},"x":[1,2]})", 3, nullptr},
      {R"({"t":"error","message":"no"})", 4, nullptr},
      {R"({"t":"chat","from":"a","text":"hi","channel":null})", 5, nullptr},
      {R"({"t":"chat","from":"a","text":"hi","channel":"team"})", 5, "unknown variant `team`"},
      {R"({"t":"chat","from":"a","text":"hi","whisper":{"from":1,"to":2}})", 5, "missing field `toName`"},
      {R"({"t":"snap","s":{"tick":5}})", 7, nullptr},
      {R"({"t":"snap","s":{"tick":5,"u":[[1,2,3]]}})", 7,
       "invalid length 3, expected a unit record of 10 or 11 elements"},
      {R"({"t":"pong","time":12.5})", 8, nullptr},
      {R"({"t":"pong"})", 8, "missing field `time`"},
      {R"({"t":"statAck"})", 9, nullptr},
      {R"({"t":"statAck","id":4})", 9, nullptr},
      {R"({"t":"pong","t":"pong","time":1})", 0, "duplicate field `t`"},
      {R"({"t":"Pong","time":1})", 0, "unknown variant `Pong`"},
      {R"({"t":8,"time":1})", 0, "invalid type: integer `8`, expected variant identifier"},
      {R"({"time":1})", 0, "missing field `t`"},
      {R"({"t":"pong","time":1} {"t":"pong","time":1})", 0, "trailing characters"},
      {R"(["pong",1])", 0, "invalid type: sequence, expected internally tagged enum ServerMsg"},
      {R"("pong")", 0, "invalid type: string"},
      {"not json", 0, "syntax error"},
  };
  // Unlike expect_cases, the expected error may appear anywhere in the message, because the reader
  // can add context around an inner error.
  for (const auto& c : cases) {
    const protocol::Read<protocol::ServerMsg> r = protocol::read_server_msg(c.text);
    if (c.error == nullptr) {
      // Stops the test at the first valid case that fails to read, because the index check below
      // would dereference an empty value.
      ASSERT_TRUE(r.value.has_value()) << c.text << ": " << r.error;
      EXPECT_EQ(r.value->index(), c.kind) << c.text;
    } else {
      EXPECT_FALSE(r.value.has_value()) << c.text;
      EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << ": " << r.error;
    }
  }
  const auto welcome =
      protocol::read_server_msg(R"({"version":21,"t":"welcome","clientId":"c1","token":"k"})");
  EXPECT_EQ(std::get<server::Welcome>(*welcome.value),
            (server::Welcome{.client_id = "c1", .token = "k", .version = 21, .motd = std::nullopt}));
  // An omitted optional id reads as empty.
  EXPECT_FALSE(std::get<server::StatAck>(*protocol::read_server_msg(R"({"t":"statAck"})").value).id);
  EXPECT_FALSE(
      std::get<server::Chat>(*protocol::read_server_msg(R"({"t":"chat","from":"a","text":"b"})").value)
          .channel);

  // What a server writes reads back.
  const protocol::ServerMsg snapped = server::Snap{.s = everything()};
  const protocol::Read<protocol::ServerMsg> back = protocol::read_server_msg(protocol::write_json(snapped));
  ASSERT_TRUE(back.value.has_value()) << back.error;
  EXPECT_EQ(std::get<server::Snap>(*back.value).s, everything());
  // Large numbers are written in JavaScript's exponent spelling, with an explicit plus sign.
  EXPECT_EQ(protocol::write_json(server::Pong{.time = 1e21}), R"({"t":"pong","time":1e+21})");
}

// The fuzz target's property on its seed corpus: each frame reads, writes
// and reads back to the same message, and a snapshot writes the same bytes
// again.
TEST(ServerMessages, TheFuzzSeedsReadAndWriteBack) {
  // CV_TEST_DATA_DIR is taken to end in "/core/tests/data". Cutting off that suffix leaves the
  // root under which the fuzz corpus lives.
  const std::string data_dir = CV_TEST_DATA_DIR;
  const std::filesystem::path corpus =
      data_dir.substr(0, data_dir.size() - std::string("/core/tests/data").size()) +
      "/fuzz/corpus/server_msg_fuzz";
  std::size_t seeds = 0;
  // directory_iterator throws if the corpus directory does not exist, which fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const protocol::Read<protocol::ServerMsg> read = protocol::read_server_msg(text);
    ASSERT_TRUE(read.value.has_value()) << entry.path() << ": " << read.error;
    const std::string written = protocol::write_json(*read.value);
    const protocol::Read<protocol::ServerMsg> again = protocol::read_server_msg(written);
    ASSERT_TRUE(again.value.has_value()) << written << ": " << again.error;
    // Every frame must keep its message kind through a write and read.
    EXPECT_EQ(again.value->index(), read.value->index());
    // Only snapshots must also come back as the same value and the very same bytes. Other messages
    // may be written in a different but equivalent form.
    if (const auto* snap = std::get_if<server::Snap>(&*read.value)) {
      EXPECT_EQ(std::get<server::Snap>(*again.value).s, snap->s);
      EXPECT_EQ(written, text) << entry.path();
    }
    ++seeds;
  }
  // Requires at least ten seeds, so a missing or emptied corpus does not pass without checking
  // anything.
  EXPECT_GE(seeds, 10u);
}

}  // namespace

}  // namespace snapshot_records_test

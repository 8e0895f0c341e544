// Arbitrary bytes through the interface's text builders: typed amounts,
// opinion reasons and scores, leaders' and risings' lines with any names,
// salts, topics, moments and picks, and deal extras and summaries with any
// numbers and city ids. Each builder must give a text for every input; a
// crash, a sanitizer report or an escaping exception is a fault.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "client/src/game/dialogue.hpp"
#include "client/src/game/rebel_lines.hpp"
#include "client/src/ui/hud/deal_terms.hpp"
#include "client/src/ui/hud/opinion_words.hpp"

namespace {

namespace dt = client::ui::hud::deal_terms;
namespace dl = client::game::dialogue;

// Reads numbers and texts off the input; past its end, zeros and empty
// texts.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  template <class T>
  T number() {
    T v{};
    if (at + sizeof v <= size) std::memcpy(&v, data + at, sizeof v);
    at += sizeof v;
    return v;
  }
  // Up to the next NUL byte.
  std::string text() {
    std::string out;
    while (at < size && data[at] != 0) out += static_cast<char>(data[at++]);
    ++at;
    return out;
  }
  data::data::types::Cost bag() {
    data::data::types::Cost c;
    const auto present = number<std::uint8_t>();
    for (std::size_t r = 0; r < 6; ++r) {
      if (present & (1u << r)) c.slots[r] = number<double>();
    }
    return c;
  }
  std::vector<std::uint32_t> ids() {
    std::vector<std::uint32_t> out(number<std::uint8_t>() % 8);
    for (auto& id : out) id = number<std::uint32_t>();
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  const double cap = in.number<double>();
  (void)dt::parse_amount(in.text(), cap);

  const std::string kind = in.text();
  std::optional<std::string> detail;
  if (in.number<std::uint8_t>() & 1) detail = in.text();
  (void)client::ui::hud::opinion_words::memory_words(kind, detail);
  std::vector<core::net::protocol::OpinionReason> reasons(in.number<std::uint8_t>() % 4);
  for (auto& r : reasons) {
    r.key = in.text();
    if (in.number<std::uint8_t>() & 1) r.detail = in.text();
  }
  (void)client::ui::hud::opinion_words::attitude_line(reasons, in.number<double>());

  dl::Said said;
  const auto topic = static_cast<dl::Topic>(in.number<std::uint8_t>() % 32);
  const auto salt = in.number<std::int32_t>();
  const dl::Words words{.leader = in.text(), .nation = in.text(), .capital = in.text(), .you = in.text()};
  (void)dl::dialogue_in(said, topic, salt, words);
  (void)dl::dialogue_in(said, topic, salt, words);

  const std::string cause = in.text(), voice = in.text();
  const auto moment = static_cast<client::game::rebel_lines::Moment>(in.number<std::uint8_t>() % 8);
  (void)client::game::rebel_lines::line(cause, voice, moment, in.number<std::uint64_t>(), words.nation,
                                        words.leader);

  dt::DealState state;
  state.kind = static_cast<dt::ProposalKind>(in.number<std::uint8_t>() % 5);
  state.give = in.bag();
  state.ask = in.bag();
  const auto flags = in.number<std::uint8_t>();
  if (flags & 1) state.caravans = in.number<double>();
  if (flags & 2) state.people = dt::People{in.number<double>(), in.number<double>()};
  if (flags & 4) state.cities = dt::Cities{in.ids(), in.ids()};
  state.counter = flags & 8;
  state.accepts = flags & 16;
  const dt::CityNamer namer = [&](std::uint32_t id) { return id % 2 ? words.capital : std::to_string(id); };
  (void)dt::extras_words({.people = state.people, .cities = state.cities}, words.you, words.nation, namer);
  (void)dt::summary(state, words.nation, namer);
  const dt::Icons icons = {{"food", words.leader}};
  (void)dt::offer_clauses(state, icons);
  (void)dt::outgoing_clauses(state, icons);
  (void)dt::mirrors(state, dt::counter_draft(state));
  return 0;
}

#pragma once
// What a nation's leader says on a diplomatic occasion: a few fixed lines
// per occasion, rotated per speaker, with the names filled in.

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/src/util/collections.hpp"

namespace client::game::dialogue {

// The occasion of a speech, by the index the session passes.
enum class Topic : std::uint8_t {
  meet,
  war,
  alliance,
  peace,
  trade,
  demand,
  pact,
  peaceMade,
  allianceMade,
  pactMade,
  decline,
  break_,
  help,
  fallen,
  rebelLeader,
  rebelSpeech,
  rebelFree,
  rebelCoup,
  resistance,
  grateful,
  pleased,
  annoyed,
  snubbed,
  haggled,
  angry,
  furious,
  wary,
  warming,
  cooling,
};
inline constexpr std::size_t TOPIC_COUNT = 29;

// The fill-ins of a line: "{leader}", "{nation}" (the people's name, put
// after "the"), "{capital}" and "{you}".
struct Words {
  std::string leader{};
  std::string nation{};
  std::string capital{};
  std::string you{};
};

// One occasion's key word and its lines.
struct TopicLines {
  std::string_view key{};
  std::vector<std::string_view> lines{};
};
// The lines of every topic, by topic index.
const std::vector<TopicLines>& DIALOGUE_LINES();

// How often each line key ("war:3": the topic's key word and the speaker's
// salt) has been spoken.
using Said = data::util::OrderedMap<std::string, double>;

// The process's use counts behind their lock: created empty on first use,
// never cleared, so that the rotation goes on across matches.
struct SharedSaid {
  std::mutex mutex{};
  Said said{};
};
SharedSaid& SAID();

// The next line for the topic and the speaker (its slot as `salt`), counted
// in `SAID` under its lock.
std::string dialogue(Topic topic, std::int32_t salt, const Words& words);

// The next line for the topic and the speaker, counted in `said`: the k-th
// speech of a speaker with salt s says line (7s + k) mod n of the topic's n
// lines (line 0 for a negative salt until the count passes 0), with the
// names filled in once (a name that holds a placeholder stays as it is) and
// a leading "the " or one after a sentence's end capitalised. A topic
// beyond the table says nothing.
std::string dialogue_in(Said& said, Topic topic, std::int32_t salt, const Words& words);

}  // namespace client::game::dialogue

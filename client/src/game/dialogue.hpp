#pragma once
// What a nation's leader says on a diplomatic occasion: a few fixed lines
// per occasion, rotated per speaker, with the names filled in.

#include <cstdint>
#include <string>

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

// The fill-ins of a line: "{leader}", "{nation}" (the people's name, put
// after "the"), "{capital}" and "{you}".
struct Words {
  std::string leader{};
  std::string nation{};
  std::string capital{};
  std::string you{};
};

// The next line for the topic and the speaker (its slot as `salt`).
std::string dialogue(Topic topic, std::int32_t salt, const Words& words);

}  // namespace client::game::dialogue

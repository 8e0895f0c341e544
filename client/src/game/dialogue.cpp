/*
 * Chooses and fills a leader's line. `dialogue` takes the lock of the process-wide table from
 * `SAID` and hands that table to `dialogue_in`. `dialogue_in` finds the topic's row in
 * `DIALOGUE_LINES`, reads and raises the count kept under the topic's key word and the speaker's
 * salt, and picks a line from the old count. It then replaces the line's placeholders with `fill`
 * and raises sentence-opening articles with `capitalise_articles`. `dialogue_in` takes no lock
 * itself, so a caller that hands it the shared table must hold that table's mutex. Both tables are
 * built on first use and live for the rest of the process.
 */
#include "client/src/game/dialogue.hpp"

#include <cmath>
#include <utility>

namespace client::game::dialogue {

namespace {

// Replaces each placeholder of the template where it stands, in one pass:
// inserted names are never read again, so a player named "{capital}" keeps
// that name.
std::string fill(std::string_view line, const Words& words) {
  // The indices of this array are the switch's cases below: a placeholder added or moved must
  // change both.
  static constexpr std::string_view NAMES[] = {"{leader}", "{nation}", "{capital}", "{you}"};
  std::string out;
  // Only a size hint: longer names just let the string grow.
  out.reserve(line.size() + 32);
  std::size_t i = 0;
  while (i < line.size()) {
    bool replaced = false;
    // Only a '{' can start a placeholder; one that begins none of the names is copied like any
    // other character.
    if (line[i] == '{') {
      for (std::size_t k = 0; k < std::size(NAMES); ++k) {
        // Tries each name at the current place; for "{you}." at i, the fourth name matches,
        // `words.you` goes out and i moves five characters on.
        if (!line.substr(i).starts_with(NAMES[k])) continue;
        switch (k) {
          case 0:
            out += words.leader;
            break;
          case 1:
            // The article comes with the name, so "{nation} have" with nation "Greeks" reads "the
            // Greeks have"; capitalise_articles later raises it at a sentence's start.
            out += "the ";
            out += words.nation;
            break;
          case 2:
            out += words.capital;
            break;
          default:
            out += words.you;
            break;
        }
        // Skips the whole placeholder in the template; `replaced` stops the single-character copy
        // below.
        i += NAMES[k].size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += line[i++];
  }
  return out;
}

// "the " at the start, and " the " right after a sentence's mark, become
// "The ": the article that "{nation}" brings begins a sentence there.
void capitalise_articles(std::string& text) {
  // A line opening with "{nation}" starts with "the " after the fill, as in "the Greeks have
  // chosen war", which becomes "The Greeks have chosen war".
  if (text.starts_with("the ")) text[0] = 'T';
  // Six characters, the mark and " the ", must fit from i, so the compare below never reads past
  // the end.
  for (std::size_t i = 0; i + 6 <= text.size(); ++i) {
    const char c = text[i];
    // Only '.', '!' and '?' count as a sentence's end; after a comma or a colon the article stays
    // lower-case.
    if ((c == '.' || c == '!' || c == '?') && text.compare(i + 1, 5, " the ") == 0) {
      // i + 2 is the 't' of the article, past the mark and the space.
      text[i + 2] = 'T';
      // With the loop's own step, scanning resumes at the first character after the article.
      i += 5;
    }
  }
}

}  // namespace

// Rows stand in the order of Topic, 29 of them, one per enumerator, because dialogue_in indexes
// this vector by the enum's value; the key words become the count keys, so renaming one restarts
// that topic's rotation.
const std::vector<TopicLines>& DIALOGUE_LINES() {
  // Built on the first call; a function-local static is initialised once even when threads race to
  // it.
  static const std::vector<TopicLines> table = {
      {"meet",
       {"Greetings, {you}. Envoys from {capital} bring word: {nation} have long wondered who lived beyond "
        "the "
        "horizon.",
        "So you are {you}. {nation} have heard much of you, and not all of it good.",
        "Welcome, stranger. I am {leader} of {capital}. May our first meeting not be the last peaceful one.",
        "Our scouts tell of your banners, {you}. {nation} offer you courtesy, for now.",
        "Well met, {you}. {capital} is a long road from here, but its gates are open to honest travellers.",
        "I am {leader}, and I speak for {nation}. Let us learn each other's ways before we judge them."}},
      {"war",
       {"Your borders have grown too close to ours, {you}. {nation} will settle this by the sword.",
        "You have tested our patience long enough, {you}. From today {nation} are at war with you.",
        "Sharpen your blades, {you}. The armies of {capital} are already marching.",
        "There will be no more talk, {you}. I, {leader}, declare war upon you.",
        "{nation} have chosen war, {you}. May the better army win."}},
      {"alliance",
       {"Together, {you}, no one could stand against us. Will you march beside {nation}?",
        "Our enemies are many, {you}, and our friends too few. Will you stand with {nation}?",
        "{capital} would welcome you as an ally, {you}. What do you say?",
        "Let us swear an oath of friendship, {you}. {nation} keep their promises."}},
      {"peace",
       {"Enough blood has been spilled, {you}. Let us make peace.",
        "This war serves no one, {you}. {nation} are ready to lay down their arms.",
        "Mothers weep in {capital}, {you}. Let this fighting end.",
        "I, {leader}, offer you peace, {you}. Take it while it is offered."}},
      {"trade",
       {"{nation} have goods to spare and needs of our own, {you}. Shall we bargain?",
        "Our markets are full, {you}, and yours are not far. Let us strike a bargain.",
        "The merchants of {capital} send their greetings, {you}. They have an offer for you."}},
      {"demand",
       {"Pay tribute to {capital}, {you}, or learn what our armies can do.",
        "{nation} expect a gift from you, {you}. A generous one.",
        "You are weak and we are strong, {you}. Pay, and we will leave you be.",
        "I, {leader}, will not ask twice, {you}. Send what we demand."}},
      {"pact",
       {"Friends should trade, {you}. Let our caravans carry what each of us has too much of.",
        "A road between our cities would make us both rich, {you}. Will you sign a trade pact?",
        "{nation} propose a pact, {you}: our goods for yours, caravan by caravan.",
        "The traders of {capital} are eager to travel, {you}. Shall we open the roads?"}},
      {"peaceMade",
       {"Peace, then. {nation} will hold to it while you do, {you}.",
        "Let the swords rest, {you}. {capital} will sleep easier tonight.",
        "It is done, {you}. May this peace last longer than the last one."}},
      {"allianceMade",
       {"Then we are allies, {you}! Call on {nation} when you need us.",
        "Your enemies are our enemies now, {you}. {nation} will stand by you.",
        "A fine day for {capital}, {you}. Together we cannot be stopped."}},
      {"pactMade",
       {"Then let the caravans roll, {you}! {capital} awaits your traders.",
        "Good. {nation} will send their best goods your way, {you}.",
        "May the caravans come and go in peace, {you}. We will both grow rich."}},
      {"decline",
       {"No, {you}. Not on those terms.", "{nation} are not interested. Perhaps another time.",
        "We have weighed your offer, {you}, and the answer is no."}},
      {"break",
       {"Our paths part here, {you}. {nation} must look to their own interests.",
        "You were a poor friend, {you}. {capital} owes you nothing more.",
        "Our alliance is over, {you}. Do not call on us again."}},
      {"help",
       {"We are under attack, {you}! Send whatever soldiers you can!",
        "{capital} is besieged, {you}! Our allies must come now or not at all!",
        "Enemies march on our lands, {you}. {nation} need you at their side!",
        "If you are truly our ally, {you}, come to our aid at once!"}},
      {"fallen",
       {"Remember {nation}, {you}...", "{capital} has fallen, {you}. Do not let our enemies forget us.",
        "We are beaten, {you}. Carry on what we could not finish."}},
      {"rebelLeader",
       {"Your people go hungry while you feast, {you}. I am {leader}, and they follow me now.",
        "I am {leader}, {you}. Your people have found a better leader than you.",
        "You did not listen to them, {you}. Now they listen to me.",
        "You ruled without asking, {you}. I am {leader}, and from now on the people will be asked."}},
      {"rebelSpeech",
       {"Hear me, {nation}! Lay down your tools and take up your rights!",
        "Too long have we worked for others! From today we work for ourselves!",
        "Brothers and sisters of {capital}, the hour has come!",
        "They cannot rule us if we do not obey! Stand with {leader}!",
        "No more taxes without bread, no more orders without a voice!"}},
      {"rebelFree",
       {"From this day {capital} answers to no one but its own people, {you}.",
        "We are free, {you}. {capital} belongs to its people now.",
        "You could not hold us, {you}. {nation} are their own masters now."}},
      {"rebelCoup",
       {"Your palace is ours, {you}. The government of {nation} is no more.",
        "The old rulers have fled, {you}. I, {leader}, speak for the people now.",
        "{capital} has a new government, {you}, and it is ours."}},
      {"resistance",
       {"You took our homes, {you}, but not our hearts. We are going home.",
        "Your flag flies over our city, {you}, but our hearts belong to {nation}.",
        "We never stopped fighting, {you}. Today our city returns to {capital}."}},
      {"grateful",
       {"{nation} will not forget such kindness, {you}.",
        "Your generosity warms us, {you}. {capital} thanks you.",
        "A true friend gives without being asked, {you}. Thank you.",
        "This gift will be remembered in {capital}, {you}."}},
      {"pleased",
       {"Good dealing makes good neighbours, {you}. {nation} are pleased.",
        "A fair exchange, {you}. We should do this more often.",
        "You deal honestly, {you}. {capital} will remember it."}},
      {"annoyed",
       {"You disappoint us, {you}.", "That was not what we hoped for, {you}.",
        "{nation} expected better of you, {you}."}},
      {"snubbed",
       {"You turned down our trade pact, {you}? {nation} will remember that.",
        "Our caravans were ready, {you}, and you turned them away.",
        "So you want no trade with {capital}, {you}? Very well."}},
      {"haggled",
       {"Always haggling, {you}. Very well, we will think on it.",
        "You drive a hard bargain, {you}. Give us a little time.",
        "More haggling, {you}? {nation} are patient, but not endlessly so."}},
      {"angry",
       {"You go too far, {you}!", "How dare you, {you}! {nation} will not forget this insult.",
        "This is an outrage, {you}. All of {capital} is talking of it.",
        "Watch yourself, {you}. Our patience is nearly gone."}},
      {"furious",
       {"Blood calls for blood, {you}. {nation} will have vengeance.",
        "You have made an enemy of {nation}, {you}. We will not rest.",
        "{capital} mourns, {you}, and its mourning will turn to fury."}},
      {"wary",
       {"Your conquests worry us, {you}. Where will your armies stop?",
        "Your armies grow larger every year, {you}. {nation} are watching.",
        "We hear of your victories, {you}, and we wonder who will be next."}},
      {"warming",
       {"Perhaps we misjudged you, {you}.",
        "You have been a good neighbour of late, {you}. {nation} have noticed.",
        "Things are better between us, {you}. Let us keep it that way."}},
      {"cooling",
       {"Our patience wears thin, {you}.", "We expected more from you, {you}. {nation} are losing faith.",
        "Our friendship grows cold, {you}. Do something about it."}},
  };
  return table;
}

// Returned by reference: callers other than `dialogue` must take its mutex themselves before
// passing `said` to dialogue_in.
SharedSaid& SAID() {
  static SharedSaid shared;
  return shared;
}

// The lock covers the whole lookup and increment, so two calls for the same topic and salt at once
// never read the same count and say the same line.
std::string dialogue(Topic topic, std::int32_t salt, const Words& words) {
  SharedSaid& shared = SAID();
  const std::lock_guard hold(shared.mutex);
  return dialogue_in(shared.said, topic, salt, words);
}

std::string dialogue_in(Said& said, Topic topic, std::int32_t salt, const Words& words) {
  const auto index = static_cast<std::size_t>(topic);
  // An out-of-range topic returns an empty string before anything is counted.
  if (index >= DIALOGUE_LINES().size()) return {};
  const TopicLines& row = DIALOGUE_LINES()[index];
  // Only topic and salt make the key, as in "war:3", so the names in `words` do not change the
  // rotation.
  std::string key(row.key);
  key += ':';
  key += std::to_string(salt);
  auto it = said.find(key);
  const double count = it != said.end() ? it->second : static_cast<double>(salt) * 7;
  // The stored value is the count of the next speech, written back whether the key was found or
  // just made.
  if (it != said.end()) {
    it.value() = count + 1;
  } else {
    // The key is moved in here, as it is not used again.
    said.emplace(std::move(key), count + 1);
  }
  const double at = std::fmod(count, static_cast<double>(row.lines.size()));
  // Saturating: a negative remainder (a negative salt) says the first line.
  const std::size_t line = at > 0 ? static_cast<std::size_t>(at) : 0;
  // Names are filled first, because the article to capitalise only exists once "{nation}" has been
  // replaced.
  std::string text = fill(row.lines[line], words);
  capitalise_articles(text);
  return text;
}

}  // namespace client::game::dialogue

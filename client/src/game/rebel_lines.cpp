/*
 * Picks a line for a rising's speaker. REBEL_LINES holds eight static tables, each a key with
 * three lines per moment. line gathers candidates from the cause table, searched only among the
 * first five tables, and from the voice table, searched only among the last three. When both
 * lookups fail it falls back to table 0. It then chooses one candidate by pick modulo their count
 * and passes it through fill to put in the names. The table order is the contract that CAUSES and
 * the fallback rely on.
 */
#include "client/src/game/rebel_lines.hpp"

#include <vector>

namespace client::game::rebel_lines {

namespace {

// Split point of REBEL_LINES: indices 0 to 4 are causes and 5 to 7 are voices. Moving a table
// across it changes which argument of line can reach that table.
constexpr std::size_t CAUSES = 5;  // the tables keyed by cause come first

// Linear search over [first, end) for an exact, case-sensitive key; the first match wins and
// nullptr means none. The range keeps a cause string from matching a voice table and the reverse.
// For example, a cause of "threat" finds nothing, because "threat" sits at index 6.
const LineTable* table_of(std::string_view key, std::size_t first, std::size_t end) {
  for (std::size_t i = first; i < end; ++i) {
    if (REBEL_LINES()[i].key == key) return &REBEL_LINES()[i];
  }
  return nullptr;
}

// Each placeholder replaced where it stands; inserted names are never read
// again.
std::string fill(std::string_view text, std::string_view nation, std::string_view leader) {
  // Both placeholders are matched literally, braces included; any other brace is copied as an
  // ordinary character.
  static constexpr std::string_view NATION = "{nation}", LEADER = "{leader}";
  std::string out;
  // Only a capacity hint: the string still grows past it when a text has several placeholders or a
  // long leader name.
  out.reserve(text.size() + nation.size());
  // i jumps a whole placeholder on a match and one byte otherwise, so it always reaches
  // text.size() without reading a byte twice. Example: "Go home, {nation}." with nation "X" copies
  // 9 bytes, jumps 8 for the placeholder, then copies ".", giving "Go home, X.".
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = text.substr(i);
    // The two placeholders begin "{n" and "{l", so they can never both match at one position and
    // testing NATION first does not change the output.
    if (rest.starts_with(NATION)) {
      out += nation;
      i += NATION.size();
    } else if (rest.starts_with(LEADER)) {
      out += leader;
      i += LEADER.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

const std::array<LineTable, 8>& REBEL_LINES() {
  // A function-local static, built once on the first call and shared by every later call; its
  // string_views point at string literals and stay valid for the whole run. Rows in each table
  // follow Moment's order, so lines[3] holds the plead lines.
  static const std::array<LineTable, 8> tables = {{
      {"freedom",
       {{{"They tax your harvest and give you nothing back.", "Who decided that you must obey? Not you.",
          "A free people keeps what it earns. Think on it."},
         {"No crown, no master: we govern ourselves!", "Every voice counts, or none of them do!",
          "Rise up, and let the people decide!"},
         {"{nation}'s governors will answer to the people.", "{nation} cannot silence us forever.",
          "Let {nation} send its soldiers. We are more."},
         {"Help us, and a free people will remember it.", "Stand with us, and share in our freedom.",
          "Any help you send buys a friend in a free land."},
         {"You can chain me. You cannot chain an idea.",
          "Lock the door if you like. Freedom will find the key.", "Others will speak when I cannot."},
         {"Then you are free already. Come.", "Welcome, friend. Your voice counts here.",
          "Good. A free people needs free hearts."}}}},
      {"bread",
       {{{"When did your children last eat their fill?",
          "The granaries are full, and still you go hungry. Why?", "A full belly is not too much to ask."},
         {"Bread first, then everything else!", "No one starves while the storehouses are full!",
          "Feed the people, or make way for those who will!"},
         {"Open the granaries, or we open them for you.", "Hungry people have nothing to lose, {nation}.",
          "{nation} eats well tonight. Tomorrow it may not."},
         {"Grain for our children, and we will not forget you.",
          "Send us grain, and our children will bless your name.", "A little food now saves many lives."},
         {"I only wanted bread for my family.", "Lock me up. At least you will have to feed me.",
          "Hunger drove me here. Punish the hunger."},
         {"Come, there is bread at the fire tonight.", "Welcome. We share what little we have.",
          "Eat with us, friend. Tomorrow we march."}}}},
      {"abandoned",
       {{{"{nation} left our people in foreign prisons.",
          "Your brothers wait behind foreign walls. Who will free them?",
          "They promised to bring our people home. They lied."},
         {"We will bring our people home ourselves!", "No one is left behind!",
          "Every prisoner home, every family whole!"},
         {"Bring them home, {nation}, or answer for every day they wait.",
          "{nation} forgot our captives. We will not let it forget us.",
          "Shame on {nation}, which leaves its own in chains."},
         {"Help us free our people, and you have friends for life.",
          "Our people sit in foreign prisons. Help us bring them back.",
          "Lend us your strength, and our captives will walk free."},
         {"Now you know how our captives feel.", "So now I am a prisoner too. Fitting.",
          "Add me to the list of the forgotten."},
         {"Good. Together we bring them home.", "Welcome. No one will be forgotten now.",
          "Another pair of hands to bring them home."}}}},
      {"liberation",
       {{{"Remember the name of your homeland.", "Our fathers spoke another tongue. Do you still know it?",
          "This land was ours before their flags came."},
         {"Our homeland will rise again!", "Our homeland lives in every one of us!",
          "Raise the old banner once more!"},
         {"{nation} took our land. We will take it back.", "{nation} rules here only as long as we allow it.",
          "Go home, {nation}. This land is not yours."},
         {"Help a captive people find its home again.", "Stand by a people that wants only its own land.",
          "Recognise our homeland, and it will never forget you."},
         {"You can hold me. You cannot hold a whole people.",
          "Lock me away. My homeland will still be waiting.",
          "I was born free on this land, whatever your papers say."},
         {"Welcome home, friend.", "Our homeland needs you. Welcome back.",
          "Now you remember who you are."}}}},
      {"faith",
       {{{"You should be free to pray as you please.", "Why must we hide our prayers from their soldiers?",
          "Our faith is older than their laws."},
         {"Freedom to worship, for every soul!", "No law can rule the soul!",
          "Open the temples, open the hearts!"},
         {"Leave our shrines alone, {nation}.", "{nation} will learn that faith does not bend.",
          "Every shrine {nation} closes makes us stronger."},
         {"Help us keep our faith freely.", "Protect the faithful, and our prayers will be for you.",
          "Help us worship in peace. That is all we ask."},
         {"You may bind my hands, not my prayers.", "I forgive you. I will pray for you too.",
          "My faith was never in your hands."},
         {"Come, pray as you wish among us.", "Welcome, friend. Our doors are always open.",
          "Walk with us, and keep your faith."}}}},
      {"appeal",
       {{{"I will not force you. Only listen.", "Hear us out. Then decide for yourself.",
          "We only ask that you think on it."},
         {"We fight fair, and we fight for you.", "Our word is our honour. {leader} keeps it.",
          "We will win with reason, not with swords."},
         {"We would rather talk. Do not make us fight.",
          "Give us a fair hearing, {nation}, and there need be no blood.",
          "We have offered {nation} peace. The answer is up to it."},
         {"We ask with open hands.", "Any kindness you show us will be returned.",
          "Speak for us, and we will speak for you."},
         {"I am no criminal. I will go quietly.", "You may hold me. My friends will ask for me politely.",
          "I have done nothing I am ashamed of."},
         {"Thank you. You will not regret it.", "You chose freely. That is all we wanted.",
          "Welcome, and thank you for listening."}}}},
      {"threat",
       {{{"Join us now, while you still have a choice.", "Those who stand aside will be remembered too.",
          "We will not ask twice."},
         {"They will fear us before they respect us.", "{leader} forgets nothing, and forgives less.",
          "Strike now, and strike hard!"},
         {"{nation}'s soldiers will not save it.", "Every day {nation} waits, our price goes up.",
          "Tell {nation} to count its soldiers. We count ours."},
         {"Help us, or help {nation}. Choose.", "Our friends will be rewarded. Our enemies will not.",
          "Send help, and you will not regret it. Refuse, and you may."},
         {"Kill me and ten more will come.", "Enjoy this while it lasts.",
          "You will let me go. Sooner or later."},
         {"Good choice. The only one.", "Wise. Very wise.", "Now you are one of us. Do not forget it."}}}},
      {"plain",
       {{{"Just a few words, friend. No one need know.", "Walk with me a moment. Quietly.",
          "I will be brief. Things are changing."},
         {"Patience. Their walls crumble from within.", "Keep your heads down and your eyes open.",
          "Not yet. But soon."},
         {"We know more about {nation} than it knows about us.",
          "{nation} would be surprised how many of us there are.",
          "{nation} does not know who its friends are."},
         {"A little help now, and much gratitude later.", "Anything you can spare will do.",
          "We are not asking for much. Just enough."},
         {"You have the wrong man, surely.", "I was only passing by.", "I have nothing to say."},
         {"Slip away tonight. We will find you.", "Good. Say nothing, and wait for word.",
          "Welcome. Keep it to yourself."}}}},
  }};
  return tables;
}

std::string line(std::string_view cause, std::string_view voice, Moment moment, std::uint64_t pick,
                 std::string_view nation, std::string_view leader) {
  // Moment's underlying value is the row index. A value cast from outside the six named moments
  // fails the next check and yields an empty string instead of indexing past the array.
  const auto at = static_cast<std::size_t>(moment);
  if (at >= MOMENT_COUNT) return {};
  // There are at most six candidates, with the cause's lines first. Indices 0 to 2 are the cause's
  // lines and 3 to 5 are the voice's when both are known.
  std::vector<std::string_view> candidates;
  candidates.reserve(6);
  if (const LineTable* t = table_of(cause, 0, CAUSES))
    candidates.insert(candidates.end(), t->lines[at].begin(), t->lines[at].end());
  // The voice is looked up independently of the cause, so with only one of them known the list
  // holds three lines.
  if (const LineTable* t = table_of(voice, CAUSES, REBEL_LINES().size()))
    candidates.insert(candidates.end(), t->lines[at].begin(), t->lines[at].end());
  // Table 0 is used only when neither lookup matched; a known voice with an unknown cause does not
  // pull it in.
  if (candidates.empty()) {
    const auto& freedom = REBEL_LINES()[0].lines[at];
    candidates.assign(freedom.begin(), freedom.end());
  }
  // Example: pick 10 with both tables known gives 10 % 6 = 4, the voice's second line; with one
  // table known, 10 % 3 = 1, its second line. candidates is never empty here, so the modulo never
  // divides by zero.
  return fill(candidates[pick % candidates.size()], nation, leader);
}

}  // namespace client::game::rebel_lines

/*
 * Turns another nation's remembered opinion reasons into English phrases, and its opinion score
 * into a one-line attitude with a colour. memory_words looks up the reason kind in a fixed
 * compile-time table and fills in the detail when the phrase takes one. attitude_line picks a band
 * for the score and appends the words of each reason through memory_words. Nothing is kept between
 * calls.
 */
#include "client/src/ui/hud/opinion_words.hpp"

#include <array>

#include "client/src/js_text.hpp"

namespace client::ui::hud::opinion_words {

namespace {

// One table row. When takes_detail is false, only `before` is used. When true, the given detail,
// or default_detail when there is none, goes between `before` and `after`.
struct Phrase {
  std::string_view kind;
  std::string_view before;  // the text up to the detail, or the whole text
  std::string_view after;   // the text after the detail
  bool takes_detail = false;
  std::string_view default_detail{};
};

// The kinds with a phrase; "{}" of a phrase is split into before and after.
constexpr std::array<Phrase, 24> PHRASES{{
    {.kind = "war", .before = "you declared war on them", .after = ""},
    {.kind = "city",
     .before = "you took ",
     .after = "",
     .takes_detail = true,
     .default_detail = "one of their cities"},
    {.kind = "gift", .before = "your gifts", .after = ""},
    {.kind = "deal", .before = "a deal kept", .after = ""},
    {.kind = "plot",
     .before = "you were caught ",
     .after = "",
     .takes_detail = true,
     .default_detail = "plotting against them"},
    {.kind = "razed",
     .before = "you destroyed ",
     .after = "",
     .takes_detail = true,
     .default_detail = "one of their cities"},
    {.kind = "blows", .before = "blood spilled between you", .after = ""},
    {.kind = "peace", .before = "the peace you made", .after = ""},
    {.kind = "ceded",
     .before = "you gave them ",
     .after = "",
     .takes_detail = true,
     .default_detail = "a city"},
    {.kind = "demand", .before = "your demands", .after = ""},
    {.kind = "betrayal", .before = "you broke your alliance with them", .after = ""},
    {.kind = "ourEnemy",
     .before = "you struck at ",
     .after = ", their enemy",
     .takes_detail = true,
     .default_detail = "their enemy"},
    {.kind = "captives", .before = "you hold their people captive", .after = ""},
    {.kind = "released", .before = "you let their people go home", .after = ""},
    {.kind = "atrocity", .before = "you executed prisoners", .after = ""},
    {.kind = "conqueror", .before = "your conquests", .after = ""},
    {.kind = "ourFriend",
     .before = "you struck at ",
     .after = ", their friend",
     .takes_detail = true,
     .default_detail = "their friend"},
    {.kind = "liberated", .before = "you freed their people", .after = ""},
    {.kind = "civilians", .before = "your soldiers killed civilians", .after = ""},
    {.kind = "secession",
     .before = "the breaking away of ",
     .after = "",
     .takes_detail = true,
     .default_detail = "a city"},
    {.kind = "recognized",
     .before = "you recognized ",
     .after = "",
     .takes_detail = true,
     .default_detail = "a breakaway"},
    {.kind = "oathbreaker", .before = "you broke an alliance", .after = ""},
    {.kind = "shootOrders", .before = "you ordered your soldiers to shoot civilians", .after = ""},
    {.kind = "recognition", .before = "you recognized them", .after = ""},
}};

struct Band {
  std::string_view word;
  std::string_view colour;
};

}  // namespace

std::string memory_words(std::string_view kind, const std::optional<std::string>& detail) {
  const Phrase* phrase = nullptr;
  // A linear scan over the 24 kinds. They are all distinct, so at most one row matches, and an
  // unknown kind leaves phrase null.
  for (const Phrase& p : PHRASES) {
    if (p.kind == kind) phrase = &p;
  }
  if (phrase == nullptr) return std::string(kind);
  std::string text(phrase->before);
  if (phrase->takes_detail) {
    text += detail ? std::string_view(*detail) : phrase->default_detail;
    text += phrase->after;
  }
  // A plot detail ending in " in" is completed with the place, so the detail "plotting in" gives
  // "you were caught plotting in their land". Only the plot kind is checked for this.
  if (kind == "plot" && text.ends_with(" in")) {
    text.resize(text.size() - 3);
    text += " in their land";
  }
  return text;
}

Attitude attitude_line(const std::vector<core::net::protocol::OpinionReason>& reasons, double score) {
  Band band{"friendly", "#6db04b"};  // also a NaN score
  // The bands run from the bottom up, strict or not exactly as written. So -50 is hateful, -20 is
  // hostile, -5 is neutral rather than wary, 10 is cordial, and 35 and above keep the friendly
  // start.
  if (score <= -50) {
    band = {"hateful", "#f2b3a8"};
  } else if (score <= -20) {
    band = {"hostile", "#e0a53b"};
  } else if (score < -5) {
    band = {"wary", "#857b66"};
  } else if (score < 10) {
    band = {"neutral", "#857b66"};
  } else if (score < 35) {
    band = {"cordial", "#6db04b"};
  }
  Attitude out{.line = js_text::upper_first(band.word), .colour = std::string(band.colour)};
  // The first reason follows ": " and later ones follow "; ", so two reasons read "Wary: your
  // demands; the peace you made".
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    out.line += i == 0 ? ": " : "; ";
    out.line += memory_words(reasons[i].key, reasons[i].detail);
  }
  return out;
}

}  // namespace client::ui::hud::opinion_words

#pragma once
// Game sessions over a recording transport and a small mirror made from a
// real start record: the viewer Ann (slot 0, Italians, team 0), the computer
// Bo (slot 1, "Bo (hard)", Borduria), the human Cy (slot 2, the Cyrenian
// Republic) and a rising (slot 3, Free Avalon, of Ann's Italians), all met.
// The speech lines are recorded, never the text builders' own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/src/clock.hpp"
#include "client/src/game/session/mod.hpp"
#include "client/src/net/transport.hpp"
#include "core/tests/client_world_fixture.hpp"

namespace session_fixture {

namespace gs = client::game::session;
namespace tr = client::net::transport;
namespace protocol = core::net::protocol;
namespace commands = core::sim::commands;

// Records what the session hands it; `poll` gives the queued batches, one
// per call.
class FakeTransport final : public tr::GameTransport {
 public:
  explicit FakeTransport(protocol::GameInit init) : init_(std::move(init)) {}
  std::int32_t kind() const override { return 0; }
  const protocol::GameInit& init() const override { return init_; }
  std::optional<tr::Camera> scenario_camera() const override { return std::nullopt; }
  void start() override { ++starts; }
  void stop() override {}
  void send(commands::Command command) override { sent.push_back(std::move(command)); }
  void chat(std::string_view text, protocol::ChatChannel channel,
            std::optional<std::int32_t> target) override {
    chats.push_back({std::string(text), channel, target});
  }
  std::vector<tr::TransportEvent> poll() override {
    if (queued.empty()) return {};
    auto batch = std::move(queued.front());
    queued.erase(queued.begin());
    return batch;
  }
  void quit() override {}

  // One chat line handed over.
  struct ChatLine {
    std::string text;
    protocol::ChatChannel channel;
    std::optional<std::int32_t> target;
    friend bool operator==(const ChatLine&, const ChatLine&) = default;
  };

  int starts = 0;
  std::vector<commands::Command> sent;
  std::vector<ChatLine> chats;
  std::vector<std::vector<tr::TransportEvent>> queued;

 private:
  protocol::GameInit init_;
};

// One call of a speech line builder.
struct Spoken {
  int topic = -1;  // dialogue topic, or -1 for a rebel line
  std::int32_t salt = 0;
  client::game::dialogue::Words words{};
  std::string cause{}, voice{};
  int moment = -1;
  std::uint64_t pick = 0;
  std::string nation{}, leader{};
};

// On a square grass map of `size` tiles a side.
inline protocol::GameInit start_record(std::int32_t you = 0, std::size_t size = 10) {
  const std::string row(size, '.');
  const std::vector<std::string_view> r(size, row);
  protocol::GameInit init = client_world_fixture::start(r, 4, you);
  auto& p = init.players;
  p[0].name = "Ann";
  p[0].country = "Avalon";
  p[1].name = "Bo (hard)";
  p[1].nation = "greeks";
  p[1].country = "Borduria";
  p[1].ai = core::sim::player::AiLevel::hard;
  p[1].color = "#bb0000";
  p[2].name = "Cy";
  p[2].country = "Cyrenian Republic";
  p[2].the = true;
  p[2].team = 2;
  p[3].name = "Dax";
  p[3].country = "Free Avalon";
  p[3].movement = true;
  p[3].rebel_of = 0;
  p[3].people = "Avalonian rebels";
  p[3].color = "#00aa00";
  return init;
}

struct Fixture {
  std::shared_ptr<client::clock::ManualTime> time = std::make_shared<client::clock::ManualTime>(100000);
  FakeTransport* transport = nullptr;  // owned by the session
  std::unique_ptr<gs::GameSession> session;
  std::vector<Spoken> spoken;

  explicit Fixture(std::int32_t you = 0, protocol::GameInit init = start_record()) {
    init.you = you;
    auto t = std::make_unique<FakeTransport>(std::move(init));
    transport = t.get();
    session = std::make_unique<gs::GameSession>(std::move(t), std::nullopt, client::clock::Clock(time));
    for (std::int32_t slot = 0; slot < 4; ++slot) session->world.met.insert(slot);
    session->speech.dialogue = [this](client::game::dialogue::Topic topic, std::int32_t salt,
                                      const client::game::dialogue::Words& words) {
      spoken.push_back(Spoken{.topic = static_cast<int>(topic), .salt = salt, .words = words});
      return "<line " + std::to_string(static_cast<int>(topic)) + ">";
    };
    session->speech.rebel_line = [this](std::string_view cause, std::string_view voice,
                                        client::game::rebel_lines::Moment moment, std::uint64_t pick,
                                        std::string_view nation, std::string_view leader) {
      spoken.push_back(Spoken{.cause = std::string(cause),
                              .voice = std::string(voice),
                              .moment = static_cast<int>(moment),
                              .pick = pick,
                              .nation = std::string(nation),
                              .leader = std::string(leader)});
      return std::string("<rebel line>");
    };
    session->speech.memory_words = [](std::string_view kind, const std::optional<std::string>& detail) {
      return "<" + std::string(kind) + "|" + detail.value_or("") + ">";
    };
  }

  gs::GameSession& s() { return *session; }
  void advance(double ms) { time->advance(ms); }
  std::vector<std::string> sound_names() const {
    std::vector<std::string> out;
    for (const auto& snd : session->sounds) {
      if (const auto* n = std::get_if<gs::sound::Named>(&snd)) out.push_back(n->name);
    }
    return out;
  }
};

}  // namespace session_fixture

// The scenes of the agent pane's rows and cards: the spawn request, the cloud strip, a
// worker's run details, the composer rows and the model panel.
#include <imgui.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "agent/agent_session.h"
#include "agent/ui/agent_pane.h"
#include "app/tabs/agent_pane_hooks.h"
#include "ui_shot.h"

namespace {

using namespace drav::agent;
namespace relay = drav::relay;

// Returned by value: each scene extends its own copy, so no scene's changes show up in another.
AgentSession base_session() {
  AgentSession a;
  a.conversation_title = "Split the migration";
  a.title = "Split the migration";
  a.items.push_back(ChatItem::user("Move the billing tables to the new schema and keep the old reads working."));
  a.items.push_back(ChatItem(chat::Assistant{"I'll split this into three streams: schema, backfill and readers.", "", true}));
  return a;
}

// Installs the hooks once, on the first frame drawn, then paints the session over the whole
// display.
void draw(drav::shot::ShotContext& ctx, AgentSession& s) {
  static const bool hooks = [] {
    drav::app::install_agent_pane_hooks();
    return true;
  }();
  (void)hooks;
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  draw_agent_pane(s, {{0, 0}, {size.x, size.y}}, "/tmp", std::nullopt, true, {}, {});
  ctx.mark("body", size.x * 0.5f, 120);
}

relay::ProposedWorker worker(const char* name, relay::WorkerHarness h, const char* model) {
  relay::ProposedWorker w;
  w.name = name;
  w.harness = h;
  w.model = model;
  return w;
}

// RGBA pixels, row by row: red grows to the right, green downwards. Both stay within a byte: at w
// = 96 the last column gets 40 + 200 * 95 / 96 = 237.
std::vector<std::uint8_t> gradient(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // Byte offset of the pixel: x = 2, y = 1 at w = 96 starts at (96 + 2) * 4 = 392.
      std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
      p[0] = std::uint8_t(40 + 200 * x / w);
      p[1] = std::uint8_t(80 + 150 * y / h);
      p[2] = 200;
      p[3] = 255;
    }
  return px;
}

const bool agent_rows_registered = [] {
  drav::shot::register_scene("agent_pane.spawn_request", [](drav::shot::ShotContext& ctx) {
    // Static, as in the scenes below: built on the first frame and kept, so the pane's own changes
    // to the session last through the run.
    static AgentSession s = [] {
      AgentSession a = base_session();
      auto [tx, rx] = drav::core::make_channel<std::optional<std::vector<relay::ProposedWorker>>>(1);
      // The receiver has to outlive this initialiser; destroyed here, it would leave the request's
      // sender with a channel nobody reads while the card is drawn.
      static auto keep = std::move(rx);
      a.pending_spawn = event::SpawnRequest{
          "Three independent streams: the schema change, the backfill job and the readers.",
          {worker("schema", relay::WorkerHarness::DravAgent, "auto"),
           worker("backfill", relay::WorkerHarness::ClaudeCli, "auto"),
           worker("readers", relay::WorkerHarness::CodexCli, "auto")},
          tx};
      return a;
    }();
    draw(ctx, s);
  });
  drav::shot::register_scene("agent_pane.cloud_strip", [](drav::shot::ShotContext& ctx) {
    static AgentSession s = [] {
      AgentSession a = base_session();
      // Counted from the current clock, an hour ahead, so the picture does not depend on the day
      // it is taken.
      a.handoff = CloudHandoff{"job-42", std::int64_t(std::time(nullptr)) + 3600, {}, {}, 0, 12};
      return a;
    }();
    draw(ctx, s);
  });
  drav::shot::register_scene("agent_pane.worker_details", [](drav::shot::ShotContext& ctx) {
    static AgentSession s = [] {
      AgentSession a = base_session();
      a.worker_mark = true;
      a.title = "backfill";
      a.run_id = "run-7f3a";
      a.model = "claude-5-sonnet";
      // A start 125 seconds back, so the run is already 2 min 5 s old on the first frame.
      a.started_at = std::int64_t(std::time(nullptr)) - 125;
      chat::Assistant reply{"Backfill runs in batches of 5,000 rows.", "", true};
      // The usage has to be given a value before its fields are written through the arrow. The
      // counts add up to 2,000 tokens.
      reply.usage = UsageView{};
      reply.usage->prompt_tokens = 1500;
      reply.usage->completion_tokens = 500;
      a.items.push_back(ChatItem(reply));
      a.turn_running = true;
      return a;
    }();
    draw(ctx, s);
  });
  drav::shot::register_scene("agent_pane.composer_rows", [](drav::shot::ShotContext& ctx) {
    static AgentSession s = [] {
      AgentSession a = base_session();
      a.turn_running = true;
      a.queued_message = "Also keep the old column readable\nuntil the next release";
      // One wide and one tall picture, 3:2 and 1:4, so the row is seen with both shapes. Each
      // buffer matches its stated size, the first being 96 * 64 * 4 = 24,576 bytes.
      for (auto [w, h] : {std::pair{96u, 64u}, std::pair{24u, 96u}}) {
        ComposerAttachment img;
        img.name = "shot.png";
        img.media_type = "image/png";
        img.width = w;
        img.height = h;
        img.rgba = gradient(w, h);
        a.attachments.push_back(img);
      }
      ComposerAttachment doc;
      doc.name = "schema.pdf";
      doc.media_type = "application/pdf";
      // Marked as a file and given a byte size; unlike the pictures it carries no pixels.
      doc.file = true;
      doc.size = 1500;
      a.attachments.push_back(doc);
      // The two escapes are the UTF-8 bytes of the multiplication sign. The space after them
      // matters: a hex escape takes in every hex digit that follows, so "1045" directly behind it
      // would become part of it.
      a.composer_notice = ComposerNotice{"shot.png: resized to 1568 \xC3\x97 1045", 1};
      return a;
    }();
    draw(ctx, s);
  });
  drav::shot::register_scene("agent_pane.model_panel", [](drav::shot::ShotContext& ctx) {
    static AgentSession s = [] {
      AgentSession a = base_session();
      a.model = "claude-5-sonnet";
      // An empty state is enough to have the panel present from the first frame.
      a.model_menu = ModelMenuState{};
      return a;
    }();
    // The panel fades in over 0.14 s; frames of a real tenth of a second each let it finish.
    if (ctx.frame() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // With the default 4 frames, frames 1 to 3 sleep 60 ms each, so at least 180 ms lie between
    // the first draw and the captured one, longer than the 140 ms fade. With 3 frames the sleeps
    // add up to only 120 ms.
    draw(ctx, s);
  });
  return true;
}();

}  // namespace

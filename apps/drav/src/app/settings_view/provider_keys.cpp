/*
 * Draws the rows where a user saves, reveals and removes provider keys, and runs the background
 * work behind them. drive_provider_keys is the per-frame pump: it starts the status load while the
 * AI page shows and polls that load and the pending key check. provider_keys_section draws from
 * what the pump has left in ProviderKeysState, and a click there goes through save_key or
 * remove_key, which patch the status list and ask for a fresh load. Worker threads answer through
 * channels and are not handed the state itself. Typed keys are wiped as they leave the state, so
 * new code that copies one has to wipe or hand on its copy too.
 */
#include "app/settings_view/provider_keys.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "agent/mcp/key_store.h"
#include "app/settings_view/painted_text.h"
#include "app/settings_view/settings_view.h"
#include "app/settings_view/widgets.h"
#include "app/window/x11_wait.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/credential_store.h"
#include "drav/ui/repaint.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace mcp = agent::mcp;

namespace {

namespace C = settings_colour;

ui::Rgba warning_text() { return ui::themed(ui::rgb(179, 36, 47), ui::rgb(224, 108, 117)); }
ui::Rgba danger_text() { return ui::themed(ui::rgb(163, 32, 15), ui::rgb(210, 64, 47)); }
ui::Rgba accent_text() { return ui::themed(ui::rgb(2, 38, 251), ui::rgb(129, 147, 255)); }

// An empty function here means the worker thread is used; set_key_check_starter_for_tests assigns
// through this reference.
KeyCheckStarter& starter_override() {
  static KeyCheckStarter s;
  return s;
}

// Takes both strings by value because they move on into the worker, which outlives the call. The
// channel holds one verdict, the one answer that the poll in drive_provider_keys takes.
std::optional<core::Receiver<std::uint8_t>> start_key_check(std::string id, std::string key) {
  if (starter_override()) return starter_override()(std::move(id), std::move(key));
  auto [tx, rx] = core::bounded_channel<std::uint8_t>(1);
  // A worker that cannot start drops its sender: the poll reads that as "could not ask".
  (void)core::spawn_named("drav-key-check", [id = std::move(id), key = std::move(key), tx = std::move(tx)]() mutable {
    mcp::provider_key_worker(std::move(id), std::move(key), std::move(tx));
    // The GUI repaints on demand, so the worker nudges the window once its part is over; otherwise
    // the verdict would wait for the next timed repaint.
    wake_window();
  });
  return std::move(rx);
}

// Creates the state on first use, so callers can hold the reference without a null check.
ProviderKeysState& state_of(SettingsView& view) {
  if (!view.provider_keys) view.provider_keys = std::make_shared<ProviderKeysState>();
  return *view.provider_keys;
}

// Patches the row at once so that the page does not show the old key until the next load, then has
// the statuses read again. With no statuses loaded yet, only the new load matters.
void set_provider_key_status(ProviderKeysState& s, std::string_view id, mcp::KeySource source, std::string preview) {
  if (s.statuses)
    for (auto& st : *s.statuses)
      if (st.provider == id) {
        st.source = source;
        // NotSet drops the hint whatever preview was passed, since a present hint is what makes
        // the row read as having a key.
        st.hint = source == mcp::KeySource::NotSet ? std::nullopt : std::optional<std::string>(std::move(preview));
        st.refused = false;
      }
  // Dropping the receiver discards the answer of a load begun before this change, which could
  // bring the old status back. Clearing the flag lets drive_provider_keys start another load while
  // the AI page shows.
  s.load.reset();
  s.load_started = false;
}

// Erases the map entry, so a reference to that typed string is dead afterwards; provider_row
// returns straight after the calls that lead here.
void take_typed(ProviderKeysState& s, const std::string& id) {
  if (auto it = s.typed_keys.find(id); it != s.typed_keys.end()) {
    platform::wipe_secret(it->second);
    s.typed_keys.erase(it);
  }
}

// The field's edit buffer lives in the toolkit; it is wiped too once its text is taken.
void wipe_field_buffer(ImGuiID id) {
  // The toolkit returns its edit state only if it belongs to this ID, so another row's text is
  // left alone.
  if (ImGuiInputTextState* st = ImGui::GetInputTextState(id)) {
    std::fill(st->TextA.begin(), st->TextA.end(), '\0');
    std::fill(st->TextW.begin(), st->TextW.end(), ImWchar(0));
    std::fill(st->InitialTextA.begin(), st->InitialTextA.end(), '\0');
  }
  // A field that stays active keeps its own editing state and could write it back into the string;
  // giving up the focus ends the edit.
  if (ImGui::GetActiveID() == id) ImGui::ClearActiveID();
}

// The field edits the typed key in place; growing moves it, and the old buffer is wiped first.
int text_resize(ImGuiInputTextCallbackData* data) {
  // The toolkit calls this when the text no longer fits the buffer it was given, with BufSize as
  // the room it wants, terminator included.
  if (data->EventFlag != ImGuiInputTextFlags_CallbackResize) return 0;
  auto* s = static_cast<std::string*>(data->UserData);
  const std::size_t need = std::size_t(data->BufSize);
  // A string of capacity 16 offers 17 bytes. If 21 are needed, a new string reserves 42, takes the
  // text, and the old buffer is wiped before it is let go. Letting the string grow by itself would
  // free the old buffer with the key still in it.
  if (s->capacity() + 1 < need) {
    std::string grown;
    grown.reserve(need * 2);
    grown.assign(*s);
    platform::wipe_secret(*s);
    *s = std::move(grown);
  }
  // The capacity already covers this length, so the resize does not move the buffer.
  s->resize(std::size_t(data->BufTextLen));
  // The toolkit goes on writing through Buf, so it must be given the address and size of the
  // string as they are now.
  data->Buf = s->data();
  data->BufSize = int(s->capacity() + 1);
  return 0;
}

// Stores the typed key, clears every place the row kept it, then starts the check with the
// provider. The order matters: the copy is taken before take_typed wipes the original, and it
// serves for the preview and the check.
void save_key(ProviderKeysState& s, const mcp::ProviderInfo& p, ImGuiID field) {
  std::string copy = s.typed_keys[std::string(p.id)];
  const int outcome = mcp::keystore_put(std::string(p.id), copy);
  // Just these two outcomes mean the key was kept, and their values double as KeySource values,
  // which is what the cast below relies on. Any other outcome shows the row as not set.
  const bool stored = outcome == mcp::kStoredInCredentials || outcome == mcp::kStoredInKeysFile;
  set_provider_key_status(s, p.id, stored ? mcp::KeySource(outcome) : mcp::KeySource::NotSet,
                          stored ? masked_key_preview(copy) : std::string());
  take_typed(s, std::string(p.id));
  wipe_field_buffer(field);
  s.revealed_keys.erase(std::string(p.id));
  const KeySaveMessage m = key_save_message(p.display_name, std::uint8_t(outcome));
  s.key_message = KeyMessage{m.text, m.ok};
  if (!stored) {
    // On failure no check will take the copy over, so it is wiped here; on success it moves on to
    // the checker.
    platform::wipe_secret(copy);
    return;
  }
  // The verdict on a key saved earlier is no longer wanted. Dropping its receiver means that only
  // the latest save is reported.
  s.pending_key_check.reset();
  auto rx = start_key_check(std::string(p.id), std::move(copy));
  // The names are copied into the pending check because the verdict arrives in a later frame. If
  // no check could be started, the message is the same one as for a provider that could not be
  // reached.
  if (rx) s.pending_key_check.emplace(PendingKeyCheck{std::string(p.id), std::string(p.display_name), std::move(*rx)});
  else s.key_message = KeyMessage{key_check_verdict_text(3, p.display_name), true};
}

// Deletes the stored key, then clears the row and the field even when the keychain refused. In
// that case the message says so, and the new load asked for by set_provider_key_status brings back
// what is really there.
void remove_key(ProviderKeysState& s, const mcp::ProviderInfo& p, ImGuiID field) {
  const bool removed = mcp::keystore_delete(std::string(p.id));
  mcp::set_has_provider_keys(255);
  if (removed) mcp::bump_keys_generation();
  // A store that cannot be reached at all reads as refusing; when the removal took the key
  // out of the local file, the key is gone all the same.
  const bool refused =
      !removed && mcp::keystore_cached_state(std::string(p.id)) == mcp::CachedSecret::State::refused;
  set_provider_key_status(s, p.id, mcp::KeySource::NotSet, {});
  take_typed(s, std::string(p.id));
  wipe_field_buffer(field);
  s.key_message = refused ? KeyMessage{fmt::format("\u26a0 {} key was NOT removed \u2014 your OS keychain refused Drav "
                                                   "access to it.",
                                                   p.display_name),
                                       false}
                          : KeyMessage{fmt::format("{} key removed.", p.display_name), true};
}

// The eye: an almond outline and its pupil (vector shapes, so the tint holds).
void paint_eye(ui::Painter& p, ui::Vec2 c, ui::Rgba colour) {
  ui::Vec2 upper[9], lower[9];
  for (int k = 0; k <= 8; ++k) {
    const float x = -6.5f + 13.0f * float(k) / 8.0f;
    const float y = 4.2f * (1.0f - (x / 6.5f) * (x / 6.5f));
    upper[k] = {c.x + x, c.y - y};
    lower[k] = {c.x + x, c.y + y};
  }
  p.polyline(upper, false, {1.2f, colour});
  p.polyline(lower, false, {1.2f, colour});
  p.circle(c, 1.8f, colour, {});
}

// Draws the text column first to learn its height, then places the controls from the right edge
// inwards, centred on that height. Until the statuses arrive the status is null and the row reads
// as being checked.
void provider_row(ProviderKeysState& s, const mcp::ProviderInfo& p) {
  const relay::ProviderKeyStatus* status = nullptr;
  if (s.statuses)
    for (const auto& st : *s.statuses)
      if (st.provider == p.id) status = &st;
  const bool has_preview = status && status->hint && !status->hint->empty();
  const mcp::KeySource source = status ? status->source : mcp::KeySource::NotSet;
  std::optional<std::string> warning;
  // A refused read is mentioned only without a preview, because a preview shows that a key is
  // known.
  if (status && !has_preview && status->refused)
    warning = fmt::format("\u26a0 Drav couldn't read your {} key from your OS keychain \u2014 save it again.",
                          p.display_name);
  ImGui::Dummy(ImVec2(0, 8));
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  // Leaves 360 for the controls: 600 available gives a column of 240, and a narrow page still gets
  // 140.
  const float column = std::max(avail - 360, 140.0f);
  ImGui::BeginGroup();
  painted_line(p.display_name, 12, C::primary_text(), column);
  ImGui::Dummy(ImVec2(0, 3));
  painted_line(provider_key_status_line(status, p.env_var), 12, C::muted_text(), column);
  if (warning) {
    ImGui::Dummy(ImVec2(0, 2));
    painted_wrapped(*warning, 12, warning_text(), column);
  }
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y;
  // Measured against at least 28, the height of the buttons, so a short text block does not pull
  // them above the row.
  const float cy = top.y + std::max(bottom - top.y, 28.0f) * 0.5f;

  ImGui::PushID(p.id.data(), p.id.data() + p.id.size());
  ui::RightToLeftRow row(top.x + avail, cy, 8);
  const std::string id(p.id);
  const bool env = source == mcp::KeySource::Environment;
  // Creates an empty entry if there is none. Map references survive other insertions, so this one
  // holds until take_typed erases the entry.
  std::string& typed = s.typed_keys[id];
  // Worked out inside the row's ID scope with the label used for the field below; a different
  // label or scope would make the wipe miss the edit buffer.
  const ImGuiID field = ImGui::GetID("##byok_key");
  // A key from the environment cannot be changed here, so such a row has no Remove, Save or eye
  // and its field is disabled. A refused key can still be removed, although no preview is known.
  if (!env && (has_preview || warning)) {
    const ui::Rect r = row.place({66, 28});
    const bool clicked = ImGui::InvisibleButton("remove", ImVec2(66, 28));
    const bool hovered = ImGui::IsItemHovered();
    settings_paint_within(r, [&](ui::Painter& pt) {
      pt.rect(r, 8, C::chip_fill(), {1, C::chip_border()});
      pt.text(r.center(), "Remove", ui::proportional_font(11.5f), hovered ? danger_text() : C::muted_text());
    });
    if (clicked) {
      remove_key(s, p, field);
      ImGui::PopID();
      ImGui::SetCursorScreenPos(top);
      // The early exit takes the same height as the full path: twice the distance from top to
      // centre is the larger of the text height and 28. The row therefore does not jump on the
      // frame of the click.
      ImGui::Dummy(ImVec2(avail, cy * 2 - top.y * 2));
      ImGui::Dummy(ImVec2(0, 8));
      return;
    }
  }
  if (!env && !core::trim(typed).empty()) {
    const ui::Rect r = row.place({56, 28});
    const bool clicked = ImGui::InvisibleButton("save", ImVec2(56, 28));
    settings_paint_within(r, [&](ui::Painter& pt) {
      pt.rect(r, 8, C::success_green(), {});
      pt.text(r.center(), "Save", ui::bold_font(11.5f), C::text_on_green());
    });
    if (clicked) {
      save_key(s, p, field);
      ImGui::PopID();
      ImGui::SetCursorScreenPos(top);
      ImGui::Dummy(ImVec2(avail, cy * 2 - top.y * 2));
      ImGui::Dummy(ImVec2(0, 8));
      // The entry behind the typed reference was erased by save_key, so the rest of the row must
      // not run in this frame.
      return;
    }
  }
  // Read before the eye is handled, so a click on it changes the field from the next frame on.
  const bool revealed = s.revealed_keys.contains(id);
  if (!env) {
    const ui::Rect r = row.place({24, 26});
    if (ImGui::InvisibleButton("eye", ImVec2(24, 26))) {
      if (revealed) s.revealed_keys.erase(id);
      else s.revealed_keys.insert(id);
    }
    settings_paint_within(r, [&](ui::Painter& pt) { paint_eye(pt, r.center(), revealed ? C::primary_text() : C::muted_text()); });
  }
  {
    ui::FontScope f(ui::proportional_font(11.5f));
    const float h = std::max(28.0f, ImGui::GetTextLineHeight() + 8);
    row.place({200, h});
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, (h - ImGui::GetTextLineHeight()) * 0.5f));
    ImGui::SetNextItemWidth(200);
    const char* hint = env ? "Set via environment" : has_preview ? "Enter a new key to replace" : "Paste API key";
    ImGui::BeginDisabled(env);
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
    if (!revealed) flags |= ImGuiInputTextFlags_Password;
    // Gives the field room for 16 characters before the first resize callback.
    if (typed.capacity() < 16) typed.reserve(16);
    // The size counts the terminator that a string keeps beyond its capacity. The same string goes
    // along as user data, so text_resize can grow it during the call.
    ImGui::InputTextWithHint("##byok_key", hint, typed.data(), typed.capacity() + 1, flags, text_resize, &typed);
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
  }
  ImGui::PopID();
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(avail, std::max(bottom - top.y, 28.0f)));
  ImGui::Dummy(ImVec2(0, 8));
}

// Whether the keyboard is in the row: its field is being typed in, or one of its controls has
// the keyboard focus.
bool row_holds_keyboard(const mcp::ProviderInfo& p) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGui::PushID(p.id.data(), p.id.data() + p.id.size());
  bool held = false;
  for (const char* part : {"##byok_key", "remove", "save", "eye"}) {
    const ImGuiID id = ImGui::GetID(part);
    held |= id == g.ActiveId || id == g.NavId;
  }
  ImGui::PopID();
  return held;
}

TypedKeyWipeObserver& wipe_observer() {
  static TypedKeyWipeObserver observer;
  return observer;
}

}  // namespace

ProviderKeysState::~ProviderKeysState() {
  for (auto& [id, text] : typed_keys) {
    platform::wipe_secret(text);
    // Runs after the wipe and before the string is destroyed, so the observer sees the wiped
    // memory, the spare capacity included.
    if (wipe_observer()) wipe_observer()(id, std::string_view(text.data(), text.capacity()));
  }
}

void set_typed_key_wipe_observer_for_tests(TypedKeyWipeObserver observer) { wipe_observer() = std::move(observer); }

std::string key_file_note_text(std::string_view key_file) {
  return fmt::format("No OS keychain answers on this machine, so keys saved here are kept in {}, a file only you "
                     "can read.",
                     key_file);
}

std::string masked_key_preview(std::string_view key) {
  const std::string_view t = core::trim(key);
  const std::size_t chars = core::char_count(t);
  // Also keeps the subtraction below from wrapping round. Characters are counted rather than
  // bytes, so the cut never splits a multi-byte character: "sk-abcd1234" has 11, the cut falls at
  // 7, and "1234" follows the dots.
  if (chars <= 3) return {};
  return "\u00b7\u00b7\u00b7\u00b7" + std::string(t.substr(core::char_byte_offset(t, chars - 4)));
}

std::string provider_key_status_line(const relay::ProviderKeyStatus* status, std::string_view key_variable) {
  if (!status) return "Checking\u2026";
  // The hint decides, not the source: a status without a preview reads as not set whatever its
  // source says.
  if (!status->hint || status->hint->empty()) return "Not set";
  if (status->source == mcp::KeySource::Environment)
    return fmt::format("{} \u00b7 From environment  (${})", *status->hint, key_variable);
  return fmt::format("{} \u00b7 {}", *status->hint, mcp::key_source_label(status->source));
}

std::string key_check_verdict_text(std::uint8_t verdict, std::string_view name) {
  switch (verdict) {
    case 0: return fmt::format("{} key saved and verified with the provider.", name);
    case 1:
      return fmt::format(
          "\u26a0 {} rejected this key. The provider returned \"unauthorized\", which means it is revoked, mistyped, "
          "or not valid for this endpoint \u2014 waiting will not fix it. Paste a fresh key. (It is saved; Drav will "
          "keep trying it.)",
          name);
    case 2:
      return fmt::format(
          "\u26a0 {0} accepted this key but reports your account with them is out of credit. That is your account "
          "with {0}, not your Drav account \u2014 top it up with them, or use a different key.",
          name);
    // Covers verdict 3, used when no check could start or its channel closed without an answer,
    // and any value not listed above.
    default:
      return fmt::format("{0} key saved. Drav could not reach {0} to check it just now, so this is not a verdict on "
                         "the key.",
                         name);
  }
}

void set_key_check_starter_for_tests(KeyCheckStarter starter) { starter_override() = std::move(starter); }

void drive_provider_keys(SettingsView& view) {
  // Until the AI page has been opened there is no state and nothing to poll. After that the polls
  // go on whichever page shows, so a check begun here still finishes.
  if (!view.provider_keys && view.page != SettingsPage::AI) return;
  ProviderKeysState& s = state_of(view);
  if (view.page != SettingsPage::AI) {
    // Coming back to the page then reads the statuses afresh, while the old ones stay on show
    // until the answer arrives.
    s.load_started = false;
  } else if (!s.load_started && !s.load) {
    // Set before the thread is started and left set if that fails, so a failed load is not retried
    // every frame; it takes a return to the page or a key change.
    s.load_started = true;
    auto [tx, rx] = core::unbounded_channel<std::vector<relay::ProviderKeyStatus>>();
    if (core::spawn_named("key-statuses", [tx = std::move(tx)]() mutable { relay::provider_key_status_job(std::move(tx)); }))
      s.load = std::move(rx);
  }
  if (s.load) {
    auto got = s.load->try_recv();
    if (got) {
      s.statuses = std::move(*got);
      // The receiver is needed for one answer only; an empty load is also what allows the next one
      // to start.
      s.load.reset();
      if (mcp::credential_store_missing()) s.key_file_note = key_file_note_text(mcp::keys_file_path().string());
      else s.key_file_note.reset();
      if (auto kept = mcp::key_file_kept_as()) s.key_file_aside_note = mcp::key_file_unreadable_text(*kept);
      else s.key_file_aside_note.reset();
    } else if (got.error() == core::TryRecvError::Disconnected) {
      // The worker ended without an answer; the statuses stay as they were.
      s.load.reset();
    } else {
      ui::request_repaint_after(std::chrono::milliseconds(100));
    }
  }
  if (s.pending_key_check) {
    auto v = s.pending_key_check->verdict.try_recv();
    if (!v && v.error() == core::TryRecvError::Empty) {
      ui::request_repaint_after(std::chrono::milliseconds(200));
      return;
    }
    // A closed channel counts as verdict 3, could not ask.
    const std::uint8_t verdict = v ? *v : 3;
    // Verdicts 1 and 2 take the warning colour; the others, an unreachable provider among them, do
    // not count against the key. The name is read before the pending check is reset.
    s.key_message = KeyMessage{key_check_verdict_text(verdict, s.pending_key_check->name), verdict != 1 && verdict != 2};
    s.pending_key_check.reset();
    ui::request_repaint_after(std::chrono::milliseconds(0));
  }
}

void provider_keys_section(SettingsView& view) {
  ProviderKeysState& s = state_of(view);
  const float para = std::min(ImGui::GetContentRegionAvail().x, 600.0f);
  painted_wrapped("Run the agent on your own provider keys \u2014 used in-flight via Drav's relay, never stored on "
                  "Drav's servers. Turns that use your key cost 0 Drav credits and are billed by the provider "
                  "instead. Stored in your OS keychain (a 0600 file on Linux); only a key entered here counts \u2014 "
                  "an exported env var is the environment Drav runs in, not a choice to bring your own key.",
                  12, C::muted_text(), para);
  if (s.key_file_note) {
    ImGui::Dummy(ImVec2(0, 4));
    painted_wrapped(*s.key_file_note, 12, C::muted_text(), para);
  }
  if (s.key_file_aside_note) {
    ImGui::Dummy(ImVec2(0, 4));
    painted_wrapped(*s.key_file_aside_note, 12, warning_text(), para);
  }
  ImGui::Dummy(ImVec2(0, 4));
  painted_wrapped("\u26a0 Signing out removes every key saved here \u2014 they belong to this machine, not to your "
                  "account, so they don't follow you into the next sign-in.",
                  12, C::muted_text(), para);
  if (s.key_message) {
    ImGui::Dummy(ImVec2(0, 6));
    painted_wrapped(s.key_message->text, 11.5f, s.key_message->ok ? accent_text() : warning_text());
  }
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::BeginGroup();
  // A row out of sight takes the height it had when last drawn and draws nothing, unless the
  // keyboard is in it or is moving between items (tabbing reaches rows out of sight too), or a
  // painter that records every shape is drawing the page.
  const float width = ImGui::GetContentRegionAvail().x;
  // Text wraps differently at another width, so the heights are forgotten and every row is drawn
  // and measured again. The initial width of -1 makes this happen on the first frame too.
  if (s.row_heights_width != width) {
    s.row_heights_width = width;
    s.row_heights.assign(mcp::PROVIDERS.size(), 0.0f);
  }
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (std::size_t i = 0; i < mcp::PROVIDERS.size(); ++i) {
    const auto& p = mcp::PROVIDERS[i];
    float& height = s.row_heights[i];
    // A height of 0 means not measured yet, so that row is drawn. The comparison with the spacing
    // also keeps the placeholder's height above zero.
    if (height > g.Style.ItemSpacing.y && !settings_painter_override() && !g.NavMoveScoringItems &&
        !ImGui::IsRectVisible(ImVec2(width, height)) && !row_holds_keyboard(p)) {
      // The toolkit adds the item spacing after the placeholder. With a stored height of 58 and a
      // spacing of 4 it is 54 tall and the cursor still moves by 58, so the scroll position holds.
      ImGui::Dummy(ImVec2(width, height - g.Style.ItemSpacing.y));
      continue;
    }
    const float top = ImGui::GetCursorPosY();
    provider_row(s, p);
    height = ImGui::GetCursorPosY() - top;
  }
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0, 2));
}

}  // namespace drav::app

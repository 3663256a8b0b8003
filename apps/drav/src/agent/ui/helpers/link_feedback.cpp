/*
 * Turns a clicked link into an opened one plus a notice of how that went, and holds small helpers
 * for toasts, text hashing and selection drags. The opener sits in one mutex-guarded slot that
 * set_link_opener fills and open_link copies out; open_link_with_feedback then words the result.
 * The scroll helpers keep no state: selection_autoscroll_step gives a raw step, and
 * clamp_autoscroll_step limits one.
 */
#include "agent/ui/helpers/link_feedback.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <mutex>

#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/ui_memory.h"
#include "drav/core/siphash.h"
#include "drav/core/utf8.h"
#include "drav/platform/opener.h"
#include "drav/ui/label_selection.h"
#include "drav/ui/key_input.h"
#include "drav/ui/text_editor.h"

namespace drav::agent {
namespace {

struct OpenerSlot {
  std::mutex mutex;
  LinkOpener opener;
};

OpenerSlot& opener_slot() {
  static OpenerSlot slot;
  return slot;
}

}  // namespace

void push_toast(std::string text) { platform::push_toast(std::move(text)); }
void push_toast_text(std::string_view text) { platform::push_toast(std::string(text)); }

std::uint64_t stable_pair_hash(const TextPair& pair) {
  core::SipHasher13 h(0, 0);
  h.update(pair.first);
  // UTF-8 text holds no 0xFF byte, so "ab","c" and "a","bc" feed different bytes to the hash.
  h.update_byte(0xFF);
  h.update(pair.second);
  h.update_byte(0xFF);
  return h.finish();
}

std::string link_display_text(std::string_view link) {
  if (core::char_count(link) <= 72) return std::string(link);
  std::string out(core::truncate_chars(link, 52));
  out.append(kEllipsis);
  out.append(core::tail_chars(link, 16));
  return out;
}

void set_link_opener(LinkOpener opener) {
  std::lock_guard lock(opener_slot().mutex);
  opener_slot().opener = std::move(opener);
}

std::string link_feedback_text(std::string_view link, const Status& outcome) {
  if (outcome) return "Opening " + link_display_text(link);
  return "Could not open " + link_display_text(link) + " — " + outcome.error().message;
}

Status open_link(std::string_view link) {
  // The opener is copied under the lock and called after its release, so it may itself call
  // set_link_opener without a deadlock.
  LinkOpener opener;
  {
    std::lock_guard lock(opener_slot().mutex);
    opener = opener_slot().opener;
  }
  return opener ? opener(link) : Status(fail("no opener is set up"));
}

void open_link_with_feedback(std::string_view link) { set_link_notice(link_feedback_text(link, open_link(link))); }

bool no_text_selection_active(std::uint64_t pane_key) {
  const ui::TextEditState prompt = ui::load_text_edit_state(prompt_box_id_for(pane_key));
  if (prompt.cursor != prompt.anchor) return false;
  if (ui::label_selection_state().has_selection) return false;
  const ImGuiID pane_widget = ImHashData(&pane_key, sizeof pane_key, 0);
  const auto focused = ui::focused_widget_id();
  return !(focused && *focused == pane_widget);
}

float selection_autoscroll_step(float pointer_y, float top, float bottom, float frame_time) {
  // Each edge zone is a quarter of the height, at most 48 points. With top 0, bottom 400 and the
  // pointer at 24, overshoot is -24, ratio -0.5, and a 0.016 s frame gives -7.2 points.
  const float zone = std::min(std::max(0.25f * (bottom - top), 0.0f), 48.0f);
  if (zone <= 0) return 0;
  float overshoot;
  if (pointer_y < top + zone) overshoot = pointer_y - (top + zone);
  else if (pointer_y > bottom - zone) overshoot = pointer_y - (bottom - zone);
  else return 0;
  const float ratio = std::clamp(overshoot / zone, -3.0f, 3.0f);
  return std::clamp(frame_time, 0.0f, 0.05f) * ratio * 900.0f;
}

float clamp_autoscroll_step(float step, float anchor_y, float top, float bottom) {
  // upper is never negative and lower never positive, so std::clamp gets its bounds in order.
  const float upper = std::max(anchor_y - (top + 4), 0.0f);
  const float lower = -std::max((bottom - 4) - anchor_y, 0.0f);
  return std::clamp(step, lower, upper);
}

}  // namespace drav::agent

/*
 * Renders a TurnStatus as the text a person reads. turn_end_text visits the variant and picks a
 * fixed sentence or a glyph with the status's own text; a nudge takes its sentence from
 * downgrade_text, and the stop guard has its own helper. Nothing here keeps state, so equal
 * statuses give equal text.
 */
#include "agent/harness/events.h"

#include "drav/core/unicode.h"

namespace drav::relay {

namespace {

namespace ts = turn_status;

std::string glyph_and(const char* glyph, const std::string& text) {
  std::string out(glyph);
  out += ' ';
  out += text;
  return out;
}


std::string stop_guard_line(const ts::StopGuard& g) {
  // Rung 0 is the wording that mentions two prompts; every other value gets the second wording.
  // Within each, changed decides whether the user is told that earlier edits exist: {rung 1,
  // changed false} says nothing was changed this turn.
  if (g.rung == 0) {
    return g.changed ? "\u2717 Stopped: I said I would act but did not, after two prompts. Some changes were made earlier "
                       "in this turn, but the rest is not done or verified. Ask me to try again, or ask what is "
                       "blocking me."
                     : "\u2717 Stopped: I said I would act but did not, after two prompts, and nothing was changed "
                       "this turn. Ask me to try again, or ask what is blocking me.";
  }
  return g.changed ? "\u2717 Stopped: I keep saying I will do this and then not doing it. Some changes were made earlier "
                     "in this turn, but the rest is not done or verified. Tell me to try one specific step, or ask "
                     "what is blocking me."
                   : "\u2717 Stopped: I keep saying I will do this and then not doing it. Nothing was changed this "
                     "turn. Tell me to try one specific step, or ask what is blocking me.";
}

}  // namespace

std::string_view downgrade_text(const std::optional<DowngradeKind>& kind) {
  if (!kind) return "Drav sent the agent a note about its answer.";
  switch (*kind) {
    case DowngradeKind::Unverified: return "Drav asked the agent to check its work before calling it done.";
    case DowngradeKind::Fabricated: return "Drav asked the agent to back up its answer.";
    case DowngradeKind::Promised: return "Drav asked the agent to do what it said it would do.";
    case DowngradeKind::Unconfirmed: return "Drav asked the agent to confirm what it had only guessed.";
    case DowngradeKind::WordsOnly: return "Drav asked the agent to act, or to say why it can't.";
    case DowngradeKind::Unviewed: return "Drav asked the agent to look at the screenshot it took.";
  }
  // Reached only when the enum holds a value outside the listed cases, and gives the same neutral
  // sentence as an empty kind. With no default label, compilers can warn when a new enumerator is
  // left out of the switch.
  return "Drav sent the agent a note about its answer.";
}

std::string turn_end_text(const TurnStatus& status) {
  return std::visit(
      [](const auto& s) -> std::string {
        using T = std::decay_t<decltype(s)>;
        // The chain must be if constexpr: the lambda is compiled once per alternative, and types
        // such as Stopped have no text member to read.
        if constexpr (std::is_same_v<T, ts::Stopped>) return "\u23F9 Stopped.";
        else if constexpr (std::is_same_v<T, ts::Lock>) return glyph_and("\U0001F512", s.text);
        else if constexpr (std::is_same_v<T, ts::Bolt>) return glyph_and("\u26A1", s.text);
        else if constexpr (std::is_same_v<T, ts::Clock>) return glyph_and("\u23F1", s.text);
        else if constexpr (std::is_same_v<T, ts::Cross> || std::is_same_v<T, ts::CrossOther>)
          return glyph_and("\u2717", s.text);
        else if constexpr (std::is_same_v<T, ts::ToolBudget>)
          return "\u26A0 Drav reached its tool-call budget for this turn, so work may still be outstanding \u2014 "
                 "nothing it already did is lost. Use \"Keep going\" below to carry on from here.";
        else if constexpr (std::is_same_v<T, ts::WorkerGone>)
          return "\u2717 The turn ended without a result \u2014 its worker went away.";
        else if constexpr (std::is_same_v<T, ts::Deadline>)
          return "\u23F1 The job's deadline passed before this turn finished.";
        else if constexpr (std::is_same_v<T, ts::Nudged>) {
          std::string out = glyph_and("\u21BB", std::string(downgrade_text(s.kind)));
          // The trimmed note is only a test: a note of spaces adds no second line, while a note
          // with content is appended with its spacing intact.
          if (!core::trim(s.note).empty()) {
            out += '\n';
            out += s.note;
          }
          return out;
        } else {
          // Only StopGuard is left for this branch. A new alternative without its own branch lands
          // here too, and fails to compile unless it converts to StopGuard.
          return stop_guard_line(s);
        }
      },
      static_cast<const TurnStatus::variant&>(status));
}

}  // namespace drav::relay

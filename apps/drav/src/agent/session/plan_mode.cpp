// Plan mode: recognising a plan in a finished turn, the question that offers it, what each
// answer does, carrying an approved plan out, and leaving plan mode.
#include "agent/around_turn.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

namespace {
constexpr std::string_view kApprovedSentence = "Approved \xE2\x80\x94 carry out the plan above.";
constexpr std::string_view kApproveChoice = "Approve \xE2\x80\x94 carry it out";
constexpr std::string_view kKeepPlanning = "Keep planning";

// Tells whether a line looks like a heading, a bullet, bold text or a numbered step. The line is
// trimmed first, so a bullet with nothing after it has lost its space and does not count.
bool structured(std::string_view line) {
  line = core::trim(line);
  for (std::string_view p : {"#", "- ", "* ", "\xE2\x80\xA2 ", "**"})
    if (line.starts_with(p)) return true;
  std::size_t digits = 0;
  while (digits < line.size() && digits < 4 && line[digits] >= '0' && line[digits] <= '9') ++digits;
  // One to three digits make a step number: "12. Build" and "3) Test" count, while "2024. A year"
  // stops at four digits and "1.5 times" lacks the space after the dot.
  if (digits < 1 || digits > 3) return false;
  const auto rest = line.substr(digits);
  return rest.starts_with(". ") || rest.starts_with(") ");
}

// Calls `f` on each line without its newline until `f` returns false. An empty text gives one
// empty line, and a newline at the end gives an empty last line.
template <class F>
void each_line(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto nl = text.find('\n', start);
    const auto end = nl == std::string_view::npos ? text.size() : nl;
    if (!f(text.substr(start, end - start))) return;
    if (nl == std::string_view::npos) return;
    start = nl + 1;
  }
}

// Empty if no user message is in the items.
std::string last_user_text(const AgentSession& s) {
  for (auto it = s.items.rbegin(); it != s.items.rend(); ++it)
    if (it->is_user()) return std::string(it->plain_text());
  return {};
}
}  // namespace

namespace {
// Counting stops at `enough`: a plan needs only three.
std::size_t structured_lines_up_to(std::string_view text, std::size_t enough) {
  std::size_t n = 0;
  each_line(text, [&](std::string_view line) {
    if (structured(line)) ++n;
    return n < enough;
  });
  return n;
}

bool at_least_chars(std::string_view text, std::size_t n) {
  // A UTF-8 character takes one to four bytes, so the size alone often decides. For 200
  // characters, under 200 bytes is too short and 800 or more is enough; only sizes between are
  // counted, skipping continuation bytes.
  if (text.size() < n) return false;
  if (text.size() >= 4 * n) return true;
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80 && ++count >= n) return true;
  return false;
}
}  // namespace

std::size_t count_structured_lines(std::string_view text) { return structured_lines_up_to(text, SIZE_MAX); }

// Joins the answers with blank lines. A task list makes any text a plan and is added as numbered
// steps; without one, the text must look like a plan by itself, or nothing is returned.
std::optional<std::string> compose_plan_markdown(const std::vector<std::string>& texts,
                                                 const std::vector<std::string>& steps) {
  std::string body;
  for (const auto& t : texts) {
    const auto trimmed = core::trim(t);
    if (trimmed.empty()) continue;
    if (!body.empty()) body += "\n\n";
    body += trimmed;
  }
  if (!steps.empty()) {
    std::string doc = body;
    if (!doc.empty()) doc += "\n\n";
    doc += "## Steps\n\n";
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (i > 0) doc += '\n';
      doc += std::to_string(i + 1);
      doc += ". ";
      doc += core::trim(steps[i]);
    }
    return doc;
  }
  // Both tests must hold: three structured lines keep out long prose, and 200 characters keep out
  // a short list.
  if (structured_lines_up_to(body, 3) >= 3 && at_least_chars(core::trim(body), 200)) return body;
  return std::nullopt;
}

// Takes the title from the first line that is not blank, and only if it is a heading or wholly
// bold. "## **Move the parser:**" loses its hashes, then its stars, then its colon, and gives
// "Move the parser".
std::string plan_title(std::string_view markdown) {
  std::string_view first;
  each_line(markdown, [&](std::string_view line) {
    if (core::trim(line).empty()) return true;
    first = core::trim(line);
    return false;
  });
  const bool qualifies = first.starts_with("#") || (first.starts_with("**") && first.ends_with("**"));
  if (first.empty() || !qualifies) return "Proposed plan";
  std::string_view t = first;
  while (t.starts_with('#')) t.remove_prefix(1);
  t = core::trim(t);
  while (t.starts_with('*')) t.remove_prefix(1);
  while (t.ends_with('*')) t.remove_suffix(1);
  t = core::trim(t);
  while (t.ends_with(':')) t.remove_suffix(1);
  t = core::trim(t);
  if (t.empty()) return "Proposed plan";
  return std::string(core::truncate_chars(t, 80));
}

// True means that the same plan, apart from outer blanks, is already held with a status below 2:
// it is kept as it is and the arguments are dropped. False means that a new record took its place.
bool AgentSession::set_plan(std::string t, std::string markdown, std::string prompt, std::uint8_t status) {
  if (plan && plan->status < 2 && core::trim(plan->markdown) == core::trim(markdown)) return true;
  plan = SidePanelItem{std::move(t), std::move(markdown), std::move(prompt), std::nullopt, false, status};
  return false;
}

void AgentSession::offer_plan_approval() {
  // One question at a time: a plan question or any other pending question blocks a new offer.
  if (!flag_set(plan_flag) || plan_question || question_item) return;
  const std::string prompt = last_user_text(*this);
  // A plan already held for this same user message is not offered again, so repeated calls after
  // one turn ask once.
  if (plan && !plan->file && plan->prompt == prompt) return;
  std::size_t after = 0;
  // Only what came after the last user message belongs to the turn; without one, all items are
  // read.
  for (std::size_t i = items.size(); i-- > 0;)
    if (items[i].is_user()) {
      after = i + 1;
      break;
    }
  std::vector<std::string> texts, steps;
  const chat::Tasks* todo = nullptr;
  for (std::size_t i = after; i < items.size(); ++i) {
    if (auto* a = items[i].as<chat::Assistant>()) texts.push_back(a->text);
    // A later task list replaces an earlier one, so the steps come from the list's latest form.
    if (auto* t = items[i].as<chat::Tasks>()) todo = t;
  }
  if (todo)
    for (const auto& e : todo->items) steps.push_back(e.text);
  auto doc = compose_plan_markdown(texts, steps);
  if (!doc) return;
  std::string t = plan_title(*doc);
  set_plan(t, std::move(*doc), prompt, 0);
  push_item(ChatItem(std::in_place_index<kQuestion>,
                     chat::Question{"Ready to go ahead with \"" + t + "\"? The plan is in the side panel.",
                                    {std::string(kApproveChoice), std::string(kKeepPlanning)}, {}, {}}));
  // The session holds both ends: the reply goes in through `question_reply`, and
  // poll_plan_question takes it out on a later frame.
  auto [tx, rx] = core::make_channel<std::string>(std::size_t{1});
  question_reply = std::move(tx);
  // Relies on push_item having put the question last, which holds as long as no running turn has
  // an empty answer open at the end.
  question_item = items.size() - 1;
  pending_question = std::get<chat::Question>(items.back()).question;
  plan_question = PlanQuestion{std::move(rx), items.size() - 1};
  scroll_to_latest = true;
}

void AgentSession::poll_plan_question() {
  if (!plan_question) return;
  auto got = plan_question->rx.try_recv();
  if (!got) {
    // The sender is gone without a reply, so no answer can come any more and the question is given
    // up. An empty channel just waits for the next frame.
    if (got.error() == core::TryRecvError::Disconnected) plan_question.reset();
    return;
  }
  // Cleared before the reply is acted on, because offer_plan_approval refuses to ask while it is
  // set.
  plan_question.reset();
  const std::string reply = std::move(*got);
  const std::filesystem::path folder = turn_folder.value_or(".");
  // This is the reply leave_plan_mode sends to close the question; that method does the rest of
  // the work itself.
  if (reply == kLeavePlanAnswer) return;
  if (reply.starts_with("Approve")) {
    if (orchestration.use) {
      carry_out_approved_plan();
      return;
    }
    std::string prompt(kApprovedSentence);
    if (plan && plan->edited)
      prompt += "\n\nThe user edited the plan before approving it. Carry out THIS version:\n\n" + plan->markdown;
    if (plan) plan->edited = false;
    // Plan mode is left before the prompt is submitted, so the turn that carries out the plan does
    // not start in it.
    leave_plan_mode(true);
    submit_input(std::move(prompt), folder);
    // With the same text, set_plan keeps a plan whose status is below 2; only one that has moved
    // past that is replaced by a record with status 1.
    if (turn_running && plan) set_plan(plan->title, plan->markdown, plan->prompt, 1);
    return;
  }
  // Plan mode stays on and the plan keeps its status; nothing is sent.
  if (reply.starts_with(kKeepPlanning)) return;
  // Any other reply is the user's own words: the offered plan gets status 3 and the words go out
  // as the next prompt, still in plan mode.
  if (plan && plan->status < 2) plan->status = 3;
  submit_input(reply, folder);
}

void AgentSession::carry_out_approved_plan() {
  if (!plan) return;
  // Built from the plan as it now stands, so the user's edits are already in it and need no
  // separate wording as in the plain approval.
  const std::string text = "# " + std::string(core::trim(plan->title)) + "\n\n" + std::string(core::trim(plan->markdown));
  plan->edited = false;
  leave_plan_mode(true);
  if (orchestration.base_model && !orchestration.base_model->empty()) model = *orchestration.base_model;
  const std::filesystem::path folder = turn_folder.value_or(".");
  if (orchestration.location == 1) {
    if (orchestration.harness == 1) orchestrate_with_panes = true;
    else orchestrate_with_agents = true;
    submit_input("Approved \xE2\x80\x94 carry out this plan with a team of agents. Split it into independent streams, "
                 "start a worker for each, and coordinate them to the end:\n\n" + text,
                 folder);
    if (turn_running && plan) set_plan(plan->title, plan->markdown, plan->prompt, 1);
  } else {
    // The cloud task does not share the session with a running turn, so that turn is ended first.
    if (turn_running) end_turn(2);
    // The prompt is handed over through `input_text`. What the user had typed there is set aside
    // and put back after the start.
    std::string own = std::exchange(input_text,
                                    "Carry out this approved plan. Split it into independent streams and run them in "
                                    "parallel where you can:\n\n" + text);
    start_cloud_task();
    input_text = std::move(own);
  }
  scroll_to_latest = true;
}

// Approval takes effect whether or not the flag is still set. Turning the mode off by hand does
// nothing if it is already off, so no second notice appears.
void AgentSession::leave_plan_mode(bool approved) {
  if (approved) {
    plan_flag->store(0);
    // `plan_mode` is a plain copy that poll refreshes from the flag; setting it here keeps the two
    // equal until the next frame.
    plan_mode = false;
    if (plan && plan->status < 2) plan->status = 1;
    notice("Plan mode OFF \xE2\x80\x94 carrying out the approved plan.");
  } else {
    if (!flag_set(plan_flag)) return;
    plan_flag->store(0);
    plan_mode = false;
    if (plan && plan->status == 0) {
      // Answers the open question so that it does not wait on a plan that is gone. The plan then
      // gets status 3, after which poll_plan_question reads the reply and does nothing more.
      if (plan_question && question_item) answer_pending(std::string(kLeavePlanAnswer));
      plan->status = 3;
    }
    notice("Plan mode OFF \xE2\x80\x94 you turned it off. Drav can change files and run commands again (approvals still "
           "apply).");
  }
  scroll_to_latest = true;
}

}  // namespace drav::agent

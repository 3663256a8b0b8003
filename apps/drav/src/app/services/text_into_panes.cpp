/*
 * Routes text from outside a pane's prompt to whatever takes input there: a running program or its
 * compose box, the shell prompt, a CLI agent's session or the conversation's composer.
 * add_path_to_pane and paste_into_pane pick the same target for the same pane state, and both
 * refuse a conversation that is on the phone. Paths are quoted wherever a shell or program reads
 * them, while pasted text goes in as it is. The other functions merge variables into a pane and
 * word its notices and the drop overlay.
 */
#include "app/services/text_into_panes.h"

#include <algorithm>
#include <chrono>

#include "agent/session/prompt_run.h"
#include "app/tabs/tab_layout.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "pane/dictation.h"
#include "pane/text_util.h"

namespace drav::app {

namespace fs = std::filesystem;

namespace {

void remember_added_name(pane::Pane& pane, const std::string& path) {
  std::string name = fs::path(path).filename().native();
  // A path that ends in a slash, such as "/tmp/", has an empty filename, so the hint shows a dot.
  if (name.empty()) name.assign(1, '.');
  pane.drop_hint.emplace(std::move(name), std::chrono::steady_clock::now());
}

// Writes the path to a program reading the terminal, or refuses a name with control bytes.
void write_path_to_terminal(pane::Pane& pane, shell::PtySession& session, const std::string& path) {
  fs::path p(path);
  // The program may have a different working directory, so "notes.txt" in a pane at /home/a is
  // sent as /home/a/notes.txt.
  if (p.is_relative()) p = pane.cwd / p;
  std::string bytes = quote_path_for_shell(p.string());
  // The space ends the word, so a second path doesn't run into the first. No newline is added, so
  // the line is left for the user to submit.
  bytes += ' ';
  pane::send_text_to_session(session, bytes);
  std::string notice = "Sent ";
  notice += path;
  notice += " to the agent";
  pane::set_pane_notice(pane, std::move(notice));
}

}  // namespace

bool has_control_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as below 0x20
    // without this cast.
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

std::string quote_path_for_shell(std::string_view path) { return platform::shell_word(path); }

bool is_plain_agent_conversation(const pane::Pane& pane) {
  // A conversation with a cli_session is excluded as well, since its input goes to that session
  // and not to the composer.
  return !pane.interactive && pane.agent && !pane.agent->shows_terminal && !pane.agent->on_phone &&
         !pane.agent->cli_session;
}

void add_path_to_pane(pane::Pane& pane, const std::string& path) {
  const bool to_composer = is_plain_agent_conversation(pane);
  // The chain below doesn't test on_phone, so without this return the path would land in the input
  // of a conversation that has moved to the phone.
  if (!to_composer && pane.agent && !pane.interactive && !pane.agent->shows_terminal && pane.agent->on_phone) {
    pane::set_pane_notice(pane, std::string(kPhoneRefusal));
    return;
  }
  // Every other place is read by a shell or a program as typed input.
  if (!to_composer && has_control_byte(path)) {
    pane::set_pane_notice(pane, std::string(kControlBytesRefusal));
    return;
  }
  // A running program is tested before the agent, so it gets the path even in a pane that has
  // both.
  if (pane.interactive && pane.interactive->compose_open) {
    // The program's own line editor: the line goes to the program as typed input.
    pane::append_with_space(pane.interactive->compose_text, quote_path_for_shell(path));
    pane.interactive->compose_focus_pending = true;
  } else if (pane.interactive) {
    write_path_to_terminal(pane, pane.interactive->session, path);
  } else if (!pane.agent || pane.agent->shows_terminal) {
    pane::append_with_space(pane.prompt_text, quote_path_for_shell(path));
    pane.focus_prompt_request = true;
  } else if (pane.agent->cli_session) {
    write_path_to_terminal(pane, *pane.agent->cli_session, path);
  } else {
    // No shell splits the composer's text, so the path goes in unquoted.
    pane::append_with_space(pane.agent->input_text, path);
    pane.agent->focus_input = true;
  }
  remember_added_name(pane, path);
}

void paste_into_pane(pane::Pane& pane, const std::string& text) {
  // Only the shell prompt and the composer use this range; the branches for programs and the phone
  // ignore it.
  const auto range = agent::first_placeholder_span(text);
  if (pane.interactive && pane.interactive->compose_open) {
    // Replaces what the box held, where add_path_to_pane appends to it. The prompt and the
    // composer below are replaced too.
    pane.interactive->compose_text = text;
    pane.interactive->compose_focus_pending = true;
  } else if (pane.interactive) {
    pane::send_text_to_session(pane.interactive->session, text);
    pane::set_pane_notice(pane, std::string(kPastedIntoProgram));
  } else if (!pane.agent || pane.agent->shows_terminal) {
    pane.prompt_text = text;
    pane.pending_cursor = range;
    pane.focus_prompt_request = true;
  } else if (pane.agent->on_phone) {
    pane::set_pane_notice(pane, std::string(kPhoneRefusal));
  } else if (pane.agent->cli_session) {
    pane::send_text_to_session(*pane.agent->cli_session, text);
    pane::set_pane_notice(pane, std::string(kPastedIntoProgram));
  } else {
    pane.agent->input_text = text;
    pane.agent->composer.pending_cursor = range;
    pane.agent->focus_input = true;
  }
}

std::string env_loaded_notice(std::size_t count) {
  // A count of 1 gives "1 variable loaded into session"; 0 and 2 take the plural.
  return std::to_string(count) + " variable" + (count == 1 ? "" : "s") + " loaded into session";
}

void load_env_into_pane(pane::Pane& pane, const std::vector<std::pair<std::string, std::string>>& vars) {
  // A name already in the pane keeps its place and takes the new value, and names missing from
  // vars stay as they were. If vars repeats a name, its last value wins.
  for (const auto& [name, value] : vars) {
    auto it = std::find_if(pane.exported_vars.begin(), pane.exported_vars.end(),
                           [&](const auto& v) { return v.first == name; });
    if (it != pane.exported_vars.end())
      it->second = value;
    else
      pane.exported_vars.emplace_back(name, value);
  }
  pane::set_pane_notice(pane, env_loaded_notice(vars.size()));
}

DropOverlayText drop_overlay_text(CoveringView view, bool plain_agent, std::size_t files) {
  // A covering view decides the text alone; plain_agent and the file count matter only for None.
  switch (view) {
    case CoveringView::Settings: return {"Close Settings to attach a file", ""};
    case CoveringView::RunsDashboard: return {"Close Runs to attach a file", ""};
    case CoveringView::CodeReview: return {"Close Code Review to attach a file", ""};
    case CoveringView::None: break;
  }
  const auto n = std::to_string(files);
  if (plain_agent)
    return {"Add anything", files == 1 ? "Drop a file here to attach it to the conversation"
                                       : "Drop " + n + " files here to attach them to the conversation"};
  if (files == 1) return {"Drop the file here", "The path will be added to the prompt"};
  return {"Drop " + n + " files here", "The paths will be added to the prompt"};
}

}  // namespace drav::app

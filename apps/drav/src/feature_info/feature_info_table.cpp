// The texts of every feature card, searched by key.
#include <array>
#include <string_view>

#include "feature_info/feature_info.h"

namespace drav::feature_info {
namespace {

using K = std::string_view;
// FeatureInfo holds its chips as a span, which points at the labels without owning them. The
// arrays therefore live at namespace scope, where they outlast each row that refers to them; a
// temporary list in a row would leave its span dangling. Each element becomes one chip, drawn left
// to right in this order. The number in the type must match the labels: too many fail to compile,
// while a missing one leaves an empty label that would still be painted as a blank chip 7 wide.
constexpr std::array<K, 3> kCtrlShiftB{"ctrl", "shift", "B"};
// The escaped backslash is a single character on the chip. Two rows share this array, the tools
// button and the panel's close button, so an edit here changes both cards.
constexpr std::array<K, 3> kCtrlShiftBackslash{"ctrl", "shift", "\\"};
// These strings are display text only. The table binds no shortcut, so changing a label changes
// what the card says and not which keys work.
constexpr std::array<K, 3> kCtrlShiftM{"ctrl", "shift", "M"};
// The modifier labels are lower case and the final letter is a capital; the chips paint them
// exactly as spelled here.
constexpr std::array<K, 3> kCtrlShiftP{"ctrl", "shift", "P"};
constexpr std::array<K, 3> kCtrlShiftT{"ctrl", "shift", "T"};
constexpr std::array<K, 3> kCtrlShiftF{"ctrl", "shift", "F"};
// Two labels instead of three make a different array type, yet a row accepts either, because a
// span with a dynamic extent takes its length from the array.
constexpr std::array<K, 2> kCtrlC{"ctrl", "C"};
constexpr std::array<K, 3> kCtrlShiftJ{"ctrl", "shift", "J"};
// Shared by three rows: both fast-forward cards and the hands-off hint. A change of shortcut
// therefore needs one edit here, but the texts of those rows must be checked by hand.
constexpr std::array<K, 3> kCtrlShiftI{"ctrl", "shift", "I"};
// The three bytes are one UTF-8 character, so this is one label and one chip. A hex escape takes
// in all hex digits that follow it, so a digit or a letter from a to f typed straight after the
// last one would alter that byte; such text would have to go in a separate adjacent literal.
constexpr std::array<K, 1> kEnter{"\xE2\x86\xB5"};
constexpr std::array<K, 2> kCtrlG{"ctrl", "G"};
// Used by the two rows that open the code review panel, one for the running tool's belt and one
// for the agent's turn.
constexpr std::array<K, 3> kCtrlShiftEquals{"ctrl", "shift", "="};
// A single key still needs an array, since the row's field is a span of labels and not one label.
constexpr std::array<K, 1> kTab{"Tab"};

// Each row is filled by position: key, title, body, note, keys. The first four have the same type,
// so swapped texts compile and simply show in the wrong place. An empty {} gives no chips, and the
// card is then 19 shorter. Long texts are split into adjacent literals that the compiler joins as
// they are, so the space at a break has to be inside one of them. Keys must be unique, because the
// search stops at the first match and a second row with the same key would never be found. Titles
// may repeat, as "Preview" and "Fast-forward" do.
const FeatureInfo kTable[] = {
    {"titlebar.sidebar", "Sidebar", "Shows or hides the sidebar with your tabs and sessions.",
     "Great for giving a busy terminal the full width.", kCtrlShiftB},
    {"titlebar.tools", "Tools panel",
     "Opens the tools panel: conversations, project explorer, search, Drive, memory and preview.",
     "Great for keeping your project one click away.", kCtrlShiftBackslash},
    {"titlebar.agent_runs", "Agent runs", "A dashboard of every agent run, local and in the cloud, with its status.",
     "Great for keeping an eye on several agents at once.", kCtrlShiftM},
    {"titlebar.jobs", "Cloud Jobs", "Lists the tasks running in the cloud — open one to follow its progress.",
     "Great for long tasks that keep going while your computer is off.", {}},
    {"titlebar.search", "Search",
     "Opens the command palette: run a command, or jump to a conversation, a file or a saved prompt.",
     "Great for doing anything without reaching for the mouse.", kCtrlShiftP},
    {"titlebar.new_session", "New session",
     "Opens a new tab — a terminal, an agent conversation, or one of your saved tab setups.",
     "Great for starting a fresh task beside the one you're in.", kCtrlShiftT},
    {"titlebar.inbox", "Notifications",
     "Collects agent updates from every tab — finished tasks and approvals waiting on you.",
     "Great for running agents in the background without watching them.", {}},
    {"titlebar.account", "Account", "Your account, credits and plan, and the check for updates.",
     "Great for seeing how many credits you have left.", {}},
    {"titlebar.update", "Update Drav",
     "A newer version of Drav is out. Downloads it, checks it, installs it and restarts — your sessions and "
     "history are kept.",
     "Great to do now: it takes a few seconds, and updates arrive with fixes you've been waiting on.", {}},
    {"tools.conversations", "Conversations",
     "All your saved agent conversations — click one to reopen it where you left off.",
     "Great for picking an earlier task back up.", {}},
    {"tools.explorer", "Project explorer",
     "A file tree of your project — open files in the editor, or drag one into the prompt.",
     "Great for browsing a codebase and handing files to the agent.", {}},
    {"tools.search", "Global search", "Searches file contents across the whole project, with regex and case options.",
     "Great for finding where something is defined or used.", kCtrlShiftF},
    {"tools.drive", "Drive", "Your personal library of workflows, prompts, notebooks, and environment sets.",
     "Great for saving commands and prompts you reuse a lot.", {}},
    {"tools.memory", "Memory",
     "What the agent remembers about this project across conversations — view or delete notes.",
     "Great for seeing (and controlling) what Drav has learned.", {}},
    {"tools.preview", "Preview",
     "Shows a screenshot of the local server this conversation started, or of a local page its browser tool "
     "opened — Open in browser for the live site.",
     "Great for checking what the agent built without leaving Drav.", {}},
    {"tools.close", "Close panel", "Hides the tools panel; your terminal gets the full width back.",
     "Great for focusing once you've found what you needed.", kCtrlShiftBackslash},
    {"agent.model", "Model", "Which AI model answers — auto picks the best fit per request, or pin one yourself.",
     "Great for balancing speed, cost, and quality per task.", {}},
    {"agent.context_gauge", "Context", "How much of the model's context window this conversation has used.",
     "Great for knowing when to start fresh or compact a long session.", {}},
    {"agent.autonomy", "Autonomous mode",
     "When on, the agent applies edits and runs commands without asking each time.",
     "Great for long hands-off builds — turn it off to approve every step.", {}},
    {"agent.footer_stop", "Stop", "Stops the agent's turn; what it has done so far stays in the conversation.",
     "Great when the agent is heading the wrong way.", kCtrlC},
    {"agent.footer_background", "Hide while it works",
     "Sends this conversation to the background; Drav tells you when it finishes or needs you.",
     "Great for doing something else while a long turn runs.", kCtrlShiftJ},
    {"agent.footer_cloud_task", "Run in the cloud",
     "Hands this prompt to a cloud agent that keeps working after you close Drav.",
     "Great for long jobs you don't want tying up your machine.", {}},
    {"agent.footer_fast_forward", "Fast-forward",
     "Finishes this turn without asking for approvals; the next turn asks again.",
     "Great when you trust the rest of this step.", kCtrlShiftI},
    {"agent.footer_fast_forward_auto", "Fast-forward",
     "Autonomous mode is on, so every step of this turn already runs without asking.",
     "Great for long hands-off builds — turn A⁺ off to approve steps again.", kCtrlShiftI},
    {"agent.handsoff_hint", "Run the rest hands-off",
     "Tired of approving each step? ▶▶ finishes THIS turn without asking; A⁺ (the toggle by the input) approves "
     "every step of every turn until you turn it off.",
     "Great for a build you trust — let the agent write all the files and run the commands in one go.", kCtrlShiftI},
    {"agent.plan_mode", "Plan mode",
     "The agent can read, search and browse, but every change is refused until you approve a plan. Click to turn "
     "it off.",
     "Great for 'work out how first' — and this chip is the way back out if you change your mind.", {}},
    {"agent.memory_chip", "Project memory",
     "The agent keeps short notes about this project between conversations; click to view.",
     "Great for not re-explaining your setup every session.", {}},
    {"agent.preview_chip", "Preview",
     "Opens the preview panel: a screenshot of the local server this conversation started, or of a local page its "
     "browser tool opened, and Open in browser for the live site. Outside sites never appear here.",
     "Great for checking a dev server or UI the agent built.", {}},
    {"agent.voice", "Voice input",
     "Dictate your prompt instead of typing it. Audio goes to Drav's speech-to-text (Groq) unless $DRAV_VOICE_CMD "
     "transcribes it locally; metered in audio seconds.",
     "Great for long, descriptive requests.", {}},
    {"agent.attach", "Attach images",
     "Adds up to 10 images to your next message — the agent can see and describe them.",
     "Great for screenshots of errors, designs, or diagrams.", {}},
    {"agent.send", "Send", "Sends your prompt to the agent.", "Great when you prefer the mouse — ↵ does the same.",
     kEnter},
    {"agent.cwd_chip", "Working directory",
     "The folder this conversation works in — file reads, edits, and commands run here.",
     "Great for confirming the agent is in the right project.", {}},
    {"agent.branch_chip", "Git branch", "The branch this conversation's project is on right now.",
     "Great for catching yourself before editing the wrong branch.", {}},
    {"belt.compose", "Compose",
     "A pop-out box for writing multi-line text, then pasting it into the running tool at once.",
     "Great for long prompts to command-line agents.", kCtrlG},
    {"belt.voice", "Voice",
     "Dictate text into the running session instead of typing. Audio goes to Drav's speech-to-text (Groq) unless "
     "$DRAV_VOICE_CMD transcribes it locally; metered in audio seconds.",
     "Great for hands-free input.", {}},
    {"belt.explorer", "File explorer",
     "Opens the project file tree — drag a file in to paste its path into the session.",
     "Great for pointing a CLI tool at exact files.", {}},
    {"belt.changes", "View changes", "Opens the code review panel with everything modified in this repo.",
     "Great for checking what a coding agent just did.", kCtrlShiftEquals},
    {"review.refresh", "Refresh", "Reads the changed files and their diffs from git again.",
     "Great after the agent or another tool has touched the repo.", {}},
    {"review.open_file", "Open file",
     "Opens this file in Drav's built-in editor, with syntax highlighting and (if a language server is running) "
     "live errors.",
     "Great for fixing something you just spotted in the diff.", {}},
    {"review.discard_file", "Discard changes",
     "Throws away this file's uncommitted changes — `git restore` for a tracked file, delete for an untracked one.",
     "Great for undoing one file without touching the rest.", {}},
    {"review.editor_back", "Back to Code review",
     "Closes the editor and returns to the diff, reloading it so your edits show up.", "Great after saving a fix.",
     {}},
    {"review.editor_completion", "Code completion",
     "Tab completes the highlighted word. With Language tools on, suggestions come from the language server first; "
     "otherwise Drav scans identifiers in the file.",
     "Great for finishing a name without typing it out.", kTab},
    {"agent.review_changes", "Review changes", "Opens the code review panel on the files this turn edited.",
     "Great for reading a diff before you keep going.", kCtrlShiftEquals},
    {"chips.node", "Node.js",
     "This project uses Node — the chip shows the active version; click to switch versions.",
     "Great for matching the project's expected Node version.", {}},
    {"chips.python", "Python",
     "This project uses Python — the chip shows the interpreter; click for its path and env.",
     "Great for confirming which Python (and venv) commands will use.", {}},
    {"chips.rust", "Rust", "This project uses Rust — the chip shows the toolchain; click to switch toolchains.",
     "Great for hopping between stable and nightly.", {}},
    {"chips.go", "Go", "This project uses Go — the chip shows the installed version.",
     "Great for a quick version sanity-check.", {}},
    {"chips.git", "Git", "Your branch and change count — click the branch to switch; click ± to view the diff.",
     "Great for branch hygiene without typing git commands.", {}},
    {"chips.dir", "Directory", "The folder this terminal is in — click to browse and switch directories.",
     "Great for hopping between project folders without typing cd.", {}},
};

}  // namespace

// The span takes its length from the array, so a new row needs no count to be updated. It views
// static storage: callers own nothing, and the view stays valid while the program runs.
std::span<const FeatureInfo> feature_info_table() { return kTable; }

// Scans from the top and compares the whole key, so "titlebar" alone or "Titlebar.search" finds
// nothing; the part before the dot is no more than a naming habit. A plain scan is enough for a
// table this small, even though feature_info_hover repeats it on each frame while a card is
// showing.
const FeatureInfo* find_feature_info(std::string_view key) {
  // The row must be taken by reference. With a copy, the returned pointer would refer to the loop
  // variable, which is gone once the function returns; as it is, it points into the table.
  for (const FeatureInfo& row : kTable)
    if (row.key == key) return &row;
  // An unknown key, the empty one included, is an ordinary result. Callers have to test for null
  // before reading the row, as feature_info_hover does.
  return nullptr;
}

}  // namespace drav::feature_info

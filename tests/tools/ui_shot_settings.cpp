// The "settings.*" scenes of ui-shot: the settings window on each page over the whole screen,
// and "settings.kit" with the widget kit's rows and controls.
#include <imgui.h>

#include <fstream>
#include <string>

#include "agent/connectors/registry_fetch.h"
#include "agent/mcp/server_list.h"
#include "app/settings_view/connectors_page.h"
#include "app/settings_view/knowledge_page.h"
#include "app/settings_view/library_page.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/pickers.h"
#include "app/settings_view/provider_keys.h"
#include "app/settings_view/shortcuts_page.h"
#include "app/settings_view/security_rows.h"
#include "app/settings_view/widgets.h"
#include "drav/core/unicode.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "settings/settings_store.h"
#include "ui_shot.h"

namespace {

using namespace drav::app;

// Each fixture is the initialiser of a static bool, so it runs once per process, on the first
// frame drawn. The "fixture" parameter holds one value and the blocks test for different ones, so
// at most one of them fills the view.
void window_scene(drav::shot::ShotContext& ctx, SettingsPage page) {
  // One view serves every page's scene, as this is a single function with a single static.
  static SettingsView view = [] {
    SettingsView v;
    // The edited settings and their base both start as copies of the snapshot, so they begin
    // without a difference. The snapshot is dereferenced at once and must not be null.
    v.seen = drav::settings::settings_snapshot();
    v.settings = *v.seen;
    v.base = v.settings;
    return v;
  }();
  // Set on every frame, outside the initialiser, because the shared view has to follow the scene
  // that is being drawn.
  view.page = page;
  // "signed-in-pro": a session on disk and its record already loaded, so nothing is fetched.
  static const bool fixture = [&] {
    const auto it = ctx.params().find("fixture");
    // The test against end() comes first, so a run without a fixture never reads it->second.
    if (it == ctx.params().end() || (it->second != "signed-in-pro" && it->second != "failed-login")) return false;
    (void)drav::settings::save_session("tok-shot", "ada@example.com");
    AccountInfo a;
    a.email = "ada@example.com";
    a.plan = "pro";
    a.credits_remaining = 1234;
    a.first_name = "Ada";
    a.last_name = "Lovelace";
    a.timezone = "Europe/London";
    // This adds to the signed-in account instead of replacing it; the assignments after the block
    // apply to both fixtures.
    if (it->second == "failed-login") {
      // Both lists already answered, so the Security page fetches nothing.
      auto& b = view.security;
      // The two sessions fill opposite fields, the first its sixth and the second its seventh, and
      // differ in the last flag, so the list shows two kinds of row.
      b.sessions = {{"s1", "Drav", "Linux", "ada-laptop", "203.0.113.x", 1700000000, 0, true},
                    {"s2", "Firefox", "Windows", "", "198.51.100.x", 0, 1700000000, false}};
      b.sessions_loaded = true;
      drav::relay::LoginEvent failed;
      failed.ts = 1700000000;
      failed.outcome = "failed";
      failed.reason = "bad_credentials";
      failed.ip = "203.0.113.x";
      drav::relay::LoginEvent ok;
      // 10000 seconds before the failed attempt, and the list below puts the failed one first, so
      // the events run from newest to oldest.
      ok.ts = 1699990000;
      ok.outcome = "ok";
      ok.reason = "oauth";
      ok.browser = "Firefox";
      ok.os = "Windows";
      b.login_events = {failed, ok};
      b.login_history_loaded = true;
    }
    // Taken from the same record as the account, so the two addresses agree.
    view.account_email = a.email;
    view.account = a;
    view.account_loaded = true;
    // The Account page's sections as answered, so nothing asks a relay either.
    drav::settings::update_settings(
        [](drav::settings::DravSettings& s) { s.tg_link_consent = drav::settings::ConsentRecord{1700000000, 2}; });
    view.tg_checked_once = true;
    view.tg_linked = true;
    view.trigger_list_requested = true;
    view.trigger_tokens = std::vector<drav::relay::TriggerTokenMeta>{{"tt_41f2", "GitHub CI", 1700000000}};
    return true;
  }();
  (void)fixture;
  // "review-skill" and "review-mcp": the Library page with an imported item's review open.
  static const bool review = [&] {
    const auto it = ctx.params().find("fixture");
    // Matches by prefix: "review-mcp" gets the server listing below, and any other value that
    // starts with "review-" gets the skill.
    if (it == ctx.params().end() || !it->second.starts_with("review-")) return false;
    LibraryItem item;
    item.imported_from = "/home/ada/Downloads/skills.zip";
    item.imported_at = "2026-03-04T10:20:30Z";
    item.sha256 = "9f2b6c1e0d4a8b7c3e5f6a1b2c3d4e5f60718293a4b5c6d7e8f90123456789ab";
    item.enabled = false;
    if (it->second == "review-mcp") {
      item.kind = LibraryItemKind::mcp;
      item.name = "files";
      // The second argument contains a space and the third a line break, yet each is a single
      // argument. The review has to show them without making them look like several.
      item.mcp = drav::library::McpListing{{"-y", "@acme/files server", "--root\n/tmp"}, {"API_KEY", "TOKEN"}, "npx", std::nullopt};
      // Replaces the archive path set above, which then remains for the skill alone.
      item.imported_from = "a pasted mcpServers block";
    } else {
      item.name = "release-notes";
      // The skill text below tells the reader to run scripts/collect.sh, so that name must stay in
      // this list.
      item.files = {"scripts/collect.sh", "scripts/format.py"};
    }
    view.library = std::make_shared<LibraryPageState>();
    view.library->started = true;
    // The review has to exist before the skill text is stored in it, since the next statement
    // dereferences it without a test.
    view.library->review = open_library_review(item);
    if (item.kind == LibraryItemKind::skill)
      view.library->review->skill_file = SkillFileText{
          "---\nname: release-notes\ndescription: Write the release notes from the merged changes.\n---\n\n"
          "1. Run scripts/collect.sh to list the merged changes.\n2. Group them by area.\n"};
    return true;
  }();
  (void)review;
  // "cards": the Connectors page with one card in each state.
  static const bool cards = [&] {
    const auto it = ctx.params().find("fixture");
    if (it == ctx.params().end() || it->second != "cards") return false;
    (void)drav::settings::save_session("tok-shot", "ada@example.com");
    namespace cn = drav::connectors;
    // Builds a published entry that is complete by default; the states that differ are patched in
    // afterwards by index.
    auto entry = [](std::string id, std::string name, std::string auth, std::string category) {
      cn::ConnectorEntry e;
      e.id = std::move(id);
      e.name = std::move(name);
      e.auth = std::move(auth);
      e.category = std::move(category);
      // Reads e.name, not the parameter, which was moved from above and no longer has a dependable
      // value. "Maps" gives "Tickets, pages and files of Maps."
      e.tagline = "Tickets, pages and files of " + e.name + ".";
      e.docs_url = "https://docs.example.com/" + e.id;
      e.disclosure = e.name + " reads what you ask it about.";
      e.disclosure_version = 1;
      e.status = "published";
      // Entries with "none" or "bearer" keep the default client id.
      if (e.auth == "oauth") e.oauth.client_id = "drav";
      return cn::ConnectorListItem{std::move(e)};
    };
    std::vector<cn::ConnectorListItem> items = {
        entry("acme", "Acme", "none", "Work"),        entry("ledger", "Ledger", "oauth", "Finance"),
        entry("maps", "Maps", "oauth", "Travel"),     entry("notes", "Notes", "oauth", "Work"),
        entry("tickets", "Tickets", "bearer", "Work"), entry("vault", "Vault", "bearer", "Security"),
        entry("wiki", "Wiki", "oauth", "Docs")};
    // States are assigned by position: 1 is Ledger, 2 is Maps and 3 is Notes. An entry inserted
    // ahead of them would shift the states onto other cards.
    items[1].sign_in = cn::ConnectorSignIn::signed_in;
    items[2].sign_in = cn::ConnectorSignIn::needs_reconnect;
    items[3].entry.disclosure.clear();  // not ready
    // The list is moved into a shared constant here, so every change to the items has to come
    // before this line.
    cn::publish_connector_catalogue(std::make_shared<const std::vector<cn::ConnectorListItem>>(std::move(items)));
    cn::mark_registry_refreshed();
    auto page = std::make_shared<ConnectorsPageState>();
    page->refreshed_once = true;
    page->servers_stale = false;
    page->own_servers = std::make_shared<drav::agent::mcp::McpConfig>();
    // This id, "vault" in the key form and "wiki" in the connect job refer to entries of the list
    // above. Each is a different connector, so the three states land on separate cards.
    page->disclosure_for = "tickets";
    page->key_form = KeyForm{"vault", "Vault", "", std::nullopt, true};
    // The job takes one end of the channel. The other stays in this static, because a local would
    // be destroyed when the lambda returns and would take its end of the channel with it.
    static auto held = drav::core::unbounded_channel<drav::connectors::ConnectJobMessage>();
    page->connect_job = ConnectJob{std::move(held.second), "wiki", "Wiki"};
    view.connectors = page;
    // Opened signed in as ada: no account change on the first frame resets the registry's freshness.
    view.account_email = "ada@example.com";
    return true;
  }();
  (void)cards;
  // "keys": the AI page's provider rows in each state: from the environment, saved, refused,
  // a typed key with its Save, and a check's verdict.
  static const bool keys = [&] {
    const auto it = ctx.params().find("fixture");
    if (it == ctx.params().end() || it->second != "keys") return false;
    namespace mcp = drav::agent::mcp;
    auto s = std::make_shared<ProviderKeysState>();
    std::vector<drav::relay::ProviderKeyStatus> st;
    // Every provider first gets a row with no key, so those not patched below still appear.
    for (const auto& p : mcp::PROVIDERS) st.push_back({std::nullopt, std::string(p.id), false, mcp::KeySource::NotSet});
    // Rows are replaced by position, so each id written here must match the one at that index in
    // PROVIDERS, which needs at least four entries. Index 1 keeps its "not set" row.
    st[0] = {"\u00b7\u00b7\u00b7\u00b7WXYZ", "groq", false, mcp::KeySource::Environment};
    st[2] = {std::nullopt, "openai", true, mcp::KeySource::NotSet};
    st[3] = {"\u00b7\u00b7\u00b7\u00b75678", "anthropic", false, mcp::KeySource::LocalFile};
    s->statuses = std::move(st);
    s->load_started = true;  // nothing reads the real store
    s->typed_keys["deepseek"] = "sk-deepseek-1234";
    // The text comes from the function that words the verdicts, so the picture follows any change
    // to that wording.
    s->key_message = KeyMessage{key_check_verdict_text(0, "Anthropic"), true};
    view.provider_keys = s;
    return true;
  }();
  (void)keys;
  // "editor": the Keyboard shortcuts page with Activate Next Tab's editor holding Ctrl+L, which
  // Clear Screen already has.
  static const bool editor = [&] {
    const auto it = ctx.params().find("fixture");
    if (it == ctx.params().end() || it->second != "editor") return false;
    auto s = std::make_shared<ShortcutsPageState>();
    s->capture.target = "activate_next_tab";
    // The state is put straight to a captured chord, so the editor shows one without any key
    // press.
    s->capture.state = ShortcutCapture::State::Chord;
    // Only ctrl and key are named; the other members keep their defaults.
    s->capture.chord = KeyChord{.ctrl = true, .key = Key::L};
    view.shortcuts = s;
    return true;
  }();
  (void)editor;
  // "rules": the Knowledge page over two rules in the Drive folder.
  static const bool rules = [&] {
    const auto it = ctx.params().find("fixture");
    if (it == ctx.params().end() || it->second != "rules") return false;
    const auto drive = drav::settings::user_data_root() / "drive";
    // An existing folder is no error here, so the scene can be drawn repeatedly over the same data
    // root.
    std::filesystem::create_directories(drive);
    // Each stream is a temporary that is destroyed at the end of its statement, so both files are
    // flushed and closed before load_knowledge_state reads them. Opening one truncates it, so a
    // repeated run leaves the same text.
    std::ofstream(drive / "review.rules.md") << "# Review\n\nBe brief and name the file you changed.\n";
    std::ofstream(drive / "style.rules.md") << "Use four spaces, never tabs.\n";
    // Read here, as the page's worker reads them: the shot's few frames must not race it.
    auto page = std::make_shared<KnowledgePageState>();
    page->knowledge = load_knowledge_state();
    // Set together with the loaded knowledge, so the page finds its load already begun.
    page->load_started = true;
    view.knowledge_page = page;
    return true;
  }();
  (void)rules;
  // "grants": the Profiles page with two folder grants and the add line's last notice.
  static const bool grants = [&] {
    const auto it = ctx.params().find("fixture");
    if (it == ctx.params().end() || it->second != "grants") return false;
    view.settings.mcp_folders = {{"/home/ada/code/app", true, false}, {"/home/ada/notes", false, false}};
    // The base gets the same two grants, so they don't stand out as a difference between the
    // edited settings and their base.
    view.base.mcp_folders = view.settings.mcp_folders;
    // The add line refuses a relative path and keeps it, with its notice.
    view.mcp_new_folder = "code/site";
    (void)add_mcp_folder(view.settings.mcp_folders, view.mcp_new_folder, view.mcp_notice);
    return true;
  }();
  (void)grants;
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  (void)show_settings_window({{0, 0}, {size.x, size.y}}, view, false);
  // Both probes follow the window's size. At 1280 x 800 "nav" is at (6, 400) and "page" at (1200,
  // 740).
  ctx.mark("nav", 6, size.y * 0.5f);
  ctx.mark("page", size.x - 80, size.y - 60);
}

void kit_scene(drav::shot::ShotContext& ctx) {
  // The controls' values are static, so a change made in one frame is still there in the next.
  static bool on = true, off = false, dimmed = true, check = true;
  static std::string search, box = "5000";
  static std::size_t choice = 0, radio = 1;
  static drav::settings::PermissionPolicy perm = drav::settings::PermissionPolicy::AlwaysAsk;
  static std::string model = "auto";
  ImGui::SetCursorScreenPos(ImVec2(40, 20));
  ImGui::BeginGroup();
  ImGui::PushItemWidth(600);
  // ImGui requires EndChild whatever BeginChild returns, so the result is not tested.
  ImGui::BeginChild("kit", ImVec2(700, 760), false, ImGuiWindowFlags_NoBackground);
  settings_page_header("Settings kit", "Rows and controls every settings page draws with.");
  settings_section_heading("Switches");
  settings_toggle_row("Dim inactive panes", "Reduce brightness of panes without focus.", on, false);
  settings_toggle_row("Blinking cursor", "", off, false);
  settings_toggle_row("Sync conversations", "Turned off by DRAV_DISABLE_CONVO_SYNC.", dimmed, true);
  settings_section_heading("Rows");
  settings_badge_row("Renderer", "Fast renderer (GPU).", "GPU");
  // An icon painter is handed the centre before the colour, while paint_bell_glyph wants the
  // colour first; the lambda swaps them.
  const IconPainter bell = [](drav::ui::Painter& p, drav::ui::Vec2 c, drav::ui::Rgba col) { paint_bell_glyph(p, col, c); };
  settings_info_row(&bell, "Notifications", "Shown for six seconds.");
  settings_permission_row("Apply code diffs", "Edits the agent proposes.", perm);
  settings_model_row("Standard", "New conversations start on it.", model);
  settings_card("Your rules");
  const std::string_view themes[] = {"Dark", "Light", "System"};
  // A result comes back only when something was picked; otherwise the previous choice stands. The
  // radio group below works alike.
  if (auto p = settings_choice("kit_choice", themes, choice)) choice = *p;
  ImGui::Dummy(ImVec2(0, 8));
  const std::string_view where[] = {"Local", "Cloud"};
  if (auto p = settings_radio_group("kit_radio", where, radio)) radio = *p;
  ImGui::Dummy(ImVec2(0, 8));
  settings_badge("Default", false);
  ImGui::SameLine();
  settings_badge("Recommended", true);
  settings_button("Try again next launch", true, 0, 20);
  ImGui::SameLine();
  settings_button("Later", false, 0, 20);
  hover_text_button("kit_secondary", "Read the privacy policy", false, true);
  ImGui::SameLine();
  // Two of these buttons read "Save", so the separate ids are what tells them apart. The three
  // calls cover the flag pairs false/true, true/true and true/false.
  hover_text_button("kit_primary", "Save", true, true);
  ImGui::SameLine();
  hover_text_button("kit_disabled", "Save", true, false);
  focus_text_field("kit_search", search, "Search settings", true, false, 260);
  settings_text_box("kit_box", box, 70);
  settings_link("Open the docs", settings_colour::accent());
  ImGui::EndChild();
  // Has to follow EndChild: the width was pushed in the outer window, and ImGui keeps that stack
  // per window.
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  // The first column ends at 40 + 700 = 740, so this one starts 40 to the right of it.
  ImGui::SetCursorScreenPos(ImVec2(780, 40));
  ImGui::BeginChild("popup_items", ImVec2(300, 300), false, ImGuiWindowFlags_NoBackground);
  popup_section_title("View as");
  popup_check_toggle(check, "Show details on hover");
  popup_check_item(false, "Compact");
  popup_note_label("Applies once a session is split.");
  popup_separator(8);
  login_history_row_frame("failed", 280, [](float, bool, drav::ui::Rgba c) {
    // The row hands its colour to the callback, which must pop it again before returning, or it
    // would tint the text drawn afterwards.
    ImGui::PushStyleColor(ImGuiCol_Text, c.packed());
    ImGui::TextUnformatted("Failed sign-in \u00b7 203.0.113.9");
    ImGui::PopStyleColor();
  });
  ImGui::Dummy(ImVec2(0, 6));
  active_session_row_frame(280, [](float) { ImGui::TextUnformatted("Linux \u00b7 this device"); });
  ImGui::EndChild();
  ctx.mark("switch_on", 0, 0);
}

const bool settings_registered = [] {
  // Covers the page values 0 to 16, which must all be valid for the cast. A page with a higher
  // value gets no scene until the bound is raised.
  for (std::size_t i = 0; i < 17; ++i) {
    const auto page = static_cast<SettingsPage>(i);
    // Scene names derive from page titles, so a changed title renames its scene. A title "Keyboard
    // shortcuts" becomes "settings.keyboard_shortcuts".
    std::string slug = drav::core::to_lower(drav::agent::settings_page_title(page));
    for (char& c : slug)
      if (c == ' ') c = '_';
    // The page is captured by value, because the scene runs long after this loop variable is gone.
    drav::shot::register_scene("settings." + slug, [page](drav::shot::ShotContext& ctx) { window_scene(ctx, page); });
  }
  drav::shot::register_scene("settings.kit", kit_scene);
  return true;
}();

}  // namespace

/*
 * Saves agent sessions into an account store under `data_root()` and checks what reaches the disk,
 * what the session remembers and what the user is told. A typical test signs in, builds a session
 * holding one message, saves it and then compares the file, `conversation_file` and the notices in
 * the transcript. The first good save picks a free name from `created` and the title, and later
 * saves go to the path kept in the session. A failed save adds a notice that is not repeated until
 * a write succeeds. Further tests cover the snapshot a save is made from and the checkpoint that
 * shares its bytes. The replaceable file operations outlive a single test, so `TearDown` has to
 * put them back.
 */
#include "agent/session/save_hook.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "agent/agent_session.h"
#include "agent/saved/checkpoint.h"
#include "agent/saved/last_conversation.h"
#include "agent/neighbours.h"
#include "app/agent/saved/store_fixture.h"
#include "drav/core/atomic_file.h"

namespace drav::agent {
namespace {

using saved_fixture::kAccountA;
using saved_fixture::kAccountB;
namespace fs = std::filesystem;

class SaveHook : public saved_fixture::StoreTest {
 protected:
  // The default file operations come back first, so a checkpoint still waiting at the flush is not
  // written through a test's failing rename. The flush comes before the base teardown, while the
  // fixture's state still stands. This also covers a test that left early through an ASSERT.
  void TearDown() override {
    core::set_atomic_file_ops_for_tests(nullptr);
    flush_checkpoints(std::chrono::seconds(5));
    StoreTest::TearDown();
  }
  // The session belongs to pane 1 and already holds one user item, because a session without items
  // is not saved at all. With the default arguments its file stem is `1700000000-Fix-the-build`.
  // Calling this twice gives two sessions that compete for the same name.
  AgentSession session(std::string title = "Fix the build", std::uint64_t created = 1700000000) {
    AgentSession s = AgentSession::make(home(), std::nullopt, 1);
    s.title = std::move(title);
    s.created = created;
    s.push_item(ChatItem::user("hello"));
    return s;
  }
  // Counts over the whole transcript, so the numbers are cumulative: a second announcement after a
  // good save shows up as 2, not as 1 again.
  static std::size_t notices_with(const AgentSession& s, std::string_view part) {
    return std::count_if(s.items.begin(), s.items.end(),
                         [&](const ChatItem& i) { return i.is_notice() && i.plain_text().find(part) != std::string_view::npos; });
  }
  fs::path folder_of(const char* key) const { return data_root() / "accounts" / key / "conversations"; }
};

TEST_F(SaveHook, FileStemTable) {
  struct Case {
    const char* title;
    const char* stem;
  };
  // The stem is `created`, a dash and the reduced title. Punctuation goes, inner spaces turn into
  // one dash apiece (two spaces give `--`), and spaces at the ends vanish, so a title of
  // punctuation alone leaves just `7-`. Accented and Chinese letters stay. The last title is cut
  // to 26 + 6 = 32 letters.
  const Case cases[] = {
      {"Fix: the build!!", "7-Fix-the-build"},
      {"Fix  the build", "7-Fix--the-build"},
      {"!!! ??", "7-"},
      {"  \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 42 ", "7-\xC3\xA9t\xC3\xA9-\xE4\xB8\xAD\xE6\x96\x87-42"},
      {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", "7-abcdefghijklmnopqrstuvwxyzABCDEF"},
  };
  for (const Case& c : cases) {
    AgentSession s = AgentSession::make(home(), std::nullopt, 1);
    s.title = c.title;
    s.created = 7;
    EXPECT_EQ(conversation_file_stem(s), c.stem) << c.title;
  }
}

TEST_F(SaveHook, EmptyTranscriptIsNeverWritten) {
  sign_in(kAccountA);
  AgentSession s = AgentSession::make(home(), std::nullopt, 1);
  // The title and the signed-in account are both present, so the missing items are what holds the
  // save back.
  s.title = "Has a title";
  s.save_conversation();
  EXPECT_FALSE(s.conversation_file);
  EXPECT_TRUE(list_json_file_names(folder_of(kAccountA)).empty());
}

TEST_F(SaveHook, SavesIntoTheAccountFolderOnceWhileNothingChanges) {
  sign_in(kAccountA);
  AgentSession s = session();
  s.save_conversation();
  ASSERT_TRUE(s.conversation_file);
  EXPECT_EQ(*s.conversation_file, folder_of(kAccountA) / "1700000000-Fix-the-build.json");
  // The session has changed, so this save must write again; the check below looks for the new
  // item's quoted text in the file.
  s.push_item(ChatItem::user("more"));
  s.save_conversation();
  EXPECT_NE(read(*s.conversation_file).find("\"more\""), std::string::npos);
  // `perms::all` also covers the set-user, set-group and sticky bits, so this demands exactly 0600
  // and not merely that group and others have no access.
  EXPECT_EQ(fs::status(*s.conversation_file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // An independent reader sees every key, in the record's order.
  const std::string cmd = "python3 -c 'import json,sys\n"
                          "o=json.load(open(sys.argv[1]),object_pairs_hook=lambda p:p)\n"
                          "print(\",\".join(k for k,_ in o))' " + s.conversation_file->string();
  // The hook in the script keeps an object as a list of pairs, so a repeated key would appear
  // twice instead of being folded into one. If `popen` fails, `keys` stays empty and the
  // comparison below fails.
  std::string keys;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[1024];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) keys.append(buf, n);
    // A Python error, such as text that is not JSON, ends the script with a non-zero status and
    // stops the test here.
    ASSERT_EQ(::pclose(p), 0);
  }
  EXPECT_EQ(keys, "title,created_epoch,source,cwd,updated_at,orchestrator,worker_panes,owner_uid,plan_mode,plan,"
                  "token_ratio,auto_approve_edits,auto_approve_commands,token_ratio_epoch,handoff,items,model\n");
  auto back = load_conversation_file(*s.conversation_file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->owner_uid, kAccountA);
  // The session's model choice, in the catalogue's id form, so that reopening keeps it.
  EXPECT_EQ(back->model, s.model == "auto" ? "auto:" + s.model_mode : s.model);
  EXPECT_EQ(back->token_ratio_epoch, 3u);
  // The item that `session()` put in plus "more".
  EXPECT_EQ(back->items.size(), 2u);
}

TEST_F(SaveHook, SecondSaveInTheSameSecondWritesNothing) {
  sign_in(kAccountA);
  AgentSession s = session();
  // Retry until both saves fall in one second (each attempt takes far less than a second).
  for (int attempt = 0; attempt < 5; ++attempt) {
    // A fresh item makes the first save of this attempt a real change, so the second one is the
    // save with nothing new.
    s.push_item(ChatItem::user("x"));
    // Both saves, the first included, must fall in the second the check looks at.
    const auto t0 = std::chrono::system_clock::now();
    s.save_conversation();
    // Read between the two saves, so the first one's write is already counted and any difference
    // comes from the second.
    const std::uint64_t before = core::peek_atomic_write_counter();
    s.save_conversation();
    const std::uint64_t after = core::peek_atomic_write_counter();
    // With the start and the end in one whole second, both saves lie in it too. An attempt that
    // crosses into the next second proves nothing, since the update time may then differ, and is
    // simply repeated.
    if (std::chrono::floor<std::chrono::seconds>(t0) ==
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())) {
      EXPECT_EQ(after, before);
      return;
    }
  }
  FAIL() << "no two saves within one second";
}

TEST_F(SaveHook, SignedOutConversationIsAdoptedBySigningIn) {
  AgentSession s = session();
  EXPECT_EQ(s.owner, "");
  // Signing in comes after the session was made, so its owner is still empty. The save itself has
  // to take the current account as owner and choose that account's folder.
  sign_in(kAccountA);
  s.save_conversation();
  ASSERT_TRUE(s.conversation_file);
  EXPECT_EQ(s.conversation_file->parent_path(), folder_of(kAccountA));
  EXPECT_EQ(s.owner, kAccountA);
}

// Started in a pane and never left it (the program then stops): its first file is already the
// one "Continue Last Conversation" finds, on disk for the next run. A session of no pane leaves it.
TEST_F(SaveHook, AConversationFirstSavedInAPaneIsTheLastConversation) {
  sign_in(kAccountA);
  AgentSession s = session();
  s.save_conversation();
  ASSERT_TRUE(s.conversation_file);
  EXPECT_EQ(load_last_conversation(), s.conversation_file);
  EXPECT_EQ(last_conversation(), s.conversation_file);
  // The last argument is the pane: 0 here, against 1 in `session()`. This session is saved later
  // and has a later `created`, yet the record of the last conversation must not move to it.
  AgentSession paneless = AgentSession::make(home(), std::nullopt, 0);
  paneless.title = "Side task";
  paneless.created = 1700000001;
  paneless.push_item(ChatItem::user("hi"));
  paneless.save_conversation();
  ASSERT_TRUE(paneless.conversation_file);
  EXPECT_EQ(load_last_conversation(), s.conversation_file);
}

TEST_F(SaveHook, AnotherAccountSignedInGivesOneNoticeAndNoFile) {
  sign_in(kAccountA);
  AgentSession s = session();
  s.save_conversation();
  ASSERT_TRUE(s.conversation_file);
  const std::string saved = read(*s.conversation_file);
  const fs::path file = *s.conversation_file;
  sign_in(kAccountB);
  s.push_item(ChatItem::user("while B"));
  // The owner is still A while B is signed in, so all three saves are refused, and just the first
  // of them may speak.
  for (int i = 0; i < 3; ++i) s.save_conversation();
  EXPECT_EQ(notices_with(s, kAccountChangedNotice), 1u);
  EXPECT_TRUE(list_json_file_names(folder_of(kAccountB)).empty());
  EXPECT_EQ(read(file), saved);
  sign_in(kAccountA);
  s.save_conversation();
  // Back in A, the conversation goes on in its own file: no second copy beside it.
  EXPECT_EQ(s.conversation_file, file);
  EXPECT_EQ(list_json_file_names(folder_of(kAccountA)), std::vector<std::string>{file.filename().string()});
  EXPECT_FALSE(s.save_warning);
  // The message typed while B was signed in was held in the session and reaches A's file with the
  // first save after the return.
  EXPECT_NE(read(file).find("while B"), std::string::npos);
  sign_in(kAccountB);
  s.save_conversation();
  EXPECT_EQ(notices_with(s, kAccountChangedNotice), 2u);  // announced again after a good write
}

TEST_F(SaveHook, InjectedRenameFailureGivesOneNoticeUntilAWriteSucceeds) {
  sign_in(kAccountA);
  AgentSession s = session();
  // Opening, writing and syncing are the real operations, so a save gets as far as the rename and
  // fails there. The table is static because its address stays installed after this function if an
  // ASSERT leaves early, until `TearDown` clears it.
  static const core::AtomicFileOps denied{core::default_atomic_file_ops().open, core::default_atomic_file_ops().write,
                                          core::default_atomic_file_ops().fsync,
                                          [](const char*, const char*, bool) {
                                            // The reported kind `PermissionDenied` and the words
                                            // "no permission" follow from this value, so it must
                                            // be set before the -1 is returned.
                                            errno = EACCES;
                                            return -1;
                                          }};
  core::set_atomic_file_ops_for_tests(&denied);
  s.save_conversation();
  s.push_item(ChatItem::user("again"));
  s.save_conversation();
  // The file the rename refused is named (its name is the conversation's new one).
  const std::string notice = ".json: no permission to write its folder). It is still on screen \xE2\x80\x94 copy anything you need before closing the pane.";
  EXPECT_EQ(notices_with(s, notice), 1u);
  EXPECT_EQ(notices_with(s, "\xE2\x9A\xA0 This conversation could not be saved to disk ("), 1u);
  // A failed first save leaves the session without a file, so the next attempt is again a first
  // save.
  EXPECT_FALSE(s.conversation_file);
  auto failed = events("conversation_save_failed");
  // The log and the transcript differ on purpose here: both failures are logged, while the user
  // sees one notice.
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_NE(failed[0].find("\"stage\":\"rename\""), std::string::npos);
  EXPECT_NE(failed[0].find("\"kind\":\"PermissionDenied\""), std::string::npos);
  core::set_atomic_file_ops_for_tests(nullptr);
  // Nothing was added since the failed save, yet this one must write: a failure may not mark the
  // content as saved.
  s.save_conversation();
  ASSERT_TRUE(s.conversation_file);
  EXPECT_FALSE(s.save_warning);
  core::set_atomic_file_ops_for_tests(&denied);
  s.push_item(ChatItem::user("third"));
  s.save_conversation();
  // The good save in between ended the silence, so the next failure is announced: 1 + 1 = 2.
  EXPECT_EQ(notices_with(s, notice), 2u);
}

// The save at a turn's end rewrites the conversation's file: it keeps the mode its owner gave
// it, and one its owner made read-only is refused by name and kept byte for byte.
TEST_F(SaveHook, FileModeKeptAndAReadOnlyConversationIsRefusedByName) {
  sign_in(kAccountA);
  // 0600 is the mode a new file gets, 0640 also lets the group read, and 0444 takes the owner's
  // write permission away.
  for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0444)}) {
    AgentSession s = session();
    s.save_conversation();
    ASSERT_TRUE(s.conversation_file);
    const fs::path file = *s.conversation_file;
    fs::permissions(file, mode);
    const std::string before = read(file);
    s.push_item(ChatItem::user("one more turn"));
    s.save_conversation();
    // A save ends in a rename, which puts a new file in the old one's place, so the mode lasts
    // only if it is carried over. POSIX lets a rename replace a read-only file when the folder is
    // writable, so 0444 needs a check of its own. A failure prints the mode in decimal: 0640
    // appears as 416.
    EXPECT_EQ(fs::status(file).permissions(), mode) << static_cast<int>(mode);
    if (mode == fs::perms(0444)) {
      EXPECT_EQ(read(file), before);
      EXPECT_EQ(notices_with(s, "\xE2\x9A\xA0 This conversation could not be saved to disk (" +
                                    file.filename().string() + " is read-only). It is still on screen"),
                1u);
    } else {
      EXPECT_NE(read(file).find("one more turn"), std::string::npos);
      EXPECT_FALSE(s.save_warning);
    }
    fs::permissions(file, fs::perms(0644));
    // The next round's session has the same title and `created`; with the old file gone it gets
    // the plain name again.
    fs::remove(file);
  }
}

TEST_F(SaveHook, DirectoryAtTheTargetIsARenameFailure) {
  sign_in(kAccountA);
  AgentSession s = session();
  const fs::path target = folder_of(kAccountA) / "taken.json";
  // Creates the account's folder as well as a directory that bears the file's name. A regular file
  // cannot be renamed onto a directory.
  fs::create_directories(target);
  // With path and owner already set, the save goes to this target instead of looking for a free
  // name, which would step round the directory.
  s.conversation_file = target;
  s.owner = kAccountA;
  s.save_conversation();
  EXPECT_EQ(notices_with(s, "(taken.json: a folder is in its place)"), 1u);
}

TEST_F(SaveHook, TwoSessionsInOneSecondWithOneTitleGetTwoFilesAndTwoJournals) {
  sign_in(kAccountA);
  AgentSession a = session("Same", 1700000000);
  AgentSession b = session("Same", 1700000000);
  // Their ids are fixed at the first send; the journal sits beside the file of that id.
  a.conversation_id = a.new_conversation_path().stem().string();
  b.conversation_id = b.new_conversation_path().stem().string();
  EXPECT_EQ(*a.conversation_id, "1700000000-Same");
  // Neither session has been saved yet, so the `-2` does not come from a's conversation file: a
  // name once handed out already counts as taken.
  EXPECT_EQ(*b.conversation_id, "1700000000-Same-2");
  a.save_conversation();
  b.save_conversation();
  ASSERT_TRUE(a.conversation_file && b.conversation_file);
  EXPECT_NE(*a.conversation_file, *b.conversation_file);
  EXPECT_EQ(list_json_file_names(folder_of(kAccountA)).size(), 2u);
  // A third session finds both names taken on disk, even by a journal alone.
  write(folder_of(kAccountA) / "1700000000-Same-3.events.jsonl", "");
  AgentSession c = session("Same", 1700000000);
  c.save_conversation();
  ASSERT_TRUE(c.conversation_file);
  // The plain name and `-2` have conversation files and `-3` has just a journal, so the first free
  // name is `-4`. Reusing `-3` would join the new conversation to a journal that is not its own.
  EXPECT_EQ(c.conversation_file->filename(), "1700000000-Same-4.json");
}

TEST_F(SaveHook, SnapshotKeepsTheRealFolderAndASaneRatio) {
  AgentSession s = session();
  s.context.folder = home() / "proj";
  s.folder_display = "~/proj";
  // 2.5 is outside the accepted ratios and the snapshot stores 0 in its place, while the 1.8
  // stored further down passes unchanged.
  store_ratio(s.token_ratio, 2.5f);
  s.workers.push_back(OrchestrationWorker{"w", "m", "t", "c1", 9, 0, false, false, 3, 0});
  s.orchestrate_with_panes = true;
  // The numeric status 1 has to come out as the text `in_progress`.
  s.plan = SidePanelItem{.title = "P", .markdown = "md", .prompt = "pr", .file = std::nullopt, .edited = false, .status = 1};
  SavedConversation c = conversation_snapshot(s, kAccountA, 42);
  EXPECT_EQ(c.cwd, (home() / "proj").string());
  EXPECT_EQ(c.token_ratio, 0.0f);
  EXPECT_EQ(c.updated_at, 42u);
  EXPECT_EQ(c.source, ConversationSource::Orchestrator);
  EXPECT_TRUE(c.orchestrator);
  ASSERT_EQ(c.worker_panes.size(), 1u);
  // The pane number 9 moves to the front; name, model, task and conversation keep their values.
  EXPECT_EQ(c.worker_panes[0], (SavedWorker{9, "w", "shell", "m", "t", "c1"}));
  ASSERT_TRUE(c.plan);
  EXPECT_EQ(c.plan->status, "in_progress");
  store_ratio(s.token_ratio, 1.8f);
  EXPECT_EQ(conversation_snapshot(s, "", 0).token_ratio, 1.8f);
}

// The in-turn checkpoint holds the session's pictures and texts without copying their bytes,
// and what the session changes afterwards never reaches the checkpoint already made.
TEST_F(SaveHook, InTurnCheckpointSharesTheHeavyBytesAndKeepsWhatItTook) {
  AgentSession s = session();
  const std::size_t u = s.items.size() - 1;  // the session's "hello"
  // From here the pictures sit at `u + 1` and the streaming answer at `u + 2`; the checks below
  // rely on that order.
  s.push_item(ChatItem(chat::Images{{{"image/png", std::string(1 << 16, 'i')}}}));
  s.push_item(ChatItem(chat::Assistant{.text = "first", .thinking = "why", .done = false}));
  relay::stored::WireMsg m;
  m.role = "user";
  m.content = std::string(1 << 16, 'c');
  m.images.push_back({"image/png", std::string(1 << 20, 'p')});
  m.tool_calls.push_back({"c1", "write_file", std::string(1 << 16, 'a')});
  s.history.push_back(m);
  const std::size_t h = s.history.size() - 1;

  const Checkpoint k = Checkpoint::make(conversation_snapshot(s, kAccountA, 1), s.history);
  ASSERT_EQ(k.convo.items.size(), s.items.size());
  ASSERT_EQ(k.msgs.size(), s.history.size());
  // `shares_with` asks whether both sides use the same buffer. Equal text would not be enough,
  // since a full copy is equal too.
  EXPECT_TRUE(k.msgs[h].images[0].data_b64.shares_with(s.history[h].images[0].data_b64));
  EXPECT_TRUE(k.msgs[h].content.shares_with(s.history[h].content));
  EXPECT_TRUE(k.msgs[h].tool_calls[0].arguments.shares_with(s.history[h].tool_calls[0].arguments));
  EXPECT_TRUE(k.convo.items[u + 1].as<chat::Images>()->thumbs[0].data_b64.shares_with(
      s.items[u + 1].as<chat::Images>()->thumbs[0].data_b64));
  EXPECT_TRUE(std::get<kUser>(k.convo.items[u]).shares_with(std::get<kUser>(s.items[u])));

  // The answer streams on and the history grows after the checkpoint was made.
  s.items[u + 2].as<chat::Assistant>()->text += " and more";
  s.history[h].content += "!";
  // `edit()` gives write access to a buffer the checkpoint also holds, so the session must get its
  // own copy first; otherwise the X would appear in the checkpoint as well.
  s.history[h].images[0].data_b64.edit()[0] = 'X';
  EXPECT_EQ(k.convo.items[u + 2].as<chat::Assistant>()->text, "first");
  EXPECT_EQ(k.msgs[h].content, std::string(1 << 16, 'c'));
  EXPECT_EQ(k.msgs[h].images[0].data_b64, std::string(1 << 20, 'p'));
  EXPECT_EQ(s.items[u + 2].as<chat::Assistant>()->text, "first and more");

  // The envelope is written from the shared bytes as from its own.
  std::string text;
  // Written after the session has changed, so the envelope must carry the older values the
  // checkpoint kept.
  write_checkpoint_envelope(k, text);
  auto back = read_checkpoint_envelope(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, k);
}

TEST_F(SaveHook, FingerprintIsSipHashOneThreeWithZeroKeys) {
  // Reference digest of the empty input with zero keys.
  EXPECT_EQ(fingerprint_bytes(""), 0xd1fba762150c532cull);
  // One fixed digest would also fit a function that ignores its input; two inputs with different
  // digests rule that out.
  EXPECT_NE(fingerprint_bytes("a"), fingerprint_bytes("b"));
}

}  // namespace
}  // namespace drav::agent

/*
 * Covers conversation checkpoints from format to disk: the JSON envelope, the rules for using or
 * deleting a checkpoint, the background writer and the atomic file replacement. read_checkpoint
 * and queue_checkpoint_save take the conversation's path and work on the .ckpt file beside it.
 * Saves run on a writer thread, so a test flushes before it looks at the disk. The writer tests
 * hold that thread in a hook to fix the order of events, and the replacement tests swap in file
 * operations that fail on demand.
 */
#include "agent/saved/checkpoint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/agent/saved/store_fixture.h"
#include "drav/core/atomic_file.h"
#include "support/test_dirs.h"

namespace drav::agent {
namespace {

using saved_fixture::StoreTest;
using saved_fixture::wire_msg;
using relay::stored::WireMsg;
namespace fs = std::filesystem;

// Equal arguments give equal checkpoints, which the judging test relies on when it compares a file
// with a fresh sample. The version is set after make so that a test can choose one the reader
// rejects.
Checkpoint sample(std::uint32_t version = 1, std::size_t messages = 2) {
  SavedConversation c;
  c.title = "t";
  c.items = {ChatItem::user("u")};
  std::vector<WireMsg> msgs;
  for (std::size_t i = 0; i < messages; ++i) msgs.push_back(wire_msg("user", "m" + std::to_string(i)));
  Checkpoint k = Checkpoint::make(std::move(c), msgs);
  k.version = version;
  return k;
}

std::string envelope(const Checkpoint& c) {
  std::string out;
  write_checkpoint_envelope(c, out);
  return out;
}

// The two paths differ only in their extension, which is how a checkpoint is matched to its
// conversation.
class CheckpointFile : public StoreTest {
 protected:
  fs::path convo() const { return home() / "c" / "a.json"; }
  fs::path ckpt() const { return home() / "c" / "a.ckpt"; }
};

TEST_F(CheckpointFile, GoldenCompactEnvelopeByteForByte) {
  // Opened as binary and compared in full, so reading the fixture and writing it again must change
  // no byte.
  std::ifstream in(std::string(drav::test::source_dir()) + "/tests/fixtures/store/checkpoint.ckpt", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string golden = ss.str();
  auto read = read_checkpoint_envelope(golden);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->convo.title, "Fix the build \xE2\x9C\x93");
  ASSERT_EQ(read->msgs.size(), 2u);
  EXPECT_EQ(read->msgs[1].tool_call_id, "t1");
  EXPECT_EQ(envelope(*read), golden);
  // Only role and content for a plain message.
  EXPECT_NE(golden.find(R"("msgs":[{"role":"system","content":""},)"), std::string::npos);
}

TEST_F(CheckpointFile, EnvelopeFormsTable) {
  const std::string convo = R"({"title":"t","created_epoch":1,"items":[]})";
  const std::string msgs = R"([{"role":"user","content":"x"}])";
  struct Case {
    std::string text;
    bool ok;
  };
  // Accepted are an object with its keys in any order, unknown keys included, and a plain array of
  // the three values, with blanks around it. Refused are a short array, a repeated key, a version
  // of 2^32, which is one past the 32-bit range, a role that is not a string, and text after the
  // end.
  const Case cases[] = {
      {"{\"version\":1,\"convo\":" + convo + ",\"msgs\":" + msgs + "}", true},
      {"  [1," + convo + "," + msgs + "]  ", true},
      {"[1," + convo + "]", false},
      {"{\"msgs\":" + msgs + ",\"extra\":[{}],\"convo\":" + convo + ",\"version\":1}", true},
      {"{\"version\":1,\"convo\":" + convo + ",\"convo\":" + convo + ",\"msgs\":" + msgs + "}", false},
      {"{\"version\":4294967296,\"convo\":" + convo + ",\"msgs\":" + msgs + "}", false},
      {"{\"version\":1,\"convo\":" + convo + ",\"msgs\":[{\"role\":1,\"content\":\"x\"}]}", false},
      {"{\"version\":1,\"convo\":" + convo + ",\"msgs\":" + msgs + "} x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_checkpoint_envelope(c.text).has_value(), c.ok) << c.text;
}

TEST_F(CheckpointFile, JudgingTable) {
  struct Case {
    const char* name;
    std::uint32_t version;
    std::size_t messages;
    std::int64_t ckpt_minus_convo;  // ticks
    bool convo_exists;
    bool used;
    bool kept;
  };
  // A checkpoint is used only if it is strictly newer than its conversation, even by one 100 ns
  // tick, has version 1 and holds messages. One that fails is deleted while being read. Without a
  // conversation file there is nothing to be older than, so it is used. The "older" row is
  // 10,000,000 ticks, or 1 s, behind.
  const Case cases[] = {
      {"newer, valid", 1, 2, 1, true, true, true},
      {"equal time is stale", 1, 2, 0, true, false, false},
      {"older is stale", 1, 2, -10'000'000, true, false, false},
      {"version 2", 2, 2, 10, true, false, false},
      {"no messages", 1, 0, 10, true, false, false},
      {"no conversation file", 1, 2, 0, false, true, true},
  };
  const std::int64_t base = 17'000'000'000'000'000;  // 2023 in 100-ns ticks
  for (const Case& c : cases) {
    // Clears the conversation left by the row before, or the last row would not test a missing
    // one.
    fs::remove(convo());
    write(ckpt(), envelope(sample(c.version, c.messages)));
    if (c.convo_exists) {
      write(convo(), "{}");
      set_mtime_ticks(convo(), base);
    }
    // Has to follow the write, which would set the time to now.
    set_mtime_ticks(ckpt(), base + c.ckpt_minus_convo);
    auto got = read_checkpoint(convo());
    EXPECT_EQ(got.has_value(), c.used) << c.name;
    EXPECT_EQ(fs::exists(ckpt()), c.kept) << c.name;
    if (got) {
      EXPECT_EQ(*got, sample(c.version, c.messages)) << c.name;
    }
  }
}

// A missing checkpoint gives no value and no failure. A cut-off one is removed, so it is not
// parsed again on the next read.
TEST_F(CheckpointFile, DamagedIsDeletedMissingTouchesNothing) {
  EXPECT_FALSE(read_checkpoint(convo()));
  write(ckpt(), "{\"version\":1,");
  EXPECT_FALSE(read_checkpoint(convo()));
  EXPECT_FALSE(fs::exists(ckpt()));
}

TEST_F(CheckpointFile, WrittenCheckpointKeysInOrderForPython) {
  const fs::path conversation = home() / "c" / "k.json";
  queue_checkpoint_save(conversation, sample());
  flush_checkpoints(std::chrono::seconds(5));
  const fs::path file = home() / "c" / "k.ckpt";
  ASSERT_TRUE(fs::exists(file));
  // Masked with perms::all to compare just the permission bits: the owner may read and write, and
  // nobody else has access.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Python's own parser serves as an independent reader. The hook that returns p unchanged keeps
  // objects as lists of pairs, so the printed keys show the order in the file.
  const std::string cmd = "python3 -c 'import json,sys\n"
                          "d=json.load(open(sys.argv[1]),object_pairs_hook=lambda p:[k for k,_ in p] if 0 else dict(p))\n"
                          "o=json.load(open(sys.argv[1]),object_pairs_hook=lambda p:p)\n"
                          "print(\",\".join(k for k,_ in o)); print(\",\".join(k for k,_ in dict(o)[\"convo\"]))' " +
                          file.string();
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // Non-zero if Python could not start or the script failed, for instance on invalid JSON.
    ASSERT_EQ(::pclose(p), 0);
  }
  EXPECT_EQ(out,
            "version,convo,msgs\n"
            "title,created_epoch,source,cwd,updated_at,orchestrator,worker_panes,owner_uid,plan_mode,plan,token_ratio,"
            "auto_approve_edits,auto_approve_commands,token_ratio_epoch,handoff,items\n");
}

// ---- the writer ----

class CheckpointWriter : public StoreTest {
 protected:
  // The order matters. The writer must be released first, or the flush would wait out its limit,
  // and the hook must be removed before the fixture dies, because it captures this.
  void TearDown() override {
    release();
    flush_checkpoints(std::chrono::seconds(5));
    agent::testing::set_checkpoint_job_hook({});
    StoreTest::TearDown();
  }
  // Blocks the writer before each job until released.
  void block() {
    // Runs on the writer's thread. Waiting on cv_ gives up m_, so the test thread can still enter
    // wait_started and release. The path recorded is that of the .ckpt file.
    agent::testing::set_checkpoint_job_hook([this](const fs::path& p) {
      std::unique_lock l(m_);
      started_.push_back(p);
      cv_.notify_all();
      cv_.wait(l, [&] { return open_; });
    });
  }
  // open_ is not lowered again, so jobs that start after this pass through the hook without
  // stopping.
  void release() {
    std::lock_guard l(m_);
    open_ = true;
    cv_.notify_all();
  }
  // Has no time limit: if fewer than n jobs ever start, the test hangs here.
  void wait_started(std::size_t n) {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return started_.size() >= n; });
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  std::vector<fs::path> started_;
};

TEST_F(CheckpointWriter, TwoJobsForOnePathWriteTheSecondOnly) {
  const fs::path other = home() / "c" / "busy.json", target = home() / "c" / "a.json";
  block();
  // Keeps the writer busy with another file. Without it, the first job for target could start
  // before the second is queued, and nothing would be left to replace.
  queue_checkpoint_save(other, sample());
  wait_started(1);  // the writer holds `other`; the next two wait in the queue
  auto first = sample();
  first.convo.title = "first";
  auto second = sample();
  second.convo.title = "second";
  queue_checkpoint_save(target, first);
  queue_checkpoint_save(target, second);
  release();
  flush_checkpoints(std::chrono::seconds(5));
  auto got = read_checkpoint_envelope(read(home() / "c" / "a.ckpt"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->convo.title, "second");
  std::lock_guard l(m_);
  // Counting starts shows that the first job was dropped from the queue, not written and then
  // overwritten.
  EXPECT_EQ(std::count(started_.begin(), started_.end(), home() / "c" / "a.ckpt"), 1);
}

TEST_F(CheckpointWriter, RemovalReplacingAPendingCheckpointWins) {
  const fs::path other = home() / "c" / "busy.json", target = home() / "c" / "a.json";
  // The old file must exist, or its absence at the end would prove nothing about the removal.
  write(home() / "c" / "a.ckpt", "old");
  block();
  queue_checkpoint_save(other, sample());
  wait_started(1);
  queue_checkpoint_save(target, sample());
  // An empty optional asks for the checkpoint to be deleted. As the latest request for this path,
  // it replaces the save still waiting.
  queue_checkpoint_save(target, std::nullopt);
  release();
  flush_checkpoints(std::chrono::seconds(5));
  EXPECT_FALSE(fs::exists(home() / "c" / "a.ckpt"));
}

TEST_F(CheckpointWriter, JobQueuedWhileOneIsInFlightIsWrittenAfterIt) {
  const fs::path target = home() / "c" / "a.json";
  block();
  auto first = sample();
  first.convo.title = "first";
  queue_checkpoint_save(target, first);
  wait_started(1);
  auto second = sample();
  second.convo.title = "second";
  // The first job has already left the queue and can no longer be replaced, so both run, and the
  // later one has to finish last for "second" to stay on disk.
  queue_checkpoint_save(target, second);
  release();
  flush_checkpoints(std::chrono::seconds(5));
  auto got = read_checkpoint_envelope(read(home() / "c" / "a.ckpt"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->convo.title, "second");
  std::lock_guard l(m_);
  EXPECT_EQ(started_.size(), 2u);
}

TEST_F(CheckpointWriter, FlushReturnsAfterItsLimitWhileTheWriterIsBlocked) {
  block();
  queue_checkpoint_save(home() / "c" / "a.json", sample());
  wait_started(1);
  const auto t0 = std::chrono::steady_clock::now();
  // The limit ends the wait, not the job: the blocked job still counts as outstanding afterwards.
  // The upper bound of 3 s is loose to allow for a slow machine.
  flush_checkpoints(std::chrono::milliseconds(500));
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(500));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
  EXPECT_EQ(agent::testing::checkpoint_jobs_outstanding(), 1u);
  release();
  flush_checkpoints(std::chrono::seconds(5));
  EXPECT_EQ(agent::testing::checkpoint_jobs_outstanding(), 0u);
  // With nothing queued it returns at once.
  const auto t1 = std::chrono::steady_clock::now();
  flush_checkpoints(std::chrono::seconds(5));
  EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(400));
}

TEST_F(CheckpointWriter, FailedWriteLogsTheStageAndKind) {
  // A folder stands where the checkpoint's folder should be created.
  write(home() / "blocker", "x");
  // "blocker" is a regular file, so no folder can be made at its path and the write fails before a
  // temporary exists. Queueing returns before the write runs, so the failure is looked for in the
  // log.
  queue_checkpoint_save(home() / "blocker" / "a.json", sample());
  flush_checkpoints(std::chrono::seconds(5));
  auto failed = events("checkpoint_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("\"stage\":\"tmp_write\""), std::string::npos) << failed[0];
  EXPECT_NE(failed[0].find("\"kind\":\"NotADirectory\""), std::string::npos) << failed[0];
}

// ---- the atomic writer ----

class AtomicReplace : public StoreTest {};

TEST_F(AtomicReplace, TemporaryNameUsesStemPidAndCounter) {
  // Static, so that the lambda can reach it without a capture; a lambda with captures would not
  // convert to a plain function pointer.
  static std::string seen;
  static const core::AtomicFileOps spy{
      [](const char* path, int flags, mode_t mode) {
        seen = path;
        return core::default_atomic_file_ops().open(path, flags, mode);
      },
      core::default_atomic_file_ops().write, core::default_atomic_file_ops().fsync,
      core::default_atomic_file_ops().rename};
  core::set_atomic_file_ops_for_tests(&spy);
  // Reads the number the next write will use without using it up, so it must come right before the
  // replacement.
  const std::uint64_t n = core::peek_atomic_write_counter();
  // Neither folder exists yet, so the write has to create both. Only the last extension is dropped
  // for the temporary name: "a.b.json" gives ".a.b.<pid>.<n>.tmp".
  const fs::path target = home() / "new" / "deep" / "a.b.json";
  ASSERT_TRUE(core::replace_file_atomically(target, "x"));
  core::set_atomic_file_ops_for_tests(nullptr);
  EXPECT_EQ(seen, (home() / "new" / "deep" / (".a.b." + std::to_string(::getpid()) + "." + std::to_string(n) + ".tmp"))
                      .string());
  EXPECT_EQ(read(target), "x");
}

TEST_F(AtomicReplace, InjectedFailuresLeaveTheTargetAndNoTemporary) {
  using Ops = core::AtomicFileOps;
  const Ops& d = core::default_atomic_file_ops();
  struct Case {
    const char* name;
    Ops ops;
    core::WriteStage stage;
    IoKind kind;
  };
  // Each row breaks one operation and keeps the real ones for the rest. A write that returns 0
  // must end as WriteZero instead of being retried forever. A failed fsync still counts as the
  // temporary-file stage, since the rename has not been tried.
  const Case cases[] = {
      {"open", Ops{[](const char*, int, mode_t) { errno = EACCES; return -1; }, d.write, d.fsync, d.rename},
       core::WriteStage::TmpWrite, IoKind::PermissionDenied},
      {"ENOSPC", Ops{d.open, [](int, const void*, std::size_t) -> ssize_t { errno = ENOSPC; return -1; }, d.fsync, d.rename},
       core::WriteStage::TmpWrite, IoKind::StorageFull},
      {"short write", Ops{d.open, [](int, const void*, std::size_t) -> ssize_t { return 0; }, d.fsync, d.rename},
       core::WriteStage::TmpWrite, IoKind::WriteZero},
      {"fsync EIO", Ops{d.open, d.write, [](int) { errno = EIO; return -1; }, d.rename}, core::WriteStage::TmpWrite,
       IoKind::InputOutputError},
      {"rename", Ops{d.open, d.write, d.fsync, [](const char*, const char*, bool) { errno = EACCES; return -1; }},
       core::WriteStage::Rename, IoKind::PermissionDenied},
  };
  const fs::path target = home() / "t" / "a.json";
  for (const Case& c : cases) {
    write(target, "old");
    core::set_atomic_file_ops_for_tests(&c.ops);
    auto r = core::replace_file_atomically(target, "new");
    // Put back before the first ASSERT, which would otherwise leave the test with the failing
    // operations still installed.
    core::set_atomic_file_ops_for_tests(nullptr);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().stage, c.stage) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name;
    EXPECT_EQ(read(target), "old") << c.name;
    std::size_t entries = 0;
    // Counts whatever else lies in the folder, so a temporary left behind is noticed under any
    // name.
    for (auto& e : fs::directory_iterator(target.parent_path())) entries += e.path().filename() != "a.json";
    EXPECT_EQ(entries, 0u) << c.name;
  }
}

TEST_F(AtomicReplace, RealKernelFailures) {
  // A directory at the target: the rename fails, and so does a folder made impossible by a file.
  fs::create_directories(home() / "d" / "a.json");
  // Writing the temporary works here, and only the rename onto a directory is refused, hence the
  // different stage from the next case.
  auto r = core::replace_file_atomically(home() / "d" / "a.json", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, core::WriteStage::Rename);
  EXPECT_EQ(r.error().kind, IoKind::IsADirectory);
  write(home() / "f", "file");
  auto r2 = core::replace_file_atomically(home() / "f" / "a.json", "x");
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().stage, core::WriteStage::TmpWrite);
  EXPECT_EQ(r2.error().kind, IoKind::NotADirectory);
  // Never over an existing file when asked.
  write(home() / "e.json", "keep");
  // The second option forbids replacing an existing target, so the call fails and the old content
  // stays.
  auto r3 = core::replace_file_atomically(home() / "e.json", "x", core::AtomicWriteOptions{std::nullopt, true});
  ASSERT_FALSE(r3);
  EXPECT_EQ(r3.error().kind, IoKind::AlreadyExists);
  EXPECT_EQ(read(home() / "e.json"), "keep");
}

}  // namespace
}  // namespace drav::agent

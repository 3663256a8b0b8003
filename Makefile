# Set-up and everyday targets; each one installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
# Most tests wait on a shell, an X server or a peer more than they compute, so a small machine
# runs at least six at once: on two cores the suite takes half the time it takes two at a time.
TEST_JOBS ?= $(shell n=$(JOBS); [ "$$n" -lt 6 ] && n=6; echo $$n)
# A test that runs longer than this is stopped and counts as failed.
TEST_TIMEOUT ?= 600
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: deps configure build run test bench fuzz tsan clean

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/drav

# The tests and benches write their scratch files in a temporary folder of their own, removed
# when they end, so that nothing a run leaves behind (a killed peer's log, a server's socket)
# piles up in /tmp from one run to the next.
# The build's figures print before the tests, so that ctest's own summary closes the log.
test: build
	@./scripts/build-report $(BUILD) --summary
	@tmp=$$(mktemp -d /tmp/drav-tests-XXXXXX) && cd $(BUILD) && \
	  TMPDIR=$$tmp ctest --output-on-failure -j $(TEST_JOBS) --timeout $(TEST_TIMEOUT); \
	  rc=$$?; rm -rf "$$tmp"; exit $$rc

# Each benchmark prints its figures beside its comparator and a line per goal ("… target …: met"
# or "missed"); the goals' lines are gathered again at the end. The VT ingest's instruction
# counts come from callgrind, the one figure steady on a loaded machine.
bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target benches
	@tmp=$$(mktemp -d /tmp/drav-bench-XXXXXX) && export TMPDIR=$$tmp && \
	  { for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; \
	  bash bench/vt_bench_callgrind.sh $(BUILD); } 2>&1 | tee $(BUILD)/bench.log; rm -rf "$$tmp"
	@echo "Targets:"; grep -aE '(^|[ (])target .*: (met|missed)' $(BUILD)/bench.log || true

# clang 16: the oldest Debian clang that compiles libstdc++ 12's std::expected.
FUZZ_CC ?= clang-16
FUZZ_CXX ?= clang++-16

# Undefined behaviour stops a run as a crash does, so libFuzzer keeps the input.
fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DDRAV_FUZZ=ON -DDRAV_TESTS=OFF -DDRAV_BENCH=OFF \
	  -DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	@for f in build-fuzz/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; n=$$(basename $$f); mkdir -p build-fuzz/corpus/$$n; \
	  seeds=""; [ -d fuzz/corpus/$$n ] && seeds=fuzz/corpus/$$n; \
	  echo "fuzz: $$n for $(FUZZ_SECONDS) s"; \
	  UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$(CURDIR)/fuzz/ubsan.supp $(UBSAN_OPTIONS)" \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 build-fuzz/corpus/$$n $$seeds || exit 1; done

# The core library's tests, the toast list, the window's background workers, the file tools'
# readers, the turn pumps, the pty's threads, the caches' refreshers and the font worker under
# ThreadSanitizer; only what the selected tests need is built (scripts/test-targets). gtest
# death tests hang in glibc's regexec under ThreadSanitizer once the child has died, so they are
# left out here; the normal build runs them. PulseAudio's client library is built without
# ThreadSanitizer and hands its own mutexes between its threads, so the player's real-server
# case is left out too.
TSAN_TESTS ?= ^(Core|JsonReader|JsonWriter|Redaction|SupportLog|ClipboardCapture\.|FrameWorkers\.|ToastQueue\.|Poll\.|SteeringCell\.|JobRegistry\.|JobTools\.|RunCommand\.|SessionContextCache\.|LibraryIndex\.|LineReader\.|CheckpointWriter\.|PaneOrchestration\.|StartAgents\.|PlanApproval\.|McpCallTool\.|McpEverything\.|BoundedSearch\.|GrepToolFakeGit\.|CheckerFeeder\.|JournalHold\.|FileToolsTurn\.|LocalFilesTool\.|PhoneApproval\.|PhoneInbox\.|CloudRun\.|CloudTask\.|CloudTaskRelay\.|ConversationCache\.|LandingKeyCheck\.|ConnectorCatalogue_\.|ConnectorRegistry\.|StdioReply\.|McpRpc\.|McpInitialize\.|Elicitation\.|TaskTable\.|TaskEndings\.|TaskProcess\.|ToolsCall\.|TaskWire\.|IdeWire\.|IdeServe\.|SyntaxHighlight\.|SharedText\.|ChildCommand[A-Za-z]*\.|WakeFd\.|AudioPlayer\.|PlatformFileIo\.|TurnPump\.|TurnAttempt\.|TurnEndings\.|TurnStart\.|TurnUpdates\.|ToolRunnerRelay\.|TurnToolRunner\.|ToolRunnerBatch\.|SshRun\.|TeamRefresh\.|TeamMirror\.|TeamShare\.|AccountJob\.|PostRelayJson\.|HandoffWorker\.|ConvoSync\.|CloudJobs\.|TurnChannel\.|SideJobs\.|WorkerSession\.|AroundTurn\.|ConversationList\.|Saving\.|SmallRoutines\.|ConnectorJobs\.|LazyGlyphs\.|PtySession(Test|Tool)\.|LoginEnv[A-Za-z]*\.|OutputPipelinePendingOutput\.|PendingOutputRealPty\.|LibraryCacheTest\.|SettingsStore\.|ReposRefresh[A-Za-z]*\.|PaneRun\.|PaneRunLoop\.|FollowCd\.|EnvProbe[A-Za-z]*\.|EditorInput\.|ExportWorker\.|SearchHits\.)
TSAN_EXCLUDE ?= ^(CorePanic\.HookChainRunsThenAborts|AudioPlayer\.OnPulseAudioThePositionMovesWhilePlayingAndHoldsWhilePaused)$$
tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DDRAV_TSAN=ON -DDRAV_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target \
	  drav $$(./scripts/test-targets build-tsan '$(TSAN_TESTS)' '$(TSAN_EXCLUDE)')
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp $(TSAN_OPTIONS)" \
	  ctest --output-on-failure -j $(JOBS) --timeout 300 -R '$(TSAN_TESTS)' -E '$(TSAN_EXCLUDE)'

clean:
	rm -rf $(BUILD) build-fuzz build-tsan

// Reference reader and writer for the record corpus tests.
//
// Reads one case per line on stdin: `<type> <path> <hex of the input bytes>`.
// Paths: `text` reads the bytes directly, `value` parses them into a dynamic
// value first and reads the record from it, `held` buffers the document the way
// serde does for a record nested in a tagged one (keys in text order, repeats
// kept) and reads the record from that, `tovalue` reads the text and
// writes the record through a dynamic value, `pretty` reads the text and
// writes the pretty form (printed as a JSON string so it stays on one line).
// Answers one line per case: `ok <compact text>` or
// `err <syntax|data|eof> <message>`, with backslashes, line feeds and carriage
// returns written as \\, \n and \r.
use serde::__private::de::{Content, ContentDeserializer};
use serde::de::DeserializeOwned;
use serde::{Deserialize, Serialize};
use std::io::{BufRead, BufWriter, Write};

// ---- turn end reasons and compaction outcomes ----

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
pub enum AbortCause { User, Parent, Hook, Disposed }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
pub enum BlockKind { Question, CreditsExhausted, RateLimited, Deadline }

#[derive(Serialize, Deserialize)]
#[serde(tag = "reason", rename_all = "snake_case")]
enum EndReason {
    Completed,
    Aborted { cause: AbortCause },
    Blocked { blocked: BlockKind },
    Error { code: String, message: String },
    MaxTokens,
    Interrupted,
    Superseded,
    Disconnected,
    ApprovalExpired,
    ProtocolMismatch { client: u32, server: u32 },
}

// The journal's end reason bears the relay's type name in every message.
mod journal {
    pub use super::{AbortCause, BlockKind};
    use serde::{Deserialize, Serialize};

    #[derive(Serialize, Deserialize)]
    #[serde(tag = "reason", rename_all = "snake_case")]
    pub enum EndReason {
        Completed,
        Aborted { cause: AbortCause },
        Blocked { blocked: BlockKind },
        Error { code: String, message: String },
        MaxTokens,
        Interrupted,
        Superseded,
    }
}
use journal::EndReason as JournalEndReason;

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum CompactionReason { NoRoute, NothingCompactable, AlreadyRunning, LegUnavailable, NoShrink, Failed }

#[derive(Serialize, Deserialize)]
#[serde(tag = "outcome", rename_all = "snake_case")]
enum AttemptOutcome {
    Ok { shrank_by: u32 },
    NoShrink,
    Refused(CompactionReason),
    Failed(CompactionReason),
}

// ---- turn context ----

#[derive(Serialize, Deserialize)]
struct Projections { runtime: RuntimeContext }

#[derive(Serialize, Deserialize)]
struct RuntimeContext {
    #[serde(default)] cwd: String,
    #[serde(default)] model: String,
    #[serde(default)] approval_policy: String,
    #[serde(default)] sandbox_policy: String,
    #[serde(default)] delegation_scope: String,
}

#[derive(Serialize, Deserialize)]
struct LoggedToolCall {
    call_id: String,
    name: String,
    #[serde(default)] arguments: String,
}

#[derive(Serialize, Deserialize, Default)]
struct Usage {
    #[serde(default)] prompt: u64,
    #[serde(default)] completion: u64,
}

#[derive(Serialize, Deserialize)]
struct ContextItem {
    path: String,
    #[serde(default)] range: Option<LineRange>,
    #[serde(default)] text: Option<String>,
}

#[derive(Serialize, Deserialize)]
struct LineRange { start: u32, end: u32 }

// ---- the editor session's events ----

mod ide_events {
    use serde::{Deserialize, Serialize};

    fn is_empty(s: &String) -> bool { s.is_empty() }

    #[derive(Serialize, Deserialize)]
    pub struct ModelChoice { id: String, label: String }

    #[derive(Serialize, Deserialize)]
    pub struct Usage {
        model: String, prompt_tokens: u32, completion_tokens: u32, cached_tokens: u32, tool_calls: u32,
        files_changed: u32, total_ms: u64, context_used_pct: f32,
    }

    #[derive(Serialize, Deserialize)]
    pub struct DiffLine { op: i8, text: String }

    #[derive(Serialize, Deserialize)]
    pub struct Task { text: String, state: String }

    #[derive(Serialize, Deserialize)]
    pub struct Question { question: String, options: Vec<String> }

    #[derive(Serialize, Deserialize)]
    pub struct ConversationEntry { id: String, title: String, cwd: String, ago: String, updated: u64, model: String, turns: u32 }

    #[derive(Serialize, Deserialize)]
    pub struct PromptInput {
        name: String,
        #[serde(default, skip_serializing_if = "Option::is_none")] description: Option<String>,
        required: bool,
        #[serde(default, skip_serializing_if = "Option::is_none")] default: Option<String>,
    }

    #[derive(Serialize, Deserialize)]
    pub struct LibraryItem {
        kind: String, name: String,
        #[serde(default, skip_serializing_if = "Option::is_none")] title: Option<String>,
        description: String, source: String, enabled: bool,
        #[serde(default, skip_serializing_if = "Vec::is_empty")] inputs: Vec<PromptInput>,
        #[serde(default, skip_serializing_if = "Option::is_none")] imported_from: Option<String>,
    }

    #[derive(Serialize, Deserialize)]
    #[serde(tag = "item", rename_all = "snake_case")]
    pub enum Item {
        User { text: String },
        Assistant {
            text: String,
            #[serde(default, skip_serializing_if = "is_empty")] thinking: String,
            done: bool,
            #[serde(default, skip_serializing_if = "Option::is_none")] usage: Option<Usage>,
        },
        Tool { title: String, detail: String, status: String, #[serde(default, skip_serializing_if = "is_empty")] output: String },
        Shell { command: String, output: String, #[serde(default, skip_serializing_if = "Option::is_none")] exit: Option<i32> },
        Diff { path: String, adds: u32, dels: u32, lines: Vec<DiffLine> },
        Approval { kind: String, text: String, #[serde(default, skip_serializing_if = "Option::is_none")] decided: Option<bool> },
        Question {
            question: String, options: Vec<String>,
            #[serde(default, skip_serializing_if = "Option::is_none")] answer: Option<String>,
            #[serde(default, skip_serializing_if = "Option::is_none")] abandoned: Option<String>,
        },
        Tasks { items: Vec<Task> },
        Notice { kind: String, text: String },
        Artifact { kind: String, path: String, title: String },
        Images { count: u32 },
        Hidden,
    }

    #[derive(Serialize, Deserialize)]
    #[serde(tag = "type", rename_all = "snake_case")]
    pub enum Event {
        Ready { protocol: u32, app_version: String, signed_in: bool, models: Vec<ModelChoice>, model: ModelChoice },
        Opened {
            #[serde(default, skip_serializing_if = "Option::is_none")] conversation_id: Option<String>,
            title: String, cwd: String, model: ModelChoice, items: Vec<Item>, running: bool,
        },
        Conversations { items: Vec<ConversationEntry> },
        Library { items: Vec<LibraryItem> },
        Model { model: ModelChoice },
        Route { model: String },
        TurnStart { turn_id: String },
        TurnEnd {
            turn_id: String, reason: String, text: String,
            #[serde(default, skip_serializing_if = "Option::is_none")] follow_up: Option<String>,
            #[serde(default, skip_serializing_if = "Option::is_none")] conversation_id: Option<String>,
        },
        User { index: u32, text: String },
        Item { index: u32, item: Item },
        Truncate { len: u32 },
        AssistantDelta { index: u32, text: String },
        ThinkingDelta { index: u32, text: String },
        ToolStart { id: String, index: u32, title: String, detail: String },
        ToolOutput { id: String, text: String },
        ToolEnd { id: String, outcome: String, preview: String },
        SkillUsed { name: String },
        Diff {
            index: u32, path: String, adds: u32, dels: u32, lines: Vec<DiffLine>,
            #[serde(default, skip_serializing_if = "Option::is_none")] before: Option<String>,
            #[serde(default, skip_serializing_if = "Option::is_none")] after: Option<String>,
        },
        Approval { id: String, index: u32, kind: String, text: String, options: Vec<String> },
        Question { id: String, index: u32, questions: Vec<Question> },
        Settled { id: String, outcome: String, #[serde(default, skip_serializing_if = "Option::is_none")] text: Option<String> },
        Notice { kind: String, text: String, #[serde(default, skip_serializing_if = "Option::is_none")] index: Option<u32> },
        Tasks { index: u32, items: Vec<Task> },
        Usage { index: u32, usage: Usage },
        Artifact { index: u32, kind: String, path: String, title: String },
        Queued { #[serde(default, skip_serializing_if = "Option::is_none")] text: Option<String> },
        Steer { #[serde(default, skip_serializing_if = "Option::is_none")] text: Option<String> },
        Returned { text: String },
        Plan {
            mode: bool,
            #[serde(default, skip_serializing_if = "Option::is_none")] title: Option<String>,
            #[serde(default, skip_serializing_if = "Option::is_none")] markdown: Option<String>,
        },
        Preview { #[serde(default, skip_serializing_if = "Option::is_none")] url: Option<String> },
        Error { code: String, text: String },
    }
}

// ---- the editor session's requests ----

#[derive(Serialize, Deserialize, Default)]
#[serde(rename_all = "snake_case")]
enum IdeApproveScope { #[default] Once, Conversation }

#[derive(Serialize, Deserialize)]
#[serde(tag = "type", rename_all = "snake_case")]
enum Request {
    Hello { client: String, client_version: String, #[serde(default)] protocol: u32 },
    Open { cwd: String, #[serde(default)] conversation_id: Option<String> },
    Prompt { text: String, #[serde(default)] context: Vec<ContextItem> },
    SendNow { text: String },
    Stop,
    Approve { id: String, allow: bool, #[serde(default)] scope: IdeApproveScope },
    Answer { id: String, answers: Vec<String> },
    SetModel { model: String },
    ListConversations,
    Resume { conversation_id: String },
    LeavePlanMode,
    ListLibrary,
    RunPrompt { name: String, #[serde(default)] inputs: std::collections::BTreeMap<String, String> },
}

// ---- settled events ----

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum DecisionSource { UserMessage, ApprovedPlan, ToolApproval, ModelRecorded }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum DecisionState { Proposed, Confirmed }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum EnvKey { WorkingRoot, Remote, Branch, ShellDialect, PathSeparator, Port(String), BuildCommand }

#[derive(Serialize, Deserialize)]
#[serde(tag = "settled", rename_all = "snake_case")]
enum SettledEvent {
    Decision { key: String, text: String, source: DecisionSource, at: u64, state: DecisionState },
    QuestionAnswer { key: String, question_id: String, question: String, selected: Vec<String>, custom: Option<String>, at: u64 },
    EnvironmentFact { key: EnvKey, value: String, evidence: String, at: u64 },
}

// ---- memory ----

#[derive(Serialize, Deserialize)]
struct MemoryObligation { what: String, at: u64 }

#[derive(Serialize, Deserialize)]
#[serde(tag = "outcome", rename_all = "snake_case")]
enum MemoryOutcome {
    Stored { what: String, at: u64 },
    Impossible { what: String, reason: String, at: u64 },
}

#[derive(Serialize, Deserialize)]
struct MemoryItem {
    #[serde(default)] id: String,
    #[serde(default)] project_id: String,
    #[serde(default)] note: String,
    #[serde(default)] author: String,
    #[serde(default)] created_at: i64,
    #[serde(default)] pinned: bool,
    #[serde(default)] mem_type: String,
}

// ---- to-do list, goal, wall note ----

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum TodoStatus { Pending, InProgress, Completed }

#[derive(Serialize, Deserialize)]
struct TodoItem { content: String, status: TodoStatus }

#[derive(Serialize, Deserialize)]
struct TodoList { items: Vec<TodoItem>, rev: u32, opened_at: u64 }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum GoalStatus { Active, Paused, Blocked, Complete }

#[derive(Serialize, Deserialize)]
struct Goal { objective: String, status: GoalStatus, rev: u32, round: u32, max_rounds: u32, armed: bool, opened_at: u64 }

#[derive(Serialize, Deserialize)]
struct WallNote { current_work: String, next_step: String, pending_jobs: String }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum WallNoteReason { HostClock, Credits, StepBudget, ContinuationCap }

// ---- questions ----

#[derive(Serialize, Deserialize)]
#[serde(tag = "end", rename_all = "snake_case")]
enum AskEnd {
    Answered { answers: Vec<AskAnswer> },
    AlreadySettled { at: u64 },
    Abandoned,
    NoAnswerer,
    Expired { after_ms: u64 },
    DelegatedCaller,
}

#[derive(Serialize, Deserialize)]
struct AskAnswer {
    id: String,
    #[serde(default)] selected: Vec<String>,
    #[serde(default, skip_serializing_if = "Option::is_none")] custom: Option<String>,
}

#[derive(Serialize, Deserialize)]
struct AskOption { label: String, description: Option<String> }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum AskIntent { Ask, PlanReview }

// ---- word sets of frame, event and request fields ----

#[derive(Serialize, Deserialize, Default, PartialEq)]
#[serde(rename_all = "snake_case")]
enum ToolOutcome { #[default] Ok, Failed, Denied }

#[derive(Serialize, Deserialize, Default, PartialEq)]
#[serde(rename_all = "snake_case")]
enum MsgSource { #[default] User, HarnessProjection }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum Modality { Text, Image, Document }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum StreamPart { Text, Reasoning }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum BillingSubject { Metered, Byok, Admin, AuthOff }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum ApprovalRequestKind { Command, BackgroundCommand, Edit, McpCall, Spawn }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum WorkerHarness { DravAgent, ClaudeCli, CodexCli, Shell }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum ApproveScope { Once, Conversation }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum DowngradeKind { Unverified, Fabricated, Promised, Unconfirmed, WordsOnly, Unviewed }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum OverBudgetKind { Silence, Thinking }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum AttemptScope { Step, Turn }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum ApprovalDecision { AllowedOnce, Rejected, Cancelled, Unavailable }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum StatusWord {
    Router, Meta, Billing, MemoryRecalled, MemorySaved, PlanMode, Calibration,
    Notice, Refusal, Steered, Compacted, ToolsSize, LeakRefused,
}

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum EvWord {
    TurnStart, StepStart, UserMessage, SystemMessage, AssistantMessage, ToolResult,
    FsObserved, TurnEnd, WallNoteWritten, Notice, CompletionDowngraded,
    CompletionCapExhausted, EmptyAnswer, LegNote, ThinkingOverBudget, RequestAttempt,
    TurnCost, CompactionStart, Prune, CompactionSummary, CompactionEnd, Spill, Settled,
    Todo, Goal, AskEnded, MemoryObligation, MemoryOutcome, JobSettled, ApprovalAsked,
    ApprovalDecided, SubagentDispatch, SubagentState, ToolProgress,
}

// ---- surface operations ----

#[derive(Serialize, Deserialize)]
#[serde(tag = "op", rename_all = "snake_case")]
enum SurfaceOp {
    Append,
    Replace { start: u64, end: u64, shadows: u64 },
    None,
}

// ---- typed notices ----

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
pub enum NudgeRung { TwoNotices, PromisesPastTheLimit }

fn is_false(b: &bool) -> bool { !*b }

#[derive(Serialize, Deserialize)]
#[serde(tag = "notice", rename_all = "snake_case")]
enum TypedNotice {
    TurnRepaired { dangling_calls: u64 },
    ToolCallClosed { name: String, call_id: String },
    LineQuarantined { at_line: u64, bytes: u64 },
    HistoryPredatesJournal { messages: u64 },
    NudgeStopped { rung: NudgeRung, #[serde(default, skip_serializing_if = "is_false")] changed: bool },
}

// The journal's twin counts in usize and bears the same type name.
mod journal_notice {
    pub use super::NudgeRung;
    use serde::{Deserialize, Serialize};
    fn is_false(b: &bool) -> bool { !*b }

    #[derive(Serialize, Deserialize)]
    #[serde(tag = "notice", rename_all = "snake_case")]
    pub enum TypedNotice {
        TurnRepaired { dangling_calls: usize },
        ToolCallClosed { name: String, call_id: String },
        LineQuarantined { at_line: usize, bytes: usize },
        HistoryPredatesJournal { messages: usize },
        NudgeStopped { rung: NudgeRung, #[serde(default, skip_serializing_if = "is_false")] changed: bool },
    }
}
use journal_notice::TypedNotice as JournalTypedNotice;

// ---- file observations ----

mod u128_text {
    use serde::{de::Error, Deserialize, Deserializer, Serializer};
    pub fn serialize<S: Serializer>(v: &u128, s: S) -> Result<S::Ok, S::Error> { s.serialize_str(&v.to_string()) }
    pub fn deserialize<'de, D: Deserializer<'de>>(d: D) -> Result<u128, D::Error> {
        let text = String::deserialize(d)?;
        text.parse::<u128>().map_err(D::Error::custom)
    }
}

#[derive(Serialize, Deserialize)]
struct FileVersion { len: u64, #[serde(with = "u128_text")] mtime_ns: u128, hash64: u64 }

#[derive(Serialize, Deserialize)]
#[serde(tag = "obs", rename_all = "snake_case")]
enum Observation { Present(FileVersion), Absent }

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum TargetScope { Local, Remote(String) }

#[derive(Serialize, Deserialize)]
struct TargetKey { scope: TargetScope, path: String }

// ---- turn records and rows ----

#[derive(Serialize, Deserialize)]
#[serde(tag = "arm", content = "text")]
enum Checkpoint { ModelWritten(String), DeterministicFloor(String) }
type CompactionCheckpoint = Checkpoint;

#[derive(Serialize, Deserialize)]
#[serde(tag = "ev", rename_all = "snake_case")]
enum RecordEvent {
    TurnStart {
        turn: u64,
        flags: String,
        #[serde(skip_serializing_if = "Option::is_none")] projections: Option<Projections>,
        #[serde(default, skip_serializing_if = "Vec::is_empty")] sections: Vec<String>,
    },
    UserMessage { text: String },
    SystemMessage { text: String },
    AssistantMessage { #[serde(default)] text: String, #[serde(default)] calls: Vec<LoggedToolCall>, #[serde(default)] usage: Usage },
    ToolResult { call_id: String, #[serde(default)] content: String, #[serde(skip_serializing_if = "Option::is_none")] error: Option<String> },
    CompactionSummary { checkpoint: CompactionCheckpoint },
    Settled { event: SettledEvent },
    Todo { list: TodoList, allow_parallel: bool },
    MemoryObligation { obligation: MemoryObligation },
    MemoryOutcome { outcome: MemoryOutcome },
}

// The row calls itself "struct Record" in messages; a flattened struct's messages use its own name.
#[derive(Serialize, Deserialize)]
struct Record { seq: u64, at: u64, #[serde(flatten)] event: RecordEvent, surface: SurfaceOp }
type JournalRow = Record;

// ---- session events: the journal's 34 and the relay's 26 ----

macro_rules! session_events {
    ($modname:ident; $($extra:tt)*) => {
        mod $modname {
            #![allow(unused_imports)]
            use super::*;
            use serde::{Deserialize, Serialize};
            #[derive(Serialize, Deserialize)]
            #[serde(tag = "ev", rename_all = "snake_case")]
            pub(crate) enum SessionEvent { $($extra)* }
        }
    };
}

session_events!(journal_events;
    TurnStart {
        turn: u64,
        flags: String,
        #[serde(skip_serializing_if = "Option::is_none")] projections: Option<Projections>,
        #[serde(default, skip_serializing_if = "Vec::is_empty")] sections: Vec<String>,
    },
    StepStart { turn: u64, step: u32 },
    UserMessage { text: String },
    SystemMessage { text: String },
    AssistantMessage { #[serde(default)] text: String, #[serde(default)] calls: Vec<LoggedToolCall>, #[serde(default)] usage: Usage },
    ToolResult { call_id: String, #[serde(default)] content: String, #[serde(skip_serializing_if = "Option::is_none")] error: Option<String> },
    FsObserved { call_id: String, target: TargetKey, observation: Observation },
    TurnEnd { turn: u64, end: JournalEndReason },
    WallNoteWritten { turn: u64, note: WallNote, #[serde(skip_serializing_if = "Option::is_none")] reason: Option<WallNoteReason> },
    Notice { notice: JournalTypedNotice },
    CompletionDowngraded { notice: String, #[serde(skip_serializing_if = "Option::is_none")] kind: Option<DowngradeKind> },
    CompletionCapExhausted { blocks: u8 },
    EmptyAnswer { attempts: u32 },
    LegNote {
        step: u32,
        #[serde(skip_serializing_if = "Option::is_none")] budget: Option<String>,
        #[serde(default)] repeat: bool,
        #[serde(default)] act_first: bool,
        #[serde(default)] synthesis: bool,
    },
    ThinkingOverBudget { elapsed_ms: u64, kind: OverBudgetKind },
    RequestAttempt { scope: AttemptScope, attempt: u32, error: String },
    TurnCost { legs: u32, input_tokens: u64, output_tokens: u64, cached_input_tokens: u64, credits_milli: u64, complete: bool },
    CompactionStart { span: [u64; 2], retain_tokens: u32, generation: u64 },
    Prune { seq: u64, before: u32, after: u32 },
    CompactionSummary { checkpoint: CompactionCheckpoint },
    CompactionEnd { outcome: AttemptOutcome },
    Spill { call_id: String, bytes: u64, pruned_to: u64 },
    Settled { event: SettledEvent },
    Todo { list: TodoList, allow_parallel: bool },
    Goal { goal: Option<Goal> },
    AskEnded { end: AskEnd },
    MemoryObligation { obligation: MemoryObligation },
    MemoryOutcome { outcome: MemoryOutcome },
    JobSettled { job_id: String, exit_code: Option<i32>, signal: Option<i32>, timed_out: bool, bytes: u64, spill: Option<String> },
    ApprovalAsked { id: String, tool: String, call_id: String, reason: String },
    ApprovalDecided { id: String, outcome: ApprovalDecision },
    SubagentDispatch { id: u64, role: String, deadline_ms: Option<u64> },
    SubagentState { id: u64, state: String, stop: Option<String> },
    ToolProgress { call_id: String, bytes_so_far: u64, tail: String },
);
use journal_events::SessionEvent;

session_events!(frame_events;
    StepStart { turn: u64, step: u32 },
    SystemMessage { text: String },
    AssistantMessage { #[serde(default)] text: String, #[serde(default)] calls: Vec<LoggedToolCall>, #[serde(default)] usage: Usage },
    WallNoteWritten { turn: u64, note: WallNote, #[serde(skip_serializing_if = "Option::is_none")] reason: Option<WallNoteReason> },
    Notice { notice: TypedNotice },
    CompletionDowngraded { notice: String, #[serde(skip_serializing_if = "Option::is_none")] kind: Option<DowngradeKind> },
    CompletionCapExhausted { blocks: u8 },
    EmptyAnswer { attempts: u32 },
    LegNote {
        step: u32,
        #[serde(skip_serializing_if = "Option::is_none")] budget: Option<String>,
        #[serde(default)] repeat: bool,
        #[serde(default)] act_first: bool,
        #[serde(default)] synthesis: bool,
    },
    ThinkingOverBudget { elapsed_ms: u64, kind: OverBudgetKind },
    RequestAttempt { scope: AttemptScope, attempt: u32, error: String },
    TurnCost { legs: u32, input_tokens: u64, output_tokens: u64, cached_input_tokens: u64, credits_milli: u64, complete: bool },
    CompactionStart { span: [u64; 2], retain_tokens: u32, generation: u64 },
    Prune { seq: u64, before: u32, after: u32 },
    CompactionSummary { checkpoint: CompactionCheckpoint },
    CompactionEnd { outcome: AttemptOutcome },
    Spill { call_id: String, bytes: u64, pruned_to: u64 },
    Settled { event: SettledEvent },
    Todo { list: TodoList, allow_parallel: bool },
    Goal { goal: Option<Goal> },
    AskEnded { end: AskEnd },
    MemoryObligation { obligation: MemoryObligation },
    MemoryOutcome { outcome: MemoryOutcome },
    ApprovalAsked { id: String, tool: String, call_id: String, reason: String },
    SubagentDispatch { id: u64, role: String, deadline_ms: Option<u64> },
    SubagentState { id: u64, state: String, stop: Option<String> },
);
use frame_events::SessionEvent as FrameSessionEvent;

// ---- wire messages ----

fn is_ok_outcome(o: &ToolOutcome) -> bool { *o == ToolOutcome::Ok }
fn is_user_source(s: &MsgSource) -> bool { *s == MsgSource::User }

#[derive(Serialize, Deserialize)]
struct WireToolCall { id: String, name: String, arguments: String }

#[derive(Serialize, Deserialize)]
struct WireImage { media_type: String, data_b64: String }

#[derive(Serialize, Deserialize)]
struct WireFile { media_type: String, data_b64: String, #[serde(default)] name: String }

#[derive(Serialize, Deserialize)]
struct WireMessage {
    role: String,
    #[serde(default)] content: String,
    #[serde(default, skip_serializing_if = "Option::is_none")] tool_call_id: Option<String>,
    #[serde(default, skip_serializing_if = "Vec::is_empty")] tool_calls: Vec<WireToolCall>,
    #[serde(default, skip_serializing_if = "Vec::is_empty")] images: Vec<WireImage>,
    #[serde(default, skip_serializing_if = "Vec::is_empty")] files: Vec<WireFile>,
    #[serde(default, skip_serializing_if = "is_ok_outcome")] outcome: ToolOutcome,
    #[serde(default, skip_serializing_if = "is_user_source")] source: MsgSource,
}

// The transcript items once, over the status and kind types each reader takes.
macro_rules! chat_items {
    ($status:ty, $kind:ty) => {
        #[derive(Serialize, Deserialize)]
        pub enum ChatItem {
        User(String),
        Images { thumbs: Vec<ImageThumb> },
        Assistant {
            text: String,
            #[serde(default)] thinking: String,
            done: bool,
            usage: Option<UsageView>,
            feedback: Option<bool>,
            #[serde(default)] think_secs: f32,
        },
        Tasks { items: Vec<TaskEntry> },
        Tool {
            title: String,
            detail: String,
            status: $status,
            #[serde(default)] output: String,
            #[serde(default, skip_serializing_if = "Option::is_none")] card: Option<String>,
        },
        Shell { command: String, output: String, exit: Option<i32> },
        Question {
            question: String,
            #[serde(default)] options: Vec<String>,
            #[serde(default)] answer: Option<String>,
            #[serde(default)] abandoned: Option<String>,
        },
        Approval {
            command: String,
            #[serde(default = "command_kind")] kind: String,
            decided: Option<bool>,
            #[serde(default, skip_serializing_if = "Option::is_none")] abandoned: Option<String>,
            #[serde(default, skip_serializing_if = "String::is_empty")] host: String,
        },
        Diff { path: String, adds: u32, dels: u32, lines: Vec<DiffLine> },
        Pdf {
            path: String,
            #[serde(default)] backend: String,
            #[serde(default)] markdown: String,
            #[serde(default)] title: String,
        },
        Audio {
            path: String,
            #[serde(default)] voice: String,
            #[serde(default)] model: String,
            #[serde(default)] chars: u64,
            #[serde(default)] bytes: u64,
            #[serde(default)] seconds_est: f32,
        },
        Notice(String),
        WorkerNote { name: String, kind: $kind, detail: String },
        Summary { text: String },
    }
    };
}

// ---- transcript items ----

mod transcript {
    use serde::{Deserialize, Serialize};

    #[derive(Serialize, Deserialize)]
    pub enum ToolStatus { Running, Ok, Failed, Denied }

    #[derive(Serialize, Deserialize)]
    #[serde(rename_all = "lowercase")]
    pub enum WorkerNoteKind { Started, Working, Complete, Blocked, Resumed, Failed }

    #[derive(Serialize, Deserialize)]
    pub struct UsageView {
        #[serde(default)] prompt_tokens: u32,
        #[serde(default)] completion_tokens: u32,
        #[serde(default)] cached_tokens: u32,
        #[serde(default)] legs: u32,
        #[serde(default)] route_reason: String,
        tool_calls: u32,
        model: String,
        context_used_pct: f32,
        files_changed: u32,
        #[serde(default)] diff_adds: u32,
        #[serde(default)] diff_dels: u32,
        commands_executed: u32,
        time_to_first_token_ms: u64,
        total_ms: u64,
        #[serde(default)] budget_capped: bool,
        #[serde(default)] ended_at_epoch: u64,
    }

    #[derive(Serialize, Deserialize)]
    pub struct ImageThumb(String, String);
    #[derive(Serialize, Deserialize)]
    pub struct TaskEntry(u8, String);
    #[derive(Serialize, Deserialize)]
    pub struct DiffLine(i8, String);

    fn command_kind() -> String { "command".to_string() }

    chat_items!(ToolStatus, WorkerNoteKind);
}
use transcript::ChatItem;

// ---- saved conversations (transcript items limited to the two text forms) ----

#[derive(Serialize, Deserialize, Default)]
#[serde(rename_all = "snake_case")]
enum ConversationSource {
    #[default]
    App,
    Orchestrator,
    Worker,
    Remote,
}

#[derive(Serialize, Deserialize)]
struct SavedWorker {
    pane: u64,
    name: String,
    harness: String,
    model: String,
    task: String,
    #[serde(default)]
    convo: String,
}

#[derive(Serialize, Deserialize)]
struct SavedPlan {
    title: String,
    markdown: String,
    #[serde(default)]
    prompt: String,
    #[serde(default)]
    status: String,
    #[serde(default)]
    file: String,
}

#[derive(Serialize, Deserialize)]
struct Handoff {
    job_id: String,
    deadline: u64,
    branch: String,
    repo: String,
    started_epoch: u64,
    cost: Option<String>,
}

#[derive(Serialize, Deserialize)]
enum SavedTextItem {
    User(String),
    Notice(String),
}

#[derive(Serialize, Deserialize)]
struct SavedConversation {
    title: String,
    created_epoch: u64,
    #[serde(default)]
    source: ConversationSource,
    #[serde(default)]
    cwd: String,
    #[serde(default)]
    updated_at: u64,
    #[serde(default)]
    orchestrator: bool,
    #[serde(default)]
    worker_panes: Vec<SavedWorker>,
    #[serde(default)]
    owner_uid: String,
    #[serde(default)]
    plan_mode: bool,
    #[serde(default)]
    plan: Option<SavedPlan>,
    #[serde(default)]
    token_ratio: f32,
    #[serde(default)]
    auto_approve_edits: bool,
    #[serde(default)]
    auto_approve_commands: bool,
    #[serde(default)]
    token_ratio_epoch: u32,
    #[serde(default)]
    handoff: Option<Handoff>,
    items: Vec<SavedTextItem>,
    #[serde(default, skip_serializing_if = "String::is_empty")]
    model: String,
}

#[derive(Serialize, Deserialize)]
struct CheckpointEnvelope {
    version: u32,
    convo: SavedConversation,
    msgs: Vec<WireMessage>,
}

// ---- saved conversations as the conversation store reads them in one pass ----
// Names (status, kind, source) and transcript items are read self-describingly: a name as a
// string or as an object whose single key is the name, so a value of any other JSON type is
// a record that does not fit (data), as the store's rules class it.

mod convo {
    use serde::de::{self, Deserializer, IgnoredAny, MapAccess, Unexpected, Visitor};
    use serde::{Deserialize, Serialize};
    use std::fmt;

    macro_rules! names {
        ($ty:ident; $($var:ident = $word:literal),* $(,)?) => {
            #[derive(Serialize)]
            pub enum $ty { $(#[serde(rename = $word)] $var),* }
            impl<'de> Deserialize<'de> for $ty {
                fn deserialize<D: Deserializer<'de>>(d: D) -> Result<Self, D::Error> {
                    const NAMES: &[&str] = &[$($word),*];
                    fn pick<E: de::Error>(s: &str) -> Result<$ty, E> {
                        match s { $($word => Ok($ty::$var),)* _ => Err(E::unknown_variant(s, NAMES)) }
                    }
                    struct V;
                    impl<'de> Visitor<'de> for V {
                        type Value = $ty;
                        fn expecting(&self, f: &mut fmt::Formatter) -> fmt::Result { f.write_str("string or map") }
                        fn visit_str<E: de::Error>(self, s: &str) -> Result<$ty, E> { pick(s) }
                        fn visit_map<A: MapAccess<'de>>(self, mut m: A) -> Result<$ty, A::Error> {
                            let k: String = match m.next_key()? {
                                Some(k) => k,
                                None => return Err(de::Error::invalid_value(Unexpected::Map, &"map with a single key")),
                            };
                            let v = pick(&k)?;
                            m.next_value::<()>()?;
                            if m.next_key::<IgnoredAny>()?.is_some() {
                                return Err(de::Error::invalid_value(Unexpected::Map, &"map with a single key"));
                            }
                            Ok(v)
                        }
                    }
                    d.deserialize_any(V)
                }
            }
        };
    }

    names!(ToolStatus; Running = "Running", Ok = "Ok", Failed = "Failed", Denied = "Denied");
    names!(WorkerNoteKind; Started = "started", Working = "working", Complete = "complete",
        Blocked = "blocked", Resumed = "resumed", Failed = "failed");
    names!(ConversationSource; App = "app", Orchestrator = "orchestrator", Worker = "worker", Remote = "remote");
    impl Default for ConversationSource {
        fn default() -> Self { ConversationSource::App }
    }

    use crate::transcript::{DiffLine, ImageThumb, TaskEntry, UsageView};

    fn command_kind() -> String { "command".to_string() }

    mod body {
        use super::*;
        chat_items!(ToolStatus, WorkerNoteKind);
    }

    #[derive(Serialize)]
    #[serde(transparent)]
    pub struct Item(body::ChatItem);
    impl<'de> Deserialize<'de> for Item {
        fn deserialize<D: Deserializer<'de>>(d: D) -> Result<Self, D::Error> {
            struct V;
            impl<'de> Visitor<'de> for V {
                type Value = Item;
                fn expecting(&self, f: &mut fmt::Formatter) -> fmt::Result { f.write_str("enum ChatItem") }
                fn visit_str<E: de::Error>(self, s: &str) -> Result<Item, E> {
                    body::ChatItem::deserialize(de::value::StrDeserializer::<E>::new(s)).map(Item)
                }
                fn visit_map<A: MapAccess<'de>>(self, mut m: A) -> Result<Item, A::Error> {
                    let name: String = match m.next_key()? {
                        Some(k) => k,
                        None => return Err(de::Error::invalid_type(Unexpected::Map, &"enum")),
                    };
                    if !ITEM_NAMES.contains(&name.as_str()) {
                        return Err(de::Error::unknown_variant(&name, ITEM_NAMES));
                    }
                    m.next_value_seed(Body(&name)).map(Item)
                }
            }
            d.deserialize_any(V)
        }
    }

    const ITEM_NAMES: &[&str] = &["User", "Images", "Assistant", "Tasks", "Tool", "Shell", "Question", "Approval",
        "Diff", "Pdf", "Audio", "Notice", "WorkerNote", "Summary"];

    // The body under the item's one key, read by serde_json itself (object or array form).
    struct Body<'a>(&'a str);
    impl<'de, 'a> de::DeserializeSeed<'de> for Body<'a> {
        type Value = body::ChatItem;
        fn deserialize<D: Deserializer<'de>>(self, d: D) -> Result<body::ChatItem, D::Error> {
            body::ChatItem::deserialize(OneKey { name: self.0, de: d })
        }
    }
    struct OneKey<'a, D> { name: &'a str, de: D }
    impl<'de, 'a, D: Deserializer<'de>> Deserializer<'de> for OneKey<'a, D> {
        type Error = D::Error;
        fn deserialize_any<V: Visitor<'de>>(self, _v: V) -> Result<V::Value, D::Error> {
            Err(de::Error::custom("only an enum"))
        }
        fn deserialize_enum<V: Visitor<'de>>(self, _n: &'static str, _vs: &'static [&'static str], v: V)
            -> Result<V::Value, D::Error> {
            v.visit_enum(self)
        }
        serde::forward_to_deserialize_any! {
            bool i8 i16 i32 i64 i128 u8 u16 u32 u64 u128 f32 f64 char str string bytes byte_buf option unit
            unit_struct newtype_struct seq tuple tuple_struct map struct identifier ignored_any
        }
    }
    impl<'de, 'a, D: Deserializer<'de>> de::EnumAccess<'de> for OneKey<'a, D> {
        type Error = D::Error;
        type Variant = Var<D>;
        fn variant_seed<S: de::DeserializeSeed<'de>>(self, seed: S) -> Result<(S::Value, Var<D>), D::Error> {
            let v = seed.deserialize(de::value::StrDeserializer::<D::Error>::new(self.name))?;
            Ok((v, Var(self.de)))
        }
    }
    struct Var<D>(D);
    impl<'de, D: Deserializer<'de>> de::VariantAccess<'de> for Var<D> {
        type Error = D::Error;
        fn unit_variant(self) -> Result<(), D::Error> { <()>::deserialize(self.0) }
        fn newtype_variant_seed<T: de::DeserializeSeed<'de>>(self, seed: T) -> Result<T::Value, D::Error> {
            seed.deserialize(self.0)
        }
        fn tuple_variant<V: Visitor<'de>>(self, len: usize, v: V) -> Result<V::Value, D::Error> {
            self.0.deserialize_tuple(len, v)
        }
        fn struct_variant<V: Visitor<'de>>(self, fields: &'static [&'static str], v: V) -> Result<V::Value, D::Error> {
            self.0.deserialize_struct("", fields, v)
        }
    }

    #[derive(Serialize, Deserialize)]
    pub struct Handoff {
        job_id: String,
        deadline: u64,
        branch: String,
        repo: String,
        started_epoch: u64,
        #[serde(default)]
        cost: Option<String>,
    }

    #[derive(Serialize, Deserialize)]
    pub struct SavedConversation {
        title: String,
        created_epoch: u64,
        #[serde(default)] source: ConversationSource,
        #[serde(default)] cwd: String,
        #[serde(default)] updated_at: u64,
        #[serde(default)] orchestrator: bool,
        #[serde(default)] worker_panes: Vec<crate::SavedWorker>,
        #[serde(default)] owner_uid: String,
        #[serde(default)] plan_mode: bool,
        #[serde(default)] plan: Option<crate::SavedPlan>,
        #[serde(default)] token_ratio: f32,
        #[serde(default)] auto_approve_edits: bool,
        #[serde(default)] auto_approve_commands: bool,
        #[serde(default)] token_ratio_epoch: u32,
        #[serde(default)] handoff: Option<Handoff>,
        items: Vec<Item>,
        #[serde(default, skip_serializing_if = "String::is_empty")] model: String,
    }
}

// ---- driver ----

fn run<T: DeserializeOwned + Serialize>(path: &str, input: &[u8]) -> String {
    let read: Result<T, serde_json::Error> = match path {
        "value" => match serde_json::from_slice::<serde_json::Value>(input) {
            Ok(v) => serde_json::from_value::<T>(v),
            Err(e) => Err(e),
        },
        "held" => match serde_json::from_slice::<Content>(input) {
            Ok(c) => T::deserialize(ContentDeserializer::<serde_json::Error>::new(c)),
            Err(e) => Err(e),
        },
        "str" => match std::str::from_utf8(input) {
            Ok(text) => serde_json::from_str::<T>(text),
            Err(_) => return "err oracle: not UTF-8".to_string(),
        },
        _ => serde_json::from_slice::<T>(input),
    };
    let record = match read {
        Ok(r) => r,
        Err(e) => return format!("err {} {}", category(&e), e),
    };
    let written = match path {
        "tovalue" => serde_json::to_value(&record).and_then(|v| serde_json::to_string(&v)),
        "pretty" => serde_json::to_string_pretty(&record)
            .and_then(|p| serde_json::to_string(&p)),
        _ => serde_json::to_string(&record),
    };
    match written {
        Ok(text) => format!("ok {}", text),
        Err(e) => format!("err write failed: {}", e),
    }
}

// Messages quote words as they are, line feeds included: keep each answer on its line.
fn one_line(s: &str) -> String {
    let mut out = String::with_capacity(s.len());
    for ch in s.chars() {
        match ch {
            '\\' => out.push_str("\\\\"),
            '\n' => out.push_str("\\n"),
            '\r' => out.push_str("\\r"),
            c => out.push(c),
        }
    }
    out
}

fn category(e: &serde_json::Error) -> &'static str {
    match e.classify() {
        serde_json::error::Category::Io => "io",
        serde_json::error::Category::Syntax => "syntax",
        serde_json::error::Category::Data => "data",
        serde_json::error::Category::Eof => "eof",
    }
}

fn unhex(s: &str) -> Option<Vec<u8>> {
    if s.len() % 2 != 0 {
        return None;
    }
    (0..s.len())
        .step_by(2)
        .map(|i| u8::from_str_radix(s.get(i..i + 2)?, 16).ok())
        .collect()
}

macro_rules! types {
    ($ty:expr, $path:expr, $input:expr; $($name:ident),* $(,)?) => {
        match $ty {
            $(stringify!($name) => run::<$name>($path, $input),)*
            "Value" => run::<serde_json::Value>($path, $input),
            "f64" => run::<f64>($path, $input),
            "u32" => run::<u32>($path, $input),
            "u64" => run::<u64>($path, $input),
            "i64" => run::<i64>($path, $input),
            "String" => run::<String>($path, $input),
            other => format!("err oracle: unknown type {}", other),
        }
    };
}

fn answer(line: &str) -> String {
    let mut parts = line.splitn(3, ' ');
    let ty = parts.next().unwrap_or("");
    let path = parts.next().unwrap_or("");
    let input = match unhex(parts.next().unwrap_or("")) {
        Some(bytes) => bytes,
        None => return "err oracle: bad hex".to_string(),
    };
    if !matches!(path, "text" | "str" | "value" | "held" | "tovalue" | "pretty") {
        return format!("err oracle: unknown path {}", path);
    }
    match ty {
        "ConvoConversation" => return run::<convo::SavedConversation>(path, &input),
        "ConvoItem" => return run::<convo::Item>(path, &input),
        "ConvoPlan" => return run::<SavedPlan>(path, &input),
        "ConvoWorker" => return run::<SavedWorker>(path, &input),
        "ConvoHandoff" => return run::<convo::Handoff>(path, &input),
        "ConvoUsage" => return run::<transcript::UsageView>(path, &input),
        "IdeEvent" => return run::<ide_events::Event>(path, &input),
        _ => {}
    }
    types!(ty, path, &input;
        EndReason, JournalEndReason, AbortCause, BlockKind, CompactionReason, AttemptOutcome,
        Projections, RuntimeContext, LoggedToolCall, Usage, ContextItem, LineRange, Request,
        SettledEvent, DecisionSource, DecisionState, EnvKey,
        MemoryObligation, MemoryOutcome, MemoryItem,
        TodoList, TodoItem, TodoStatus, Goal, GoalStatus, WallNote, WallNoteReason,
        AskEnd, AskAnswer, AskOption, AskIntent,
        ToolOutcome, MsgSource, Modality, StreamPart, BillingSubject, ApprovalRequestKind,
        WorkerHarness, ApproveScope, DowngradeKind, OverBudgetKind, AttemptScope,
        ApprovalDecision, StatusWord, EvWord,
        SurfaceOp, NudgeRung, TypedNotice, JournalTypedNotice, FileVersion, Observation, TargetScope,
        TargetKey, CompactionCheckpoint, RecordEvent, JournalRow, SessionEvent, FrameSessionEvent,
        WireToolCall, WireImage, WireFile, WireMessage, ChatItem,
        SavedConversation, CheckpointEnvelope,
    )
}

fn main() {
    let stdin = std::io::stdin();
    let stdout = std::io::stdout();
    let mut out = BufWriter::new(stdout.lock());
    for line in stdin.lock().lines() {
        let line = match line {
            Ok(l) => l,
            Err(_) => break,
        };
        let reply = one_line(&answer(line.trim_end_matches('\r')));
        if writeln!(out, "{}", reply).is_err() {
            break;
        }
    }
    let _ = out.flush();
}

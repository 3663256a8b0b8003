#pragma once
// Thread bodies and line readers that other parts of the program start: the background job's
// output pump, the conversation export worker, the editor session's input reader, and the
// collector of search hits.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "agent/harness/job_output.h"
#include "drav/core/channel.h"
#include "drav/core/result.h"
#include "drav/platform/command.h"

namespace drav::relay {

// A buffered reader over a descriptor it owns.
class FdReader {
 public:
  FdReader(platform::UniqueFd fd, std::size_t capacity);
  // The buffered bytes, refilled from the descriptor when none are left; empty at the end.
  // Errors carry errno; an interrupted read is reported, not retried.
  std::expected<std::string_view, int> fill();
  void consume(std::size_t n) { begin_ += n; }
  // Frees the buffer and closes the descriptor.
  void close();
  // Frees the buffer and gives the descriptor back unclosed.
  int release();

 private:
  platform::UniqueFd fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t capacity_ = 0, begin_ = 0, end_ = 0;
};

inline constexpr std::size_t kPumpBuffer = 8'192;

// Every line of the reader into the output, in order, until the end or a read error (which
// is returned); a partial line is handed over first. The reader is closed before returning.
drav::Status pump_job_output_lines(FdReader& reader, JobOutput& out);
// The pump over a job's output pipe; its error goes to the log.
void job_output_pump_thread(std::shared_ptr<JobOutput> out, platform::UniqueFd pipe);

// Runs the export with the path and the two options (mask secrets, replace paths) and sends
// its outcome as the only message; a receiver already gone drops it.
template <class Outcome>
void export_worker_thread(core::Sender<Outcome> tx, std::string path, bool mask_secrets, bool replace_paths,
                          const std::function<Outcome(const std::string&, bool, bool)>& export_fn) {
  (void)tx.send(export_fn(path, mask_secrets, replace_paths));  // a receiver already gone drops it
}

namespace editor_input {
struct Line {
  std::string text;
  bool operator==(const Line&) const = default;
};
struct TooLong {
  std::uint64_t count = 0;
  bool operator==(const TooLong&) const = default;
};
struct Closed {
  bool operator==(const Closed&) const = default;
};
}  // namespace editor_input
struct EditorInput : std::variant<editor_input::Line, editor_input::TooLong, editor_input::Closed> {
  using variant::variant;
};

inline constexpr std::size_t kEditorLineLimit = 4'194'304;

struct BoundedLine {
  enum class Kind { Line, TooLong, End, Error };
  Kind kind = Kind::End;
  std::string text;         // Line
  std::uint64_t count = 0;  // TooLong: the line's bytes before its "\n"
  int error = 0;            // Error: errno
};
// One line of at most `limit` bytes; a longer one is read to its end and only counted.
BoundedLine read_bounded_line(FdReader& reader, std::size_t limit);

// The reader over a descriptor (not owned): a message per line, then Closed, unless the
// receiver went away first.
void read_editor_input(int fd, core::Sender<EditorInput> tx);
// The editor session's reader over standard input, held for the thread's whole life.
void editor_input_reader_thread(core::Sender<EditorInput> tx);


}  // namespace drav::relay

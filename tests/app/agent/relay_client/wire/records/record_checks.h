#pragma once
// Table checks shared by the record tests: every row is read from JSON text and from a parsed
// value, and must give the same record (written back as given) or the same failure message.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drav/core/json/document.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"

namespace drav::test {

// A failure message without the text reader's " at line L column C" (read by hand: <regex>
// would cost every file of this folder seconds of compile).
inline std::string without_position(const std::string& s) {
  auto digits_before = [&](std::size_t end) {
    std::size_t b = end;
    while (b > 0 && s[b - 1] >= '0' && s[b - 1] <= '9') --b;
    return b;
  };
  const std::size_t col = digits_before(s.size());
  if (col == s.size()) return s;
  constexpr std::string_view kColumn = " column ", kLine = " at line ";
  if (col < kColumn.size() || s.compare(col - kColumn.size(), kColumn.size(), kColumn) != 0) return s;
  const std::size_t line_end = col - kColumn.size();
  const std::size_t line = digits_before(line_end);
  if (line == line_end || line < kLine.size() || s.compare(line - kLine.size(), kLine.size(), kLine) != 0) return s;
  return s.substr(0, line - kLine.size());
}

// Bytes as the JSON oracle takes them on its input lines.
inline std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// One answer line of the oracle with its \\, \n and \r written back as the bytes.
inline std::string oracle_unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The lines of a program's answer, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < out.size();) {
    auto nl = out.find('\n', start);
    if (nl == std::string::npos) nl = out.size();
    lines.push_back(out.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// want: the failure message, or "=" followed by the compact text the record writes back.
struct Row {
  std::string input;
  std::string want;
};

inline std::string reads_as(std::string written) { return "=" + written; }

// Reads text through all three paths: the text itself, a held part of a parsed document (as an
// enclosing record's reader meets it) and a parsed value. The value path is skipped for inputs
// with a repeated key, where it keeps the last value on purpose.
template <class T>
void check_rows(const std::vector<Row>& rows, bool value_path = true) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    auto text = json::from_json<T>(row.input);
    json::Document doc;
    auto root = doc.parse(row.input);
    ASSERT_TRUE(root.has_value());
    auto held = json::from_json<T>(**root);
    if (held && text) {
      EXPECT_EQ(json::to_json(*held), json::to_json(*text)) << "(held part)";
    } else if (!held && !text) {
      EXPECT_EQ(held.error().text(), without_position(text.error().text())) << "(held part)";
    } else {
      ADD_FAILURE() << "held part and text disagree";
    }
    auto parsed = json::parse_value(row.input);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    auto value = json::from_json_value<T>(*parsed);
    if (row.want.starts_with("=")) {
      ASSERT_TRUE(text.has_value()) << text.error().text();
      EXPECT_EQ(json::to_json(*text), row.want.substr(1));
      if (value_path) {
        ASSERT_TRUE(value.has_value()) << value.error().text();
        EXPECT_TRUE(*value == *text);
      }
    } else {
      ASSERT_FALSE(text.has_value()) << "read as " << json::to_json(*text);
      EXPECT_EQ(text.error().category, json::Category::Data);
      EXPECT_EQ(without_position(text.error().text()), row.want);
      if (value_path) {
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error().text(), row.want) << "(value path)";
      }
    }
  }
}

// The failure message of the text path (position dropped), or "" when the text reads.
template <class T>
std::string text_error(const std::string& input) {
  auto r = json::from_json<T>(input);
  return r ? std::string() : without_position(r.error().text());
}

// Runs a program with `input` on its stdin and returns what it printed; stdin is fed from a
// thread so neither side can block the other.
inline std::optional<std::string> pipe_through(const std::vector<std::string>& argv, const std::string& input) {
  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0) return std::nullopt;
  if (pipe2(from_child, O_CLOEXEC) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  signal(SIGPIPE, SIG_IGN);
  std::thread feeder([fd = to_child[1], &input] {
    std::size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(fd, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  std::string out;
  char buf[1 << 15];
  ssize_t n;
  while ((n = read(from_child[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(from_child[0]);
  feeder.join();
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// Python's own json module reads each text (one per line) keeping object pairs in order and
// answers with the keys of every object, in document order: "a,b;c,d" for {"a":{"c":1,"d":2},"b":3}.
inline std::vector<std::string> python_key_orders(const std::vector<std::string>& texts) {
  static const char* script =
      "import json, sys\n"
      "class Obj(list): pass\n"
      "def walk(v, out):\n"
      "    if isinstance(v, Obj):\n"
      "        out.append(','.join(k for k, _ in v))\n"
      "        for _, x in v: walk(x, out)\n"
      "    elif isinstance(v, list):\n"
      "        for x in v: walk(x, out)\n"
      "for line in sys.stdin:\n"
      "    try:\n"
      "        doc = json.loads(line, object_pairs_hook=Obj)\n"
      "    except ValueError as e:\n"
      "        print('!' + str(e)); continue\n"
      "    out = []\n"
      "    walk(doc, out)\n"
      "    print(';'.join(out))\n";
  std::string input;
  for (const auto& t : texts) input += t + "\n";
  auto out = pipe_through({"/usr/bin/python3", "-c", script}, input);
  std::vector<std::string> lines;
  if (!out) return lines;
  std::size_t start = 0;
  while (start < out->size()) {
    auto nl = out->find('\n', start);
    if (nl == std::string::npos) nl = out->size();
    lines.push_back(out->substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Each written text parses in Python with its keys in the expected order.
inline void expect_python_key_orders(const std::vector<std::pair<std::string, std::string>>& written_and_order) {
  std::vector<std::string> texts;
  for (const auto& [t, o] : written_and_order) texts.push_back(t);
  auto got = python_key_orders(texts);
  ASSERT_EQ(got.size(), texts.size()) << "python3 did not answer";
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(got[i], written_and_order[i].second) << texts[i];
}

}  // namespace drav::test

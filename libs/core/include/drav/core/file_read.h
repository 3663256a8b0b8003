#pragma once
// The one routine that reads a file whole. The open never waits: a FIFO, socket or device
// lying where a file was expected is refused at once instead of blocking the caller.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "drav/core/result.h"

namespace drav::core {

// The file as fstat saw it right after the open.
struct FileFacts {
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::uint32_t mtime_nsec = 0;
};

// The whole content of a regular file. Errors carry the system's kind ("open <path>: …",
// "read <path>: …"); a folder is IsADirectory, any other file that is not regular
// InvalidInput.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// read_whole_file for a file that must stay small: one larger than `max_bytes` (by its size
// at the open, or by what a growing file yields) is refused as FileTooLarge, its message
// "<size> bytes", without being read whole.
Result<std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// read_whole_file, refusing content that is not valid UTF-8 (InvalidData).
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// The same reading for content too large to hold: hands the bytes to `chunk` piece by
// piece, then gives the file's facts. A failed read may follow chunks already handed over.
Result<FileFacts> read_file_chunks(const std::filesystem::path& path,
                                   const std::function<void(std::span<const char>)>& chunk);

}  // namespace drav::core

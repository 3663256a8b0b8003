#include "agent/ui/cards/downloads_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

#include "agent/harness/text_helpers.h"
#include "agent/ui/helpers/link_feedback.h"
#include "drav/core/unicode.h"

namespace drav::agent {

namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

// XDG_DOWNLOAD_DIR="$HOME/…" or an absolute path, as xdg-user-dirs writes it.
std::optional<std::filesystem::path> xdg_download_dir(const std::string& home) {
  std::filesystem::path config = env("XDG_CONFIG_HOME").value_or(home + "/.config");
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = core::trim(line);
    constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
    if (!l.starts_with(kKey)) continue;
    l.remove_prefix(kKey.size());
    if (l.size() < 2 || l.front() != '"' || l.back() != '"') return std::nullopt;
    l = l.substr(1, l.size() - 2);
    if (l.starts_with("$HOME")) return std::filesystem::path(home + std::string(l.substr(5)));
    if (l.starts_with("/")) return std::filesystem::path(l);
    return std::nullopt;
  }
  return std::nullopt;
}

std::string file_name_of(const std::filesystem::path& p) {
  std::string name = p.filename().string();
  return name.empty() ? "download" : name;
}

std::string saving_failed(const std::string& name, std::string_view why) {
  return "Couldn't save " + name + " to Downloads \xE2\x80\x94 " + std::string(why);
}

// Copies the whole source into the target; false with errno set.
bool copy_bytes(int from, int to) {
  for (;;) {
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t(1) << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return false;
  }
  // File systems without the kernel copy: plain reads and writes from where it stopped.
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buf + done, std::size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<std::filesystem::path> downloads_folder() {
  if (auto profile = env("USERPROFILE")) return std::filesystem::path(*profile) / "Downloads";
  auto home = env("HOME");
  if (!home) return std::nullopt;
  if (auto xdg = xdg_download_dir(*home)) return xdg;
  return std::filesystem::path(*home) / "Downloads";
}

std::string save_copy_in_folder(const std::filesystem::path& source, const std::filesystem::path& folder,
                                const ChosenNameHook& chosen) {
  const std::string name = file_name_of(source);
  Fd src{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (src.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return name + " is no longer on disk";
    return saving_failed(name, std::strerror(errno));
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "Couldn't open your Downloads folder \xE2\x80\x94 " + ec.message();
  // Each taken name is skipped on the next look, so this ends after at most the 1,000 names.
  for (int attempt = 0; attempt <= 1000; ++attempt) {
    auto target = relay::unique_path_in_folder(folder, name);
    if (!target) break;
    if (chosen) chosen(*target);
    Fd dst{::open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (dst.fd < 0) {
      if (errno == EEXIST) continue;
      return saving_failed(name, std::strerror(errno));
    }
    if (!copy_bytes(src.fd, dst.fd)) {
      const int err = errno;
      ::unlink(target->c_str());  // no half file left behind
      return saving_failed(name, std::strerror(err));
    }
    return "Saved " + target->filename().string() + " to Downloads";
  }
  return "Too many copies of " + name + " in Downloads already";
}

void copy_to_downloads(const std::filesystem::path& source, NoticeFn notice) {
  if (!notice) notice = [](std::string t) { push_toast(std::move(t)); };
  auto folder = downloads_folder();
  if (!folder) {
    notice("Couldn't find your Downloads folder");
    return;
  }
  try {
    std::thread([source, folder = *folder, notice] { notice(save_copy_in_folder(source, folder)); }).detach();
  } catch (const std::system_error&) {
    notice(saving_failed(file_name_of(source), "could not start a worker"));
  }
}

}  // namespace drav::agent

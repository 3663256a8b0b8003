/*
 * Turns a local folder into installed skills. install_imported_skill finds the candidate folders,
 * passes each to test_skill, which also lists and hashes its files, and gathers the results as
 * PlannedSkill values; no skill is copied until the whole plan has passed. The records go into the
 * library state first and install_one copies the folders afterwards, so a failed copy has to be
 * followed by putting the old records back. The hash, the limits and the copy all work from one
 * file listing, which is why hash_skill_folder can hand that listing out.
 */
#include "library/skill_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "drav/core/file_read.h"
#include "drav/platform/process_tree.h"
#include "library/builtin_skills.h"
#include "library/cache.h"
#include "library/create.h"
#include "library/folders.h"
#include "library/frontmatter.h"
#include "library/settings_file.h"

namespace drav::library {
namespace fs = std::filesystem;

namespace {

// An error with an OS code gets the system's wording; a zero code means there is none, so the
// general text for the kind stands in.
std::string error_text(const Error& e) {
  return e.os_code ? system_error_text(e.os_code) : std::string(io_kind_description(e.kind));
}

// One skill that passed its checks, with all install_one needs to copy it. test_skill fills
// everything but the record's source label and time, which are stamped once the whole plan is
// known.
struct PlannedSkill {
  fs::path from;
  std::string name;
  std::string description;
  std::vector<std::string> files;  // relative, '/' between parts, in listing order
  fs::path dest;
  std::string key;
  ImportRecord record;
};

// Every file of the skill, depth first in name order; links, and more than the limits allow,
// refuse the whole skill.
std::optional<std::string> list_import_files(const fs::path& root, const fs::path& dir, std::vector<std::string>& files,
                                             std::uintmax_t& total) {
  std::vector<std::string> names;
  std::error_code ec;
  // The loop ends on an error as well as at the end, so ec has to be looked at before the names
  // are used; a half-read folder must not pass as a complete one.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) return fmt::format("Drav could not read {} ({}).", dir.string(), ec.message());
  // Directory order differs between file systems. Sorting makes the listing, and so the hash built
  // from it, the same for the same files.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // An import record is left out at every level, so a source that was itself imported does not
    // bring its old record along. It also keeps the hash of an installed folder equal to that of
    // its source, though the installed one has a record added.
    if (name == ".git" || name == ".drav-import.json") continue;
    const fs::path entry = dir / name;
    struct stat st {};
    // lstat reports a link itself and not its target, which the link test below depends on.
    if (::lstat(entry.c_str(), &st) != 0) return fmt::format("Drav could not read {} ({}).", entry.string(), system_error_text(errno));
    if (S_ISLNK(st.st_mode)) return fmt::format("{} is a link, and a skill is plain files.", entry.string());
    if (S_ISDIR(st.st_mode)) {
      if (auto bad = list_import_files(root, entry, files, total)) return bad;
      continue;
    }
    // The counters run across the whole recursion, so the limits hold for the skill and not per
    // folder. Both are tested after the file is added: 500 files pass and the 501st refuses the
    // skill; exactly 10,485,760 bytes pass and one more does not.
    total += static_cast<std::uintmax_t>(st.st_size);
    std::string rel = entry.lexically_relative(root).generic_string();
    std::replace(rel.begin(), rel.end(), '\\', '/');
    files.push_back(std::move(rel));
    if (files.size() > kImportedSkillFilesMax)
      return fmt::format("{} has more than {} files.", root.string(), kImportedSkillFilesMax);
    if (total > kImportedSkillBytesMax) return fmt::format("{} is larger than 10 MB.", root.string());
  }
  return std::nullopt;
}

// Reads every file into memory, then fingerprints path, content, path, content in listing order.
// With the paths included, renaming a file changes the hash even when no content does.
Result<std::string> content_hash(const fs::path& root, const std::vector<std::string>& files) {
  std::vector<std::string> bytes;
  bytes.reserve(files.size());
  for (const std::string& rel : files) {
    auto read = core::read_whole_file(root / rel, kImportedSkillBytesMax);
    if (!read) return fail(fmt::format("Drav could not read {} ({}).", (root / rel).string(), error_text(read.error())), read.error().kind);
    bytes.push_back(std::move(*read));
  }
  // The parts are views into `files` and `bytes`, so they are built only after the last read, when
  // neither vector will grow or move its strings again.
  std::vector<std::string_view> parts;
  parts.reserve(files.size() * 2);
  for (std::size_t i = 0; i < files.size(); ++i) {
    parts.emplace_back(files[i]);
    parts.emplace_back(bytes[i]);
  }
  return fingerprint_parts(parts);
}

// A missing, unreadable or unparsable record counts as no record, which makes test_skill treat the
// folder as the user's own and leave it alone.
bool holds_import_record(const fs::path& dir) {
  auto text = core::read_utf8_file(dir / ".drav-import.json");
  return text && ImportRecord::deserialize(*text).has_value();
}

// Checks one folder and plans its install without writing anything. The checks run from cheap to
// costly: size, front matter, name and description come before the hash, which reads every file.
Result<PlannedSkill> test_skill(const fs::path& f, const fs::path& skills_dir,
                                const LibrarySettings& settings) {
  const fs::path m = f / "SKILL.md";
  std::error_code ec;
  const auto size = fs::file_size(m, ec);
  if (ec) return fail(fmt::format("{} has no SKILL.md.", f.string()));
  // Tested before the read so that an oversized file is not loaded first; 65,536 bytes still pass.
  if (size > kSkillFileBytesMax) return fail(fmt::format("{} is larger than 64 KB.", m.string()));
  auto text = core::read_utf8_file(m);
  if (!text) return fail(fmt::format("Drav could not read {} ({}).", m.string(), error_text(text.error())), text.error().kind);
  const SplitMarkdown split = split_front_matter(*text);
  auto name = front_matter_get(split.front_matter, "name");
  if (!name) return fail(fmt::format("{}: the front matter has no `name`.", m.string()));
  if (auto bad = validate_library_name(*name)) return fail(fmt::format("{}: {}", m.string(), *bad));
  const std::string folder_name = f.filename().string();
  // The folder name must match exactly, case included: a folder "Notes" whose front matter says
  // "notes" is refused. The installed folder and the library key both come from this name.
  if (*name != folder_name)
    return fail(
        fmt::format("{}: the name \"{}\" is not its folder's name (\"{}\").", m.string(), *name, folder_name));
  PlannedSkill p;
  p.from = f;
  p.name = *name;
  p.description = front_matter_get(split.front_matter, "description").value_or("");
  if (auto bad = check_skill_description(p.description)) return fail(fmt::format("{}: {}", m.string(), *bad));
  // The listing that was hashed is also the list install_one copies, so files added to the source
  // later are not picked up.
  auto hash = hash_skill_folder(f, &p.files);
  if (!hash) return std::unexpected(hash.error());
  p.record.sha256 = std::move(*hash);
  p.key = item_key(LibraryKind::skill, p.name);
  p.dest = skills_dir / p.name;
  // symlink_status does not follow links, so even a dangling link occupies the name. An occupied
  // name may be replaced when the settings list it as imported or the folder carries a valid
  // record; either sign is enough, so losing one of them does not block a new import.
  if (fs::symlink_status(p.dest, ec).type() != fs::file_type::not_found &&
      !settings.imported.contains(p.key) && !holds_import_record(p.dest))
    return fail(fmt::format(
        "You already have a skill named \"{}\" ({}); Drav will not replace your own. Rename or remove it first.", p.name,
        p.dest.string()));
  return p;
}

// Copies one regular file without following a link at either end, keeping its permission bits.
std::optional<std::string> copy_plain_file(const fs::path& from, const fs::path& to) {
  // O_NOFOLLOW makes the open fail if the last component is a link, and O_NONBLOCK keeps it from
  // hanging on a FIFO that has no writer. The file type is then checked on the open descriptor, so
  // it applies to what will really be read.
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return system_error_text(errno);
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(in);
    return system_error_text(err);
  }
  // O_EXCL refuses an existing target, so nothing is overwritten. The mask keeps the nine
  // permission bits, such as the execute bit of a script, and drops set-user-ID, set-group-ID and
  // sticky; the process umask still applies.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    // Saved first because close may change errno.
    const int err = errno;
    ::close(in);
    return system_error_text(err);
  }
  std::optional<std::string> failed;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed = system_error_text(errno);
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked, so the rest of the block is offered again from `done`
    // on.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        failed = system_error_text(errno);
        break;
      }
      done += w;
    }
    if (failed) break;
  }
  ::close(in);
  // Some file systems report a failed write only at close, so its result counts too, unless an
  // earlier error already explains the failure.
  if (::close(out) != 0 && !failed) failed = system_error_text(errno);
  return failed;
}

// Writes the serialized record to a new file with the same partial-write and close handling as
// copy_plain_file. O_EXCL makes it fail if the file already exists.
std::optional<std::string> write_record_file(const fs::path& file, const ImportRecord& record) {
  const std::string text = record.serialize();
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return system_error_text(errno);
  std::optional<std::string> failed;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      failed = system_error_text(errno);
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  if (::close(fd) != 0 && !failed) failed = system_error_text(errno);
  return failed;
}

// Into a staging folder beside its place, then renamed over an earlier import, so the name
// always holds a whole copy.
std::optional<std::string> install_one(const PlannedSkill& p) {
  const fs::path& d = p.dest;
  const fs::path parent = d.parent_path();
  if (parent.empty()) return std::string("Drav could not find the skills folder.");
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return fmt::format("Drav could not create {} ({}).", parent.string(), ec.message());
  const std::string pid = std::to_string(platform::process_id());
  const std::string leaf = d.filename().string();
  // The staging folder shares a parent with the destination, so the final rename normally stays
  // within one file system. For a skill "notes" and process 4242 it is ".notes.importing-4242".
  const fs::path staging = parent / ("." + leaf + ".importing-" + pid);
  fs::remove_all(staging, ec);
  // create_directory returns false without an error when the folder already exists, so a leftover
  // that could not be removed also stops the install here.
  if (!fs::create_directory(staging, ec) || ec) return fmt::format("Drav could not copy the skill ({}).", ec.message());
  // Hides the library's own fail inside this function: it removes the staging folder and returns
  // the message, so use it for every failure after staging exists.
  auto fail = [&](std::string message) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return std::optional<std::string>(std::move(message));
  };
  if (auto bad = write_record_file(staging / ".drav-import.json", p.record))
    return fail(fmt::format("Drav could not write the import record ({}).", *bad));
  for (const std::string& rel : p.files) {
    const fs::path to = staging / rel;
    fs::create_directories(to.parent_path(), ec);
    if (ec) return fail(fmt::format("Drav could not copy the skill ({}).", ec.message()));
    if (auto bad = copy_plain_file(p.from / rel, to)) return fail(fmt::format("Drav could not copy {} ({}).", rel, *bad));
  }
  if (fs::symlink_status(d, ec).type() == fs::file_type::not_found) {
    fs::rename(staging, d, ec);
    if (ec) return fail(fmt::format("Drav could not install {} ({}).", d.string(), ec.message()));
    return std::nullopt;
  }
  // A rename cannot replace a folder that has content, so the earlier import is moved aside first
  // and deleted only once the new one is in place.
  const fs::path old = parent / ("." + leaf + ".replaced-" + pid);
  fs::remove_all(old, ec);
  fs::rename(d, old, ec);
  if (ec) return fail(fmt::format("Drav could not replace {} ({}).", d.string(), ec.message()));
  fs::rename(staging, d, ec);
  if (ec) {
    const std::string why = ec.message();
    std::error_code ignored;
    // Puts the earlier import back under its name. The error shown is the one that stopped the
    // install, hence the copy of its text.
    fs::rename(old, d, ignored);
    return fail(fmt::format("Drav could not install {} ({}).", d.string(), why));
  }
  // The new skill is already in place, so a failure to delete the old copy does not fail the
  // install.
  fs::remove_all(old, ec);
  return std::nullopt;
}

// The folder as its own last component names it: no trailing separator.
fs::path without_trailing_separator(const fs::path& p) {
  // "skills/notes/" normalizes to a path with an empty last component and becomes "skills/notes".
  // Without this, test_skill would compare the skill's name with an empty folder name. A root path
  // is left as it is.
  fs::path out = p.lexically_normal();
  if (out.filename().empty() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
  return out;
}

}  // namespace

Result<std::string> hash_skill_folder(const fs::path& folder, std::vector<std::string>* files) {
  std::vector<std::string> listed;
  std::uintmax_t total = 0;
  if (auto bad = list_import_files(folder, folder, listed, total)) return fail(*bad);
  auto hash = content_hash(folder, listed);
  // `files` is touched only on success; on failure the caller's vector keeps what it had.
  if (hash && files) *files = std::move(listed);
  return hash;
}

std::string system_error_text(int err) { return std::error_code(err, std::system_category()).message(); }

std::string no_skill_found_message(std::string_view source) {
  return fmt::format("No skill was found in {} (a skill is a folder with a SKILL.md).", source);
}

void find_skill_folders(const fs::path& dir, int depth, std::vector<fs::path>& out) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  // A folder that cannot be read in full adds nothing, and the search goes on with its siblings.
  if (ec) return;
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  for (const fs::path& entry : entries) {
    if (entry.filename() == ".git") continue;
    // Links to folders are skipped, so the search cannot run in circles through them.
    const fs::file_status st = fs::symlink_status(entry, ec);
    if (ec || st.type() != fs::file_type::directory) continue;
    if (fs::is_regular_file(entry / "SKILL.md", ec)) {
      out.push_back(entry);
      continue;
    }
    // The first call has depth 0 and looks at the direct children; depth 3 looks at the fourth
    // level and goes no deeper. So a/b/c/d can be found but a/b/c/d/e cannot.
    if (depth < 3) find_skill_folders(entry, depth + 1, out);
  }
}

InstalledSkills install_imported_skill(const fs::path& source, std::string_view label, bool project,
                                       const std::optional<fs::path>& folder) {
  const fs::path root = without_trailing_separator(source);
  std::vector<fs::path> found;
  std::error_code ec;
  // A source that is itself a skill is taken alone; its subfolders are not searched for more.
  if (fs::is_regular_file(root / "SKILL.md", ec)) found.push_back(root);
  else find_skill_folders(root, 0, found);
  if (found.empty()) return fail(no_skill_found_message(label));
  auto skills_dir = project_library_dir(project, folder, "skills");
  if (!skills_dir) return std::unexpected(skills_dir.error());
  const LibrarySettings settings = load_library_state().settings;

  std::vector<PlannedSkill> plan;
  std::set<std::string> names;
  // One bad skill refuses the whole import, and at this point nothing has been recorded or copied.
  for (const fs::path& f : found) {
    auto planned = test_skill(f, *skills_dir, settings);
    if (!planned) return std::unexpected(planned.error());
    // The search can return a/notes and b/notes, which would both install to the same folder.
    if (!names.insert(planned->name).second)
      return fail(fmt::format("Two skills in {} are both named \"{}\".", label, planned->name));
    plan.push_back(std::move(*planned));
  }

  // Whole seconds keep fractions out of the formatted time. All skills of one import share this
  // stamp.
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::string stamp = fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", now);
  for (PlannedSkill& p : plan) {
    p.record.imported_from = std::string(label);
    p.record.imported_at = stamp;
  }
  // What each key held before this import, so a skill that never got installed can have it back.
  struct Before {
    std::optional<ImportRecord> record;
    bool enabled = false, disabled = false;
  };
  std::map<std::string, Before> before;
  // The old values are taken in the same update that overwrites them, from the state being changed
  // and not from the `settings` loaded earlier. If the update fails, no skill has been copied yet.
  if (auto failed = update_library_state([&](LibrarySettings& s) {
        for (const PlannedSkill& p : plan) {
          Before& b = before[p.key];
          if (auto it = s.imported.find(p.key); it != s.imported.end()) b.record = it->second;
          b.enabled = s.enabled.contains(p.key);
          b.disabled = s.disabled.contains(p.key);
          record_skill_import(s, p.key, p.record);
        }
      }))
    return fail(*failed);

  std::vector<LibraryItem> installed;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const PlannedSkill& p = plan[i];
    if (auto failed = install_one(p)) {
      // The skills installed so far stay; this one and the rest go back to their records from
      // before, so library.json never lists an import that is not on disk.
      (void)update_library_state([&](LibrarySettings& s) {
        // With three skills and a failure on the second, i is 1: the entries at 1 and 2 are put
        // back and the one at 0 keeps its new record. A key without an earlier record is erased.
        for (std::size_t j = i; j < plan.size(); ++j) {
          const Before& b = before[plan[j].key];
          if (b.record) s.imported.insert_or_assign(plan[j].key, *b.record);
          else s.imported.erase(plan[j].key);
          if (b.enabled) s.enabled.insert(plan[j].key);
          if (b.disabled) s.disabled.insert(plan[j].key);
        }
      });
      return fail(*failed);
    }
    LibraryItem item;
    item.name = p.name;
    item.description = p.description;
    item.files = list_skill_files(p.dest, "scripts");
    item.path = p.dest;
    item.imported_from = p.record.imported_from;
    item.imported_at = p.record.imported_at;
    item.sha256 = p.record.sha256;
    item.enabled = false;
    item.kind = LibraryKind::skill;
    item.source = project ? LibrarySource::project : LibrarySource::user;
    installed.push_back(std::move(item));
  }
  // Makes later listings read the library again, so they include the new skills.
  expire_library_caches();
  return installed;
}

// A skill's path may be a single markdown file or a folder. "x/notes.md" is returned as it is,
// with the extension matched in either case, while "x/notes" gives "x/notes/SKILL.md". Other kinds
// of item return their path unchanged.
std::optional<fs::path> skill_file_of(const LibraryItem& item) {
  if (item.source != LibrarySource::user && item.source != LibrarySource::project) return std::nullopt;
  if (!item.path) return std::nullopt;
  if (item.kind != LibraryKind::skill) return *item.path;
  if (ascii_iequal(item.path->extension().string(), ".md")) return *item.path;
  return *item.path / "SKILL.md";
}

}  // namespace drav::library

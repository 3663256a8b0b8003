// Download, checksum and installer against a loopback release server, sha256sum and a stub
// installer.
#include "drav/update/apply.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "support/loopback_server.h"
#include "update/release_fixture.h"

namespace drav::update {
namespace {

namespace fs = std::filesystem;
using test::AssetEntry;

// Gets the reference hash from the system's own tool, so the code under test isn't checked against
// itself. The first 64 characters of the output are the hex digest; if the command can't start,
// the result is empty. The path goes inside single quotes and so must not hold one.
std::string sha256sum_of(const fs::path& p) {
  std::string out;
  if (FILE* f = ::popen(("sha256sum -b '" + p.string() + "'").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    ::pclose(f);
  }
  return out.substr(0, 64);
}

// Gives each test a loopback release server, a private temporary folder and a stub installer. A
// test fills files_ through serve or publish_unsigned, calls apply, and then checks the returned
// path or error, the requests made and the folders left behind. The handler runs on the server's
// thread, so files_ and requested_ are shared under mutex_.
class UpdateDownload : public test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.unset_env("DRAV_UPDATE_API");
    temp_home_.unset_env("DRAV_UPDATE_BASE");
    // Puts the download folders under tmp_, where download_folders looks for them.
    temp_home_.set_env("TMPDIR", tmp_.path().string());
    // Writes its arguments one per line to a side file and renames it at the end, so a waiting
    // test that sees the .args file sees it complete.
    installer_ = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n";
    server_.routes().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard g(mutex_);
      requested_.push_back(req.path);
      auto it = files_.find(req.path);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, req.path.ends_with(".json") ? "application/json" : "application/octet-stream");
    });
    server_.start();
    // Built after start, since the addresses carry the server's port. 0.1.55 is the running
    // version that releases are compared with.
    endpoints_ = {server_.url(""), server_.url("/latest.json"), "https://storage.invalid", "0.1.55"};
  }
  void serve(const std::string& path, std::string body) {
    std::lock_guard g(mutex_);
    files_[path] = std::move(body);
  }
  // Hands over the list and empties it, so each call covers the requests since the one before.
  std::vector<std::string> requested() {
    std::lock_guard g(mutex_);
    return std::exchange(requested_, {});
  }
  // Runs the whole update on the stable channel for an ARM64 machine, keeping only each progress
  // step's variant index; repeated calls go on adding to events_.
  Result<fs::path> apply() {
    return apply_update_logged(UpdateChannel::Stable, true, trust_, endpoints_,
                               [this](const ApplyProgress& p) { events_.push_back(p.index()); });
  }
  std::vector<fs::path> download_folders() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp_.path()))
      if (e.path().filename().string().rfind("drav-update-", 0) == 0) out.push_back(e.path());
    return out;
  }
  // An unsigned release of the stub installer and a checksums file for it.
  void publish_unsigned(const std::string& sums_text, const std::string& sums_name = "app-windows-arm64-setup.exe.sha256") {
    // The document has no signature, so the hash has to come from the listed checksums file. That
    // file is served at /dl/sums whatever name the release gives it.
    serve("/dl/app-windows-arm64-setup.exe", installer_);
    serve("/dl/sums", sums_text);
    serve("/channels/stable.json",
          R"({"tag_name":"v0.2.0","assets":[{"name":"app-windows-arm64-setup.exe","browser_download_url":")" +
              server_.url("/dl/app-windows-arm64-setup.exe") + R"("},{"name":")" + sums_name +
              R"(","browser_download_url":")" + server_.url("/dl/sums") + R"("}]})");
  }
  // The unnamed stream closes at the end of its statement, so the bytes are written out before
  // sha256sum reads them.
  std::string installer_hash() {
    const fs::path f = tmp_ / "hash-me";
    std::ofstream(f, std::ios::binary) << installer_;
    const std::string h = sha256sum_of(f);
    fs::remove(f);
    return h;
  }

  test::TempDir tmp_;
  test::LoopbackServer server_;
  UpdateEndpoints endpoints_;
  UpdateTrust trust_;
  std::string installer_;
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> requested_;
  std::vector<std::size_t> events_;
};

// A line counts if it starts with 64 hex digits and names the file, after any spaces, tabs and
// stars; the digest comes back in lower case. A 63-digit digest or one with a g is passed over,
// and a line for other.exe doesn't stop the search, so the b digest on the next line is found.
TEST_F(UpdateDownload, SumLines) {
  const std::string h(64, 'a');
  const std::string H(64, 'A');
  struct Case {
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {h + "  *app.exe\n", h},
      {"\n" + h + "  app.exe\n", h},
      {H + " app.exe\r\n", h},
      {h.substr(1) + "  app.exe\n", std::nullopt},
      {h + "  other.exe\n" + std::string(64, 'b') + "\t**app.exe", std::string(64, 'b')},
      {"app.exe\n", std::nullopt},
      {std::string(63, 'a') + "g  app.exe\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_sum_line(c.text, "app.exe"), c.want) << c.text;
}

TEST_F(UpdateDownload, UnsignedReleaseVerifiedByPublishedChecksums) {
  // sha256sum's own binary-mode line, upper-cased.
  std::string line = installer_hash() + "  *app-windows-arm64-setup.exe\n";
  for (std::size_t i = 0; i < 64; ++i) line[i] = char(std::toupper(static_cast<unsigned char>(line[i])));
  publish_unsigned("\n" + line);
  const auto got = apply();
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->filename(), "app-windows-arm64-setup.exe");
  EXPECT_EQ(test::read_all(*got), installer_);
  // The checksums text is kept beside the installer byte for byte, under a fixed name although the
  // release called it .sha256.
  EXPECT_EQ(test::read_all(got->parent_path() / "SHA256SUMS"), "\n" + line);
  struct stat st {};
  ASSERT_EQ(::stat(got->parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(got->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(got->parent_path().parent_path(), tmp_.path());
  EXPECT_EQ(got->parent_path().filename().string().rfind("drav-update-" + std::to_string(::getpid()) + "-", 0), 0u);
  // Started, Downloading (one or more), Verifying, Applying, Done.
  ASSERT_GE(events_.size(), 5u);
  EXPECT_EQ(events_.front(), 0u);
  EXPECT_EQ(events_[1], 1u);
  // The number of Downloading steps depends on how the body arrives, so only the first two and the
  // last three events are pinned. The size check above keeps end() - 3 inside the vector.
  EXPECT_EQ(std::vector<std::size_t>(events_.end() - 3, events_.end()), (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_FALSE(fs::exists(temp_home_.data_home() / "drav" / "update-state.json"));  // unsigned: nothing recorded
}

TEST_F(UpdateDownload, FailuresRemoveTheFolder) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::string want;
  } cases[] = {
      {"mismatch", [&] { publish_unsigned(std::string(64, '0') + "  app-windows-arm64-setup.exe\n"); },
       "checksum mismatch \u2014 refusing to apply a corrupt download"},
      {"not covered", [&] { publish_unsigned(std::string(64, '0') + "  other.exe\n"); },
       "the release checksums don't cover this download"},
      {"asset 404",
       [&] {
         // The text x doesn't cover the installer, yet the expected error is the 404: the download
         // fails before the checksums are judged.
         publish_unsigned("x");
         files_.erase("/dl/app-windows-arm64-setup.exe");
       },
       "download failed (HTTP 404)"},
      {"no checksums",
       [&] {
         // Nothing is served at this address, so the expected message also shows that the lack of
         // checksums stops the update before any download.
         serve("/channels/stable.json", R"({"tag_name":"v0.2.0","assets":[{"name":"a-windows-setup.exe",)"
                                        R"("browser_download_url":"http://127.0.0.1:1/x"}]})");
       },
       "this release doesn't publish checksums \u2014 update from the release page instead"},
      {"no asset", [&] { serve("/channels/stable.json", R"({"tag_name":"v0.2.0","assets":[]})"); },
       "no downloadable build for this platform \u2014 use the release page"},
      {"not newer", [&] { serve("/channels/stable.json", R"({"tag_name":"v0.1.55"})"); }, "no update is available"},
      {"check fails", [&] { files_.clear(); }, "could not check for updates: update server answered HTTP 404"},
  };
  for (const auto& c : cases) {
    {
      // The lock ends with this block because serve takes the same mutex in setup, and a
      // std::mutex can't be locked twice by one thread.
      std::lock_guard g(mutex_);
      files_.clear();
    }
    c.setup();
    const auto got = apply();
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().message, c.want) << c.what;
    EXPECT_TRUE(download_folders().empty()) << c.what;
  }
}

TEST_F(UpdateDownload, EnforcingRefusesAnUnsignedRelease) {
  // With enforcement on, even a matching checksum doesn't help, as the update is refused while the
  // manifest is checked.
  trust_.enforce = true;
  publish_unsigned(installer_hash() + "  app-windows-arm64-setup.exe\n");
  const auto got = apply();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "could not check for updates: the release manifest is not signed by Drav \u2014 refusing it");
  EXPECT_EQ(requested(), (std::vector<std::string>{"/channels/stable.json"}));  // nothing downloaded
}

TEST_F(UpdateDownload, SignedReleaseUsesTheSignedChecksumAndRecordsTheState) {
  test::TempDir keys;
  test::MinisignKey key(keys.path(), "stable");
  trust_ = {temp_home_.data_home() / "drav" / "update-state.json", key.key(), std::nullopt, true};
  auto publish = [&](const std::string& sum) {
    const std::vector<AssetEntry> assets{{"app-windows-arm64-setup.exe", sum, server_.url("/dl/app-windows-arm64-setup.exe")},
                                         {"SHA256SUMS", std::string(64, 'e'), server_.url("/dl/sums")}};
    const std::string sig = key.sign(test::payload_for("v0.2.0", 9, assets));
    serve("/channels/stable.json", test::manifest_json("v0.2.0", "9", assets, &sig));
    serve("/dl/app-windows-arm64-setup.exe", installer_);
    serve("/dl/sums", installer_hash() + "  app-windows-arm64-setup.exe\n");  // ignored when signed
  };
  // The signed digest is wrong while /dl/sums holds the right one, so the failure shows that the
  // signed value decides.
  publish(std::string(64, 'd'));
  auto got = apply();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "checksum mismatch \u2014 the download is not the build Drav signed; refusing it");
  EXPECT_FALSE(fs::exists(*trust_.state_path));
  // Throws away the first run's requests, so the list below belongs to the second run alone.
  // /dl/sums is missing from it because a signed release brings its digest in the manifest.
  requested();
  publish(installer_hash());
  got = apply();
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(requested(), (std::vector<std::string>{"/channels/stable.json", "/dl/app-windows-arm64-setup.exe"}));
  EXPECT_EQ(test::read_all(*trust_.state_path), "{\n  \"sequence\": 9,\n  \"version\": \"v0.2.0\"\n}");
  // A state that cannot be written is logged, and the installer is still handed over.
  fs::remove(*trust_.state_path);
  // A non-empty directory at the state path can't be opened for writing or replaced by a file.
  fs::create_directories(*trust_.state_path / "in-the-way");
  test::CaughtLog caught;
  got = apply();
  ASSERT_TRUE(got) << got.error().message;
  bool warned = false;
  for (const auto& l : caught.take())
    if (l.rfind("WARN drav_update: could not record the applied manifest: ", 0) == 0) warned = true;
  EXPECT_TRUE(warned);
}

TEST_F(UpdateDownload, SizeCap) {
  // Zero bytes, made on the fly so no 400 MiB string is held.
  auto provide = [](std::size_t size, bool announce) {
    return [size, announce](const httplib::Request&, httplib::Response& res) {
      // One shared 64 KiB block serves the whole body. The offset doesn't matter, as every byte is
      // zero.
      static const std::string block(65536, '\0');
      // Announcing gives the client a Content-Length to judge up front; the chunked form doesn't,
      // so the cap can only be noticed while bytes arrive.
      if (announce) {
        res.set_content_provider(size, "application/octet-stream",
                                 [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                   (void)offset;
                                   return sink.write(block.data(), std::min(length, block.size()));
                                 });
      } else {
        res.set_chunked_content_provider("application/octet-stream",
                                         [size](std::size_t offset, httplib::DataSink& sink) {
                                           if (offset >= size) {
                                             sink.done();
                                             return true;
                                           }
                                           return sink.write(block.data(), std::min(size - offset, block.size()));
                                         });
      }
    };
  };
  test::LoopbackServer big;
  big.routes().Get("/exact", provide(kDownloadCap, true));
  big.routes().Get("/exact-chunked", provide(kDownloadCap, false));
  big.routes().Get("/over", provide(kDownloadCap + 1, true));
  big.routes().Get("/over-chunked", provide(kDownloadCap + 1, false));
  big.start();
  const fs::path dest = tmp_ / "big.bin";
  struct Case {
    const char* path;
    std::optional<std::string> want;
    bool file_made;
  } cases[] = {
      {"/exact", std::nullopt, true},
      {"/exact-chunked", std::nullopt, true},
      {"/over", "update file is implausibly large \u2014 aborting", false},
      {"/over-chunked", "download exceeded the size cap \u2014 aborting", true},
  };
  for (const auto& c : cases) {
    fs::remove(dest);
    std::uint64_t last = 0;
    std::optional<std::uint64_t> total;
    const auto failed = download_update(big.url(c.path), dest, [&](const ApplyProgress& p) {
      if (auto* d = std::get_if<ApplyDownloading>(&p)) {
        last = d->done;
        total = d->total;
      }
    });
    EXPECT_EQ(failed, c.want) << c.path;
    // An announced size over the cap is refused before the file is created. The chunked body is
    // cut off midway, so a partial file stays and removing it is up to the caller.
    EXPECT_EQ(fs::exists(dest), c.file_made) << c.path;
    if (!c.want) {
      EXPECT_EQ(fs::file_size(dest), kDownloadCap) << c.path;
      EXPECT_EQ(last, kDownloadCap) << c.path;
      EXPECT_EQ(total.has_value(), std::string(c.path) == "/exact") << c.path;
    } else if (c.file_made) {
      EXPECT_LE(fs::file_size(dest), kDownloadCap) << c.path;  // the chunk over the cap is not written
    }
  }
  fs::remove(dest);
}

// Bodies around the sizes the download gathers before writing: every byte lands, in order,
// whether the server sends it in small pieces or in one.
TEST_F(UpdateDownload, VariedBodiesLandUnchanged) {
  std::string body(3 * (1 << 20) + 12345, '\0');
  // A fixed-seed xorshift sequence: the same bytes on each run, and varied enough that swapped
  // pieces change the hash, which a body of zeros would not show.
  std::uint32_t x = 2463534242u;
  for (char& c : body) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  const fs::path source = tmp_ / "source.bin";
  std::ofstream(source, std::ios::binary) << body;
  test::LoopbackServer pieces;
  // The body is 3,158,073 bytes, so 1000 gives 3159 pieces, 1 MiB gives four and 5 MiB sends it
  // whole.
  for (const std::size_t piece : {std::size_t(1000), std::size_t(1) << 20, std::size_t(5) << 20})
    pieces.routes().Get("/in-" + std::to_string(piece), [&body, piece](const httplib::Request&, httplib::Response& res) {
      // The handlers keep a reference to body, which is declared before the server and so outlives
      // it.
      res.set_chunked_content_provider("application/octet-stream", [&body, piece](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
          sink.done();
          return true;
        }
        return sink.write(body.data() + offset, std::min(piece, body.size() - offset));
      });
    });
  pieces.start();
  const fs::path dest = tmp_ / "got.bin";
  // dest isn't removed between rounds, so each download also has to replace the file the last one
  // left.
  for (const char* path : {"/in-1000", "/in-1048576", "/in-5242880"}) {
    const auto failed = download_update(pieces.url(path), dest, nullptr);
    EXPECT_EQ(failed, std::nullopt) << path;
    EXPECT_EQ(fs::file_size(dest), body.size()) << path;
    EXPECT_EQ(sha256sum_of(dest), sha256sum_of(source)) << path;
  }
}

TEST_F(UpdateDownload, TheInstallerStartsWithTheSilentSwitches) {
  const fs::path stub = tmp_ / "setup.exe";
  std::ofstream(stub) << installer_;
  fs::permissions(stub, fs::perms::owner_all);
  ASSERT_EQ(launch_installer(stub), std::nullopt);
  const fs::path args = tmp_ / "setup.exe.args";
  // The stub runs as a separate process, so the test polls for its output every 20 ms and gives up
  // after 30 seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(args) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(test::read_all(args), "/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/FORCECLOSEAPPLICATIONS\n");
  EXPECT_EQ(launch_installer(tmp_ / "missing.exe"), std::string(std::strerror(ENOENT)));
}

}  // namespace
}  // namespace drav::update

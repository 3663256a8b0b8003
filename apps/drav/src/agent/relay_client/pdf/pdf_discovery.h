#pragma once
// Which PDF makers are installed: a Chromium-family browser, Brave, wkhtmltopdf and
// WeasyPrint. Runs nothing; reads the environment and asks the file system.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace drav::relay {

struct PdfConverters {
  std::vector<std::string> probed;
  std::optional<std::filesystem::path> chrome;
  std::optional<std::filesystem::path> wkhtmltopdf;
  std::optional<std::filesystem::path> weasyprint;
  std::optional<std::filesystem::path> brave;
  std::optional<std::string> snap_name;
};

// What the search reads, so tests can hand in their own environment and roots.
struct DiscoverySources {
  std::function<std::optional<std::string>(const std::string&)> env;
  std::function<std::optional<std::string>()> captured_path;
  // Registry look-up of an App Paths key's default value; nothing where there is no registry.
  std::function<std::optional<std::string>(int root, const std::string& subkey)> app_path_value;
  std::filesystem::path snap_root = "/snap";
  std::vector<std::filesystem::path> fallback_dirs = {"/opt/homebrew/bin", "/usr/local/bin"};
};

// The process's own environment, the login shell's PATH, no registry.
DiscoverySources system_discovery_sources();

PdfConverters find_pdf_converters_from(const DiscoverySources& sources);
PdfConverters find_pdf_converters();

// The snap package a browser path runs from, when it is snap-confined (empty optional
// inside: confined but nameless).
std::optional<std::optional<std::string>> snap_confinement(const std::filesystem::path& browser,
                                                           const std::filesystem::path& snap_root);

}  // namespace drav::relay

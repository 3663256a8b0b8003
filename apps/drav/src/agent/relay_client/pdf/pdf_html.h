#pragma once
// The printable HTML page of a Markdown report: stylesheet inside, local images as data
// URIs, coloured code, callout quotes and status chips. Also the status and callout rules
// that the built-in maker's markup shares.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace drav::relay {

extern const std::string_view PDF_PAGE_CSS;

// Largest local image embedded in the page.
inline constexpr std::uintmax_t kPageImageLimit = 3'000'000;

enum class ChipColor { Red, Amber, Blue, Green };
enum class CalloutKind { None, Error, Warn, Success };

std::string html_escape(std::string_view text);
void append_html_escaped(std::string& out, std::string_view text);
std::string html_image_tag(std::string_view src, std::string_view alt, const std::filesystem::path& base_folder);
std::string html_attr_value(std::string_view tag, std::string_view name);
CalloutKind callout_kind(std::string_view text);
std::optional<ChipColor> status_chip_kind(std::string_view text);
std::optional<std::string> chip_class(std::string_view text);
// Label (trimmed, case kept) and the untrimmed value after the first ':'.
std::optional<std::pair<std::string, std::string>> split_status_line(std::string_view text);

// Only the headings (levels 1 to 3) and images of one raw HTML fragment, rewritten.
std::string reduce_raw_html(std::string_view fragment, const std::filesystem::path& base_folder);
// Appends a rendered body with the callout class added to each "<blockquote>".
void append_with_callouts(std::string& out, std::string_view body);

// The whole page with no stop; the PDF tool builds it through markdown_to_html_within.
std::string markdown_to_html(std::string_view content, std::string_view title,
                             const std::filesystem::path& base_folder);

// What ends a page build early, as it ends a maker's run: the turn's cancel flag and a time
// limit. Checked between code lines and between the document's pieces.
struct PageBuildStop {
  const std::atomic<bool>* cancel = nullptr;
  std::chrono::milliseconds limit = std::chrono::milliseconds::max();
};
enum class PageBuildEnd { Built, Cancelled, TimedOut };
// The page, or nothing with `end` saying why the build stopped.
std::optional<std::string> markdown_to_html_within(std::string_view content, std::string_view title,
                                                   const std::filesystem::path& base_folder,
                                                   const PageBuildStop& stop, PageBuildEnd& end);

std::string base64_encode(std::string_view bytes);

}  // namespace drav::relay

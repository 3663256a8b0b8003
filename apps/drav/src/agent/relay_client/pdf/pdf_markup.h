#pragma once
// The Markdown report as the built-in typesetting engine's markup, with the local images
// that the markup embeds, and the compile of that markup with the program's fonts.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/result.h"
#include "drav/typeset/typeset.h"

namespace drav::relay {

using typeset::MarkupImage;

// Largest local image the markup embeds; exactly this many bytes is accepted.
inline constexpr std::uintmax_t kMarkupImageLimit = 3'145'728;

struct TypesetMarkup {
  std::string markup;
  std::vector<MarkupImage> images;
};

extern const std::string_view kMarkupPreamble;

std::string markup_escape(std::string_view text);
std::string markup_string_escape(std::string_view text);
std::optional<std::string> status_badge_markup(std::string_view text);

TypesetMarkup markdown_to_typeset_markup(std::string_view markdown, std::string_view title,
                                         const std::filesystem::path& base_folder);

// The next value the image counter hands out (tests).
std::uint64_t peek_markup_image_counter();

// The engine's name, which begins its error texts.
inline constexpr std::string_view kTypesetEngineName = "drav-typeset";

// The markup to PDF bytes with the seven fonts; the text of a compile or export error.
Result<std::string> compile_markup_pdf(std::string_view markup,
                                       const std::vector<MarkupImage>& images);

}  // namespace drav::relay

#pragma once
// The create_pdf tool's body: the agent's Markdown to a PDF file through the first maker
// that works (a headless browser, wkhtmltopdf, WeasyPrint, Brave, the built-in engine).
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/relay_client/pdf/pdf_discovery.h"
#include "agent/relay_client/pdf/pdf_exec.h"
#include "drav/core/result.h"

namespace drav::relay {

enum class PdfBackend { Chrome, Wkhtmltopdf, Weasyprint, Brave, Builtin };

std::string_view pdf_backend_name(PdfBackend b);

// What create_pdf asks of the machine, replaceable in tests.
struct PdfToolHooks {
  std::function<PdfConverters()> discover;
  std::function<std::optional<std::string>()> forced_backend;  // DRAV_PDF_BACKEND
  std::chrono::milliseconds run_limit = kPdfRunLimit;
};

PdfToolHooks default_pdf_tool_hooks();

// The automatic order for the makers found: browser, converters, Brave, then the built-in.
std::vector<PdfBackend> automatic_pdf_order(const PdfConverters& found);

// Success: the name of the maker that wrote `output_path`. Failure: the text for the model.
Result<std::string> create_pdf(std::string_view content, std::string_view title,
                               const std::filesystem::path& base_folder,
                               const std::filesystem::path& output_path,
                               const std::atomic<bool>& cancel);
Result<std::string> create_pdf_with(std::string_view content, std::string_view title,
                                    const std::filesystem::path& base_folder,
                                    const std::filesystem::path& output_path,
                                    const std::atomic<bool>& cancel, const PdfToolHooks& hooks);

}  // namespace drav::relay

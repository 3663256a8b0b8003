// The program's side of the PDF module: found beside the running program, loaded once on
// first use and kept for the rest of the run (cairo and glib do not survive an unload).
#include <filesystem>

#include "drav/core/shared_library.h"
#include "pdf_module.h"

namespace drav::typeset {
namespace {

struct Loaded {
  const PdfModule* module = nullptr;
  std::string problem;
};

Loaded load_from(const std::filesystem::path& path) {
  Loaded out;
  auto library = core::open_shared_library(path.c_str());
  if (!library) {
    out.problem = std::move(library.error().message);
    return out;
  }
  using Entry = const PdfModule* (*)();
  auto entry = reinterpret_cast<Entry>(core::library_symbol(*library, kPdfModuleEntry));
  const PdfModule* module = entry ? entry() : nullptr;
  if (!module || module->abi != kPdfModuleAbi) {
    out.problem = path.string() + " belongs to another build";
    return out;
  }
  out.module = module;
  return out;
}

Loaded load() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return Loaded{nullptr, "cannot find the program's folder"};
  // Only beside the program: a module is code, and no other folder is ours to trust.
  return load_from(exe.parent_path() / kPdfModuleFile);
}

const Loaded& loaded() {
  static const Loaded once = load();
  return once;
}

}  // namespace

std::string_view symbol_font_bytes() {
  const Loaded& l = loaded();
  return l.module ? l.module->symbol_font() : std::string_view{};
}

std::string_view liberation_font_bytes(int face) {
  const Loaded& l = loaded();
  return l.module ? l.module->liberation_font(face) : std::string_view{};
}

Result<std::string> compile_markup_pdf(std::string_view markup, const std::vector<MarkupImage>& images,
                                       const FontFiles& toolkit_fonts, const CodeColorizer& colorize) {
  const Loaded& l = loaded();
  if (!l.module) return fail(std::string(kEngineName) + " pdf export: " + l.problem);
  return l.module->compile(markup, images, toolkit_fonts, colorize);
}

namespace testing {
std::string pdf_module_problem(const std::filesystem::path& path) {
  Loaded l = load_from(path);
  return l.module ? std::string() : l.problem;
}
}  // namespace testing

}  // namespace drav::typeset

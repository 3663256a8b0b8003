#pragma once
// The compile's private font world: the seven files, registered under the families the
// markup names, and nothing from the system.
#include <pango/pango.h>

#include <filesystem>
#include <string>

#include "drav/typeset/typeset.h"

namespace drav::typeset {

class FontWorld {
 public:
  explicit FontWorld(const FontFiles& toolkit);
  ~FontWorld();
  FontWorld(const FontWorld&) = delete;
  FontWorld& operator=(const FontWorld&) = delete;

  PangoContext* context() const { return context_; }
  bool ok() const { return context_ != nullptr; }

 private:
  void* config_ = nullptr;  // FcConfig
  PangoFontMap* map_ = nullptr;
  PangoContext* context_ = nullptr;
};

}  // namespace drav::typeset

// Prints "<name> <width>x<height> <hash>" of the pointer shape shown on $DISPLAY right now.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdio>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  XFixesCursorImage* img = XFixesGetCursorImage(d);
  if (!img) return 1;
  // FNV-1a over the pixels, so two shapes compare without their names.
  std::uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < int(img->width) * int(img->height); ++i) {
    h ^= std::uint32_t(img->pixels[i]);
    h *= 1099511628211ull;
  }
  std::printf("%s %ux%u %016llx\n", img->name && *img->name ? img->name : "-", unsigned(img->width),
              unsigned(img->height), static_cast<unsigned long long>(h));
  XFree(img);
  XCloseDisplay(d);
  return 0;
}

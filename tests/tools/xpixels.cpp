// Reads the X screen's pixels for the window scripts, far faster than dumping a shot as text:
//   xpixels count WxH+X+Y R G B [R G B ...]  -> "n mean_x mean_y" of the pixels of those colours
//   xpixels rows  WxH+X+Y R G B [R G B ...]  -> one "y n min_x max_x" line per row holding any
//   xpixels at X Y                           -> "R G B" of that pixel
//   xpixels near D WxH+X+Y R G B [...]       -> as count, each channel within D of a colour
//   xpixels hash  WxH+X+Y                    -> a hash of the area's pixels, to see it change
// Points are screen points; the area is clipped to the screen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

struct Area {
  int w = 0, h = 0, x = 0, y = 0;
};

bool parse_area(const char* s, Area& a) { return std::sscanf(s, "%dx%d+%d+%d", &a.w, &a.h, &a.x, &a.y) == 4; }

int shift_of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

int usage() {
  std::fputs("usage: xpixels count|rows WxH+X+Y R G B [R G B ...] | xpixels at X Y | xpixels hash WxH+X+Y | "
             "xpixels near D WxH+X+Y R G B ...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view mode = argv[1];
  Area a;
  std::vector<unsigned> colours;
  int near = 0;
  if (mode == "at") {
    if (argc != 4) return usage();
    a = {1, 1, std::atoi(argv[2]), std::atoi(argv[3])};
  } else if (mode == "hash") {
    if (argc != 3 || !parse_area(argv[2], a)) return usage();
  } else if (mode == "count" || mode == "rows" || mode == "near") {
    // near takes its tolerance first; the rest reads as count's.
    const int first = mode == "near" ? 3 : 2;
    if (mode == "near") {
      if (argc < 3) return usage();
      near = std::atoi(argv[2]);
    }
    if (argc < first + 4 || (argc - first - 1) % 3 != 0 || !parse_area(argv[first], a)) return usage();
    for (int i = first + 1; i + 2 < argc; i += 3)
      colours.push_back(unsigned(std::atoi(argv[i])) << 16 | unsigned(std::atoi(argv[i + 1])) << 8 |
                        unsigned(std::atoi(argv[i + 2])));
  } else {
    return usage();
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fputs("xpixels: no X display\n", stderr);
    return 1;
  }
  const Window root = DefaultRootWindow(d);
  XWindowAttributes ra{};
  XGetWindowAttributes(d, root, &ra);
  // Clipped to the screen, as a crop of a root shot is.
  int x0 = a.x < 0 ? 0 : a.x, y0 = a.y < 0 ? 0 : a.y;
  int x1 = a.x + a.w > ra.width ? ra.width : a.x + a.w, y1 = a.y + a.h > ra.height ? ra.height : a.y + a.h;
  if (x1 <= x0 || y1 <= y0) {
    if (mode == "count" || mode == "near") std::puts("0 0 0");
    if (mode == "hash") std::puts("0");
    XCloseDisplay(d);
    return mode == "at" ? 1 : 0;
  }
  XImage* img = XGetImage(d, root, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
  if (!img) {
    std::fputs("xpixels: cannot read the screen\n", stderr);
    XCloseDisplay(d);
    return 1;
  }
  const int rs = shift_of(img->red_mask), gs = shift_of(img->green_mask), bs = shift_of(img->blue_mask);
  const unsigned long rm = img->red_mask >> rs, gm = img->green_mask >> gs, bm = img->blue_mask >> bs;
  // Scaled to 8 bits a channel, whatever the visual's depth.
  auto rgb = [&](int x, int y) {
    const unsigned long p = XGetPixel(img, x, y);
    auto ch = [](unsigned long v, unsigned long m) { return m ? unsigned(v * 255 / m) : 0u; };
    return ch((p >> rs) & rm, rm) << 16 | ch((p >> gs) & gm, gm) << 8 | ch((p >> bs) & bm, bm);
  };
  if (mode == "at") {
    const unsigned c = rgb(0, 0);
    std::printf("%u %u %u\n", c >> 16, (c >> 8) & 255, c & 255);
  } else if (mode == "hash") {
    unsigned long long h = 14695981039346656037ull;  // FNV-1a
    for (int y = 0; y < y1 - y0; ++y)
      for (int x = 0; x < x1 - x0; ++x) {
        const unsigned c = rgb(x, y);
        for (int k = 0; k < 3; ++k) h = (h ^ ((c >> (8 * k)) & 255)) * 1099511628211ull;
      }
    std::printf("%016llx\n", h);
  } else {
    long long n = 0, sx = 0, sy = 0;
    for (int y = 0; y < y1 - y0; ++y) {
      int rn = 0, lo = -1, hi = -1;
      for (int x = 0; x < x1 - x0; ++x) {
        const unsigned c = rgb(x, y);
        bool hit = false;
        for (unsigned want : colours) {
          if (near == 0) {
            hit = hit || c == want;
            continue;
          }
          bool close = true;
          for (int k = 0; k < 3; ++k) {
            const int d = int((c >> (8 * k)) & 255) - int((want >> (8 * k)) & 255);
            close = close && d <= near && -d <= near;
          }
          hit = hit || close;
        }
        if (!hit) continue;
        ++rn;
        if (lo < 0) lo = x;
        hi = x;
        sx += x;
        sy += y;
      }
      n += rn;
      if (mode == "rows" && rn) std::printf("%d %d %d %d\n", y + y0, rn, lo + x0, hi + x0);
    }
    if (mode == "count" || mode == "near") {
      if (!n)
        std::puts("0 0 0");
      else
        std::printf("%lld %lld %lld\n", n, sx / n + x0, sy / n + y0);
    }
  }
  XDestroyImage(img);
  XCloseDisplay(d);
  return 0;
}

// Reads the X screen's pixels for the window scripts, far faster than dumping a shot as text:
//   xpixels count WxH+X+Y R G B [R G B ...]  -> "n mean_x mean_y" of the pixels of those colours
//   xpixels rows  WxH+X+Y R G B [R G B ...]  -> one "y n min_x max_x" line per row holding any
//   xpixels at X Y                           -> "R G B" of that pixel
//   xpixels range WxH+X+Y RLO RHI GLO GHI BLO BHI -> as count, of the pixels whose channels lie
//                                               in those closed ranges
//   xpixels rgb WxH+X+Y                      -> the area's pixels as raw 8-bit RGB on stdout, row
//                                               by row (what a shot saved as rgb: holds)
//   xpixels box WxH+X+Y RUN R G B [R G B ...] -> "x0 y0 x1 y1" around the pixels that are the
//                                               RUN-th or later of a row's run of those colours,
//                                               or "none"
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
  std::fputs("usage: xpixels count|rows WxH+X+Y R G B [R G B ...] | xpixels range WxH+X+Y RLO RHI GLO GHI BLO BHI | "
             "xpixels box WxH+X+Y RUN R G B [...] | xpixels rgb WxH+X+Y | "
             "xpixels at X Y\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view mode = argv[1];
  Area a;
  std::vector<unsigned> colours;
  int min_run = 0;
  int clo[3] = {0, 0, 0}, chi[3] = {255, 255, 255};
  const bool ranged = mode == "range";
  if (ranged) {
    if (argc != 9 || !parse_area(argv[2], a)) return usage();
    for (int c = 0; c < 3; ++c) {
      clo[c] = std::atoi(argv[3 + 2 * c]);
      chi[c] = std::atoi(argv[4 + 2 * c]);
    }
  } else if (mode == "box") {
    if (argc < 7 || (argc - 4) % 3 != 0 || !parse_area(argv[2], a) || (min_run = std::atoi(argv[3])) < 1) return usage();
    for (int i = 4; i + 2 < argc; i += 3)
      colours.push_back(unsigned(std::atoi(argv[i])) << 16 | unsigned(std::atoi(argv[i + 1])) << 8 |
                        unsigned(std::atoi(argv[i + 2])));
  } else if (mode == "rgb") {
    if (argc != 3 || !parse_area(argv[2], a)) return usage();
  } else if (mode == "at") {
    if (argc != 4) return usage();
    a = {1, 1, std::atoi(argv[2]), std::atoi(argv[3])};
  } else if (mode == "count" || mode == "rows") {
    if (argc < 6 || (argc - 3) % 3 != 0 || !parse_area(argv[2], a)) return usage();
    for (int i = 3; i + 2 < argc; i += 3)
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
    if (mode == "count" || ranged) std::puts("0 0 0");
    if (mode == "box") std::puts("none");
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
  if (mode == "rgb") {
    std::vector<unsigned char> row(std::size_t(x1 - x0) * 3);
    for (int y = 0; y < y1 - y0; ++y) {
      for (int x = 0; x < x1 - x0; ++x) {
        const unsigned c = rgb(x, y);
        row[std::size_t(x) * 3] = static_cast<unsigned char>(c >> 16);
        row[std::size_t(x) * 3 + 1] = static_cast<unsigned char>(c >> 8);
        row[std::size_t(x) * 3 + 2] = static_cast<unsigned char>(c);
      }
      std::fwrite(row.data(), 1, row.size(), stdout);
    }
  } else if (mode == "box") {
    int bx0 = -1, by0 = -1, bx1 = -1, by1 = -1;
    for (int y = 0; y < y1 - y0; ++y) {
      int run = 0;
      for (int x = 0; x < x1 - x0; ++x) {
        const unsigned c = rgb(x, y);
        bool hit = false;
        for (unsigned want : colours) hit = hit || c == want;
        run = hit ? run + 1 : 0;
        if (run < min_run) continue;
        if (bx0 < 0 || x < bx0) bx0 = x;
        if (by0 < 0) by0 = y;
        if (x > bx1) bx1 = x;
        by1 = y;
      }
    }
    if (bx0 < 0)
      std::puts("none");
    else
      std::printf("%d %d %d %d\n", bx0 + x0, by0 + y0, bx1 + x0, by1 + y0);
  } else if (mode == "at") {
    const unsigned c = rgb(0, 0);
    std::printf("%u %u %u\n", c >> 16, (c >> 8) & 255, c & 255);
  } else {
    long long n = 0, sx = 0, sy = 0;
    for (int y = 0; y < y1 - y0; ++y) {
      int rn = 0, lo = -1, hi = -1;
      for (int x = 0; x < x1 - x0; ++x) {
        const unsigned c = rgb(x, y);
        bool hit = false;
        if (ranged) {
          const int ch[3] = {int(c >> 16), int((c >> 8) & 255), int(c & 255)};
          hit = ch[0] >= clo[0] && ch[0] <= chi[0] && ch[1] >= clo[1] && ch[1] <= chi[1] && ch[2] >= clo[2] &&
                ch[2] <= chi[2];
        }
        for (unsigned want : colours) hit = hit || c == want;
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
    if (mode == "count" || ranged) {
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

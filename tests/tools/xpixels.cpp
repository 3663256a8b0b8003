// Reads the X screen's pixels for the window scripts, far faster than dumping a shot as text:
//   xpixels count WxH+X+Y R G B [R G B ...]  -> "n mean_x mean_y" of the pixels of those colours
//   xpixels rows  WxH+X+Y R G B [R G B ...]  -> one "y n min_x max_x" line per row holding any
//   xpixels near D WxH+X+Y R G B [...]       -> as count, each channel within D of a colour
//   xpixels range WxH+X+Y RLO RHI GLO GHI BLO BHI -> as count, of the pixels whose channels lie
//                                               in those closed ranges
//   xpixels box   WxH+X+Y RUN R G B [...]    -> "x0 y0 x1 y1" around the pixels that are the
//                                               RUN-th or later of a row's run of those colours,
//                                               or "none"
//   xpixels hruns WxH+X+Y MIN R G B [...]    -> "y x0 x1" of each row's runs at least MIN long
//   xpixels vruns WxH+X+Y MIN R G B [...]    -> "y0 y1 x" of each column's runs of those colours
//                                               at least MIN tall, column by column
//   xpixels dump  WxH+X+Y MIN                -> "x y R G B" of each pixel whose brightest
//                                               channel is at least MIN, for tests of shades
//   xpixels hash  WxH+X+Y                    -> a hash of the area's pixels, to see it change
//   xpixels rgb   WxH+X+Y                    -> the area's pixels as raw 8-bit RGB on stdout, row
//                                               by row (what a shot saved as rgb: holds)
//   xpixels raw FILE                         -> the whole screen as raw 8-bit RGB into FILE
//   xpixels at X Y                           -> "R G B" of that pixel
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
  std::fputs(
      "usage: xpixels count|rows WxH+X+Y R G B [R G B ...] | xpixels near D WxH+X+Y R G B [...] |\n"
      "       xpixels range WxH+X+Y RLO RHI GLO GHI BLO BHI |\n"
      "       xpixels box|hruns|vruns WxH+X+Y N R G B [...] | xpixels dump WxH+X+Y MIN | xpixels hash|rgb WxH+X+Y |\n"
      "       xpixels raw FILE | xpixels at X Y\n",
      stderr);
  return 2;
}

// "R G B" triples from argv[from] on, packed as 0xRRGGBB.
std::vector<unsigned> colours_from(int argc, char** argv, int from) {
  std::vector<unsigned> out;
  for (int i = from; i + 2 < argc; i += 3)
    out.push_back(unsigned(std::atoi(argv[i])) << 16 | unsigned(std::atoi(argv[i + 1])) << 8 |
                  unsigned(std::atoi(argv[i + 2])));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view mode = argv[1];
  Area a;
  std::vector<unsigned> colours;
  int n_arg = 0;
  int near = 0;
  int clo[3] = {0, 0, 0}, chi[3] = {255, 255, 255};
  const bool ranged = mode == "range";
  FILE* out = stdout;
  if (ranged) {
    if (argc != 9 || !parse_area(argv[2], a)) return usage();
    for (int c = 0; c < 3; ++c) {
      clo[c] = std::atoi(argv[3 + 2 * c]);
      chi[c] = std::atoi(argv[4 + 2 * c]);
    }
  } else if (mode == "box" || mode == "hruns" || mode == "vruns") {
    if (argc < 7 || (argc - 4) % 3 != 0 || !parse_area(argv[2], a)) return usage();
    n_arg = std::atoi(argv[3]);
    if (mode == "box" && n_arg < 1) return usage();
    colours = colours_from(argc, argv, 4);
  } else if (mode == "dump") {
    if (argc != 4 || !parse_area(argv[2], a)) return usage();
    n_arg = std::atoi(argv[3]);
  } else if (mode == "hash" || mode == "rgb") {
    if (argc != 3 || !parse_area(argv[2], a)) return usage();
  } else if (mode == "raw") {
    if (argc != 3) return usage();
    a = {1 << 20, 1 << 20, 0, 0};
  } else if (mode == "at") {
    if (argc != 4) return usage();
    a = {1, 1, std::atoi(argv[2]), std::atoi(argv[3])};
  } else if (mode == "count" || mode == "rows") {
    if (argc < 6 || (argc - 3) % 3 != 0 || !parse_area(argv[2], a)) return usage();
    colours = colours_from(argc, argv, 3);
  } else if (mode == "near") {
    // The tolerance first; the rest reads as count's.
    if (argc < 7 || (argc - 4) % 3 != 0 || !parse_area(argv[3], a)) return usage();
    near = std::atoi(argv[2]);
    colours = colours_from(argc, argv, 4);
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
    if (mode == "count" || mode == "near" || ranged) std::puts("0 0 0");
    if (mode == "box") std::puts("none");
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
  auto listed = [&](unsigned c) {
    for (unsigned want : colours) {
      bool close = true;
      for (int k = 0; k < 3; ++k) {
        const int dk = int((c >> (8 * k)) & 255) - int((want >> (8 * k)) & 255);
        close = close && dk <= near && -dk <= near;
      }
      if (close) return true;
    }
    return false;
  };
  const int w = x1 - x0, h = y1 - y0;
  int status = 0;
  if (mode == "rgb" || mode == "raw") {
    if (mode == "raw" && !(out = std::fopen(argv[2], "wb"))) {
      status = 1;
    } else {
      std::vector<unsigned char> row(std::size_t(w) * 3);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const unsigned c = rgb(x, y);
          row[std::size_t(x) * 3] = static_cast<unsigned char>(c >> 16);
          row[std::size_t(x) * 3 + 1] = static_cast<unsigned char>(c >> 8);
          row[std::size_t(x) * 3 + 2] = static_cast<unsigned char>(c);
        }
        std::fwrite(row.data(), 1, row.size(), out);
      }
      if (out != stdout) std::fclose(out);
    }
  } else if (mode == "box") {
    int bx0 = -1, by0 = -1, bx1 = -1, by1 = -1;
    for (int y = 0; y < h; ++y) {
      int run = 0;
      for (int x = 0; x < w; ++x) {
        run = listed(rgb(x, y)) ? run + 1 : 0;
        if (run < n_arg) continue;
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
  } else if (mode == "hruns") {
    for (int y = 0; y < h; ++y) {
      int run = 0;
      for (int x = 0; x <= w; ++x) {
        if (x < w && listed(rgb(x, y))) {
          ++run;
          continue;
        }
        if (run >= n_arg) std::printf("%d %d %d\n", y + y0, x - run + x0, x - 1 + x0);
        run = 0;
      }
    }
  } else if (mode == "vruns") {
    for (int x = 0; x < w; ++x) {
      int run = 0;
      for (int y = 0; y <= h; ++y) {
        if (y < h && listed(rgb(x, y))) {
          ++run;
          continue;
        }
        if (run >= n_arg) std::printf("%d %d %d\n", y - run + y0, y - 1 + y0, x + x0);
        run = 0;
      }
    }
  } else if (mode == "dump") {
    const unsigned least = unsigned(n_arg);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned c = rgb(x, y), r = c >> 16, g = (c >> 8) & 255, b = c & 255;
        if (r >= least || g >= least || b >= least) std::printf("%d %d %u %u %u\n", x + x0, y + y0, r, g, b);
      }
  } else if (mode == "hash") {
    unsigned long long hv = 14695981039346656037ull;  // FNV-1a
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned c = rgb(x, y);
        for (int k = 0; k < 3; ++k) hv = (hv ^ ((c >> (8 * k)) & 255)) * 1099511628211ull;
      }
    std::printf("%016llx\n", hv);
  } else if (mode == "at") {
    const unsigned c = rgb(0, 0);
    std::printf("%u %u %u\n", c >> 16, (c >> 8) & 255, c & 255);
  } else {
    long long n = 0, sx = 0, sy = 0;
    for (int y = 0; y < h; ++y) {
      int rn = 0, lo = -1, hi = -1;
      for (int x = 0; x < w; ++x) {
        const unsigned c = rgb(x, y);
        bool hit = listed(c);
        if (ranged) {
          const int ch[3] = {int(c >> 16), int((c >> 8) & 255), int(c & 255)};
          hit = ch[0] >= clo[0] && ch[0] <= chi[0] && ch[1] >= clo[1] && ch[1] <= chi[1] && ch[2] >= clo[2] &&
                ch[2] <= chi[2];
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
    if (mode == "count" || mode == "near" || ranged) {
      if (!n)
        std::puts("0 0 0");
      else
        std::printf("%lld %lld %lld\n", n, sx / n + x0, sy / n + y0);
    }
  }
  XDestroyImage(img);
  XCloseDisplay(d);
  return status;
}

// Reads the X screen's pixels for the window scripts, far faster than dumping a shot as text:
//   xpixels count WxH+X+Y R G B [R G B ...]  -> "n mean_x mean_y" of the pixels of those colours
//   xpixels rows  WxH+X+Y R G B [R G B ...]  -> one "y n min_x max_x" line per row holding any
//   xpixels at X Y                           -> "R G B" of that pixel
//   xpixels vruns WxH+X+Y MIN R G B [...]    -> "y0 y1 x" of each column's runs of those colours
//                                               at least MIN tall, column by column
//   xpixels hruns WxH+X+Y MIN R G B [...]    -> "y x0 x1" of each row's runs at least MIN long
//   xpixels raw FILE                         -> the whole screen as 8-bit RGB bytes into FILE
//   xpixels dump  WxH+X+Y MIN                -> "x y R G B" of each pixel whose brightest
//                                               channel is at least MIN, for tests of shades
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
  std::fputs("usage: xpixels count|rows WxH+X+Y R G B [R G B ...] | xpixels at X Y | xpixels vruns WxH+X+Y MIN R G B ... |\n"
             "       xpixels hruns WxH+X+Y MIN R G B ... | xpixels raw FILE | xpixels dump WxH+X+Y MIN\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view mode = argv[1];
  Area a;
  std::vector<unsigned> colours;
  unsigned dump_min = 0;
  int run_min = 1;
  const char* raw_file = nullptr;
  if (mode == "raw") {
    if (argc != 3) return usage();
    raw_file = argv[2];
    a = {1 << 20, 1 << 20, 0, 0};
  } else if (mode == "vruns" || mode == "hruns") {
    if (argc < 7 || (argc - 4) % 3 != 0 || !parse_area(argv[2], a)) return usage();
    run_min = std::atoi(argv[3]);
    for (int i = 4; i + 2 < argc; i += 3)
      colours.push_back(unsigned(std::atoi(argv[i])) << 16 | unsigned(std::atoi(argv[i + 1])) << 8 |
                        unsigned(std::atoi(argv[i + 2])));
  } else if (mode == "dump") {
    if (argc != 4 || !parse_area(argv[2], a)) return usage();
    dump_min = unsigned(std::atoi(argv[3]));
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
    if (mode == "count") std::puts("0 0 0");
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
  if (mode == "raw") {
    FILE* f = std::fopen(raw_file, "wb");
    if (!f) {
      XDestroyImage(img);
      XCloseDisplay(d);
      return 1;
    }
    std::vector<unsigned char> row(size_t(x1 - x0) * 3);
    for (int y = 0; y < y1 - y0; ++y) {
      for (int x = 0; x < x1 - x0; ++x) {
        const unsigned c = rgb(x, y);
        row[size_t(x) * 3] = (unsigned char)(c >> 16);
        row[size_t(x) * 3 + 1] = (unsigned char)(c >> 8);
        row[size_t(x) * 3 + 2] = (unsigned char)c;
      }
      std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
  } else if (mode == "hruns") {
    for (int y = 0; y < y1 - y0; ++y) {
      int run = 0;
      for (int x = 0; x <= x1 - x0; ++x) {
        bool hit = false;
        if (x < x1 - x0) {
          const unsigned c = rgb(x, y);
          for (unsigned want : colours) hit = hit || c == want;
        }
        if (hit) {
          ++run;
          continue;
        }
        if (run >= run_min) std::printf("%d %d %d\n", y + y0, x - run + x0, x - 1 + x0);
        run = 0;
      }
    }
  } else if (mode == "vruns") {
    for (int x = 0; x < x1 - x0; ++x) {
      int run = 0;
      for (int y = 0; y <= y1 - y0; ++y) {
        bool hit = false;
        if (y < y1 - y0) {
          const unsigned c = rgb(x, y);
          for (unsigned want : colours) hit = hit || c == want;
        }
        if (hit) {
          ++run;
          continue;
        }
        if (run >= run_min) std::printf("%d %d %d\n", y - run + y0, y - 1 + y0, x + x0);
        run = 0;
      }
    }
  } else if (mode == "dump") {
    for (int y = 0; y < y1 - y0; ++y)
      for (int x = 0; x < x1 - x0; ++x) {
        const unsigned c = rgb(x, y), r = c >> 16, g = (c >> 8) & 255, b = c & 255;
        if (r >= dump_min || g >= dump_min || b >= dump_min) std::printf("%d %d %u %u %u\n", x + x0, y + y0, r, g, b);
      }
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
    if (mode == "count") {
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

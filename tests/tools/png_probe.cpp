// png-probe F.png X Y: prints the pixel at (X, Y) as "r g b a".
// png-probe F.png --nearest R G B X0 Y0 X1 Y1: the pixel of the box [X0, X1) x [Y0, Y1) nearest
//   to R G B (by the largest channel difference) as "x y r g b a distance"; anti-aliased glyphs
//   seldom hold their exact colour.
// png-probe F.png --column X Y0 Y1: the runs of equal pixels down column X as "y0 y1 r g b a"
//   (y1 exclusive), one a line, for checking what lies above or below what.
// png-probe F.png --count R G B: how many pixels are exactly R G B, as one number.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

bool parse_long(const char* s, long& out) {
  char* end = nullptr;
  out = std::strtol(s, &end, 10);
  return *s && !*end;
}

bool parse_all(char** argv, int n, std::vector<long>& out) {
  out.resize(std::size_t(n));
  for (int i = 0; i < n; ++i)
    if (!parse_long(argv[i], out[std::size_t(i)])) return false;
  return true;
}

struct Image {
  int w = 0, h = 0;
  unsigned char* px = nullptr;
  ~Image() {
    if (px) stbi_image_free(px);
  }
  const unsigned char* at(long x, long y) const { return px + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4; }
};

int usage() {
  std::fprintf(stderr,
               "usage: png-probe F.png X Y | F.png --nearest R G B X0 Y0 X1 Y1 | F.png --column X Y0 Y1 | "
               "F.png --count R G B\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool nearest = argc == 10 && !std::strcmp(argv[2], "--nearest");
  const bool column = argc == 6 && !std::strcmp(argv[2], "--column");
  const bool count = argc == 6 && !std::strcmp(argv[2], "--count");
  if (argc != 4 && !nearest && !column && !count) return usage();
  std::vector<long> v;
  if (!parse_all(argv + (argc == 4 ? 2 : 3), argc == 4 ? 2 : argc - 3, v)) {
    std::fprintf(stderr, "png-probe: bad number\n");
    return 2;
  }
  Image img;
  int n = 0;
  img.px = stbi_load(argv[1], &img.w, &img.h, &n, 4);
  if (!img.px) {
    std::fprintf(stderr, "png-probe: cannot read %s\n", argv[1]);
    return 1;
  }
  if (nearest) {
    const long x0 = std::max(0L, v[3]), y0 = std::max(0L, v[4]);
    const long x1 = std::min(long(img.w), v[5]), y1 = std::min(long(img.h), v[6]);
    long best = -1, bx = 0, by = 0;
    for (long y = y0; y < y1; ++y)
      for (long x = x0; x < x1; ++x) {
        const unsigned char* p = img.at(x, y);
        long d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::labs(long(p[c]) - v[std::size_t(c)]));
        if (best < 0 || d < best) best = d, bx = x, by = y;
      }
    if (best < 0) return std::fprintf(stderr, "png-probe: empty box\n"), 1;
    const unsigned char* p = img.at(bx, by);
    std::printf("%ld %ld %d %d %d %d %ld\n", bx, by, p[0], p[1], p[2], p[3], best);
    return 0;
  }
  if (count) {
    long hits = 0;
    for (long y = 0; y < img.h; ++y)
      for (long x = 0; x < img.w; ++x) {
        const unsigned char* p = img.at(x, y);
        hits += p[0] == v[0] && p[1] == v[1] && p[2] == v[2];
      }
    std::printf("%ld\n", hits);
    return 0;
  }
  if (column) {
    const long x = v[0], y0 = std::max(0L, v[1]), y1 = std::min(long(img.h), v[2]);
    if (x < 0 || x >= img.w) return std::fprintf(stderr, "png-probe: column %ld is outside %dx%d\n", x, img.w, img.h), 1;
    for (long y = y0; y < y1;) {
      const unsigned char* p = img.at(x, y);
      long e = y + 1;
      while (e < y1 && !std::memcmp(img.at(x, e), p, 4)) ++e;
      std::printf("%ld %ld %d %d %d %d\n", y, e, p[0], p[1], p[2], p[3]);
      y = e;
    }
    return 0;
  }
  const long x = v[0], y = v[1];
  if (x < 0 || y < 0 || x >= img.w || y >= img.h) {
    std::fprintf(stderr, "png-probe: (%ld, %ld) is outside %dx%d\n", x, y, img.w, img.h);
    return 1;
  }
  const unsigned char* p = img.at(x, y);
  std::printf("%d %d %d %d\n", p[0], p[1], p[2], p[3]);
  return 0;
}

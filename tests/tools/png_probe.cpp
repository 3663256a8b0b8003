// png-probe F.png X Y: prints the pixel at (X, Y) as "r g b a".
#include <cstdio>
#include <cstdlib>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#pragma GCC diagnostic pop

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: png-probe F.png X Y\n");
    return 2;
  }
  char* end = nullptr;
  long x = std::strtol(argv[2], &end, 10);
  if (*end) return std::fprintf(stderr, "png-probe: bad X\n"), 2;
  long y = std::strtol(argv[3], &end, 10);
  if (*end) return std::fprintf(stderr, "png-probe: bad Y\n"), 2;
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(argv[1], &w, &h, &n, 4);
  if (!px) {
    std::fprintf(stderr, "png-probe: cannot read %s\n", argv[1]);
    return 1;
  }
  if (x < 0 || y < 0 || x >= w || y >= h) {
    std::fprintf(stderr, "png-probe: (%ld, %ld) is outside %dx%d\n", x, y, w, h);
    stbi_image_free(px);
    return 1;
  }
  const unsigned char* p = px + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
  std::printf("%d %d %d %d\n", p[0], p[1], p[2], p[3]);
  stbi_image_free(px);
  return 0;
}

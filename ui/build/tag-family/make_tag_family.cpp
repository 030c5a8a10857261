// Writes the AprilTag family tag36h11, as Debian's libapriltag defines it, as JSON for the
// interface: the codes in id order and, for each cell of the tag's square (row by row,
// including the one-cell quiet zone), what decides its shade.
//
//   make_tag_family OUTPUT.json
//
// Before writing, every tag drawn from that data is compared with the library's own
// rendering (`apriltag_to_image`); any difference stops the build.
#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A cell is light for ever, dark for ever, or light when its code bit (counted from the
// least significant) is set.
constexpr int always_light = -1;
constexpr int always_dark = -2;

struct FamilyDeleter {
  void operator()(apriltag_family_t* family) const { tag36h11_destroy(family); }
};
// The library allocates an image and its pixels with calloc and does not export its own
// destructor.
struct ImageDeleter {
  void operator()(image_u8_t* image) const {
    std::free(image->buf);
    std::free(image);
  }
};

// The library draws a one-cell light ring (just inside the total width when the border is
// not reversed), dark cells elsewhere, and the data bits inside the dark border.
std::vector<int> cell_template(const apriltag_family_t& family) {
  const int side = family.total_width;
  std::vector<int> cells(static_cast<std::size_t>(side * side), always_dark);
  const int ring = family.width_at_border + (family.reversed_border ? 0 : 2);
  const int first = (side - ring) / 2;
  const int last = first + ring - 1;
  for (int y = first; y <= last; ++y) {
    for (int x = first; x <= last; ++x) {
      if (x == first || x == last || y == first || y == last) cells[static_cast<std::size_t>(y * side + x)] = always_light;
    }
  }
  const int border_start = (side - family.width_at_border) / 2;
  for (uint32_t i = 0; i < family.nbits; ++i) {
    const int x = static_cast<int>(family.bit_x[i]) + border_start;
    const int y = static_cast<int>(family.bit_y[i]) + border_start;
    cells[static_cast<std::size_t>(y * side + x)] = static_cast<int>(family.nbits - i - 1);
  }
  return cells;
}

bool light(const std::vector<int>& cells, std::size_t cell, uint64_t code) {
  const int rule = cells[cell];
  if (rule == always_light) return true;
  if (rule == always_dark) return false;
  return ((code >> rule) & 1U) != 0;
}

bool matches_library(apriltag_family_t& family, const std::vector<int>& cells) {
  const int side = family.total_width;
  for (uint32_t id = 0; id < family.ncodes; ++id) {
    const std::unique_ptr<image_u8_t, ImageDeleter> image(apriltag_to_image(&family, static_cast<int>(id)));
    if (!image || image->width != side || image->height != side) return false;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const bool library_light = image->buf[y * image->stride + x] != 0;
        if (library_light != light(cells, static_cast<std::size_t>(y * side + x), family.codes[id])) {
          std::fprintf(stderr, "make_tag_family: tag %u differs from the library at cell (%d, %d)\n", id, x, y);
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_tag_family OUTPUT.json\n");
    return 2;
  }
  const std::unique_ptr<apriltag_family_t, FamilyDeleter> family(tag36h11_create());
  if (!family) {
    std::fprintf(stderr, "make_tag_family: the library gave no tag36h11 family\n");
    return 1;
  }
  const std::vector<int> cells = cell_template(*family);
  if (!matches_library(*family, cells)) return 1;

  std::string json = "{\"family\":\"" + std::string(family->name) + "\",\"side\":" +
                     std::to_string(family->total_width) + ",\"cells\":[";
  for (std::size_t i = 0; i < cells.size(); ++i) json += (i ? "," : "") + std::to_string(cells[i]);
  json += "],\"codes\":[";
  for (uint32_t id = 0; id < family->ncodes; ++id) json += (id ? "," : "") + std::to_string(family->codes[id]);
  json += "]}\n";

  const std::string temporary = std::string(argv[1]) + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << json;
    if (!out.flush()) {
      std::fprintf(stderr, "make_tag_family: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "make_tag_family: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

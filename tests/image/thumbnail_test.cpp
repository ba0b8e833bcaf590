#include "image/thumbnail.h"

#include <gtest/gtest.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstring>
#include <string>
#include <vector>

#include "support/test_pictures.h"

namespace tavrel::image {
namespace {

struct Size {
  unsigned width, height;
  bool operator==(const Size&) const = default;
};

std::string png_of(Size size, const unsigned char (&rgba)[4]) {
  return testing::png_of(size.width, size.height, rgba);
}

// What libjpeg reads of a JPEG: its size and the colour of its centre.
struct Decoded {
  Size size;
  unsigned char centre[3];
};

// libjpeg's standard error handler ends the process on a fatal error, so callers first assert that
// there is a thumbnail.
Decoded decode(const std::string& jpeg) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&info, TRUE);
  // Set after the header is read, which picks a default, and before the start, which fixes the
  // output: each pixel is then three bytes, as the row buffer assumes.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  std::vector<unsigned char> row(info.output_width * 3);
  Decoded got{{info.output_width, info.output_height}, {}};
  // Rows after the centre are read as well, since libjpeg treats finishing before the last row as
  // an error. The line number is taken first because reading advances `output_scanline`.
  while (info.output_scanline < info.output_height) {
    unsigned char* p = row.data();
    const unsigned line = info.output_scanline;
    jpeg_read_scanlines(&info, &p, 1);
    if (line == info.output_height / 2) std::memcpy(got.centre, &row[info.output_width / 2 * 3], 3);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return got;
}

// A progressive JPEG of one grey, its usual ten scans followed by `empty_scans` scans of the
// luma's AC coefficients that carry no data, each one more pass over every block.
std::string progressive_jpeg(unsigned width, unsigned height, int empty_scans) {
  const unsigned char grey[] = {128, 128, 128};
  std::string jpeg = testing::jpeg_of(width, height, grey, testing::JpegScans::Progressive);
  // SOS of 8 bytes: one component (id 1, tables 0), Ss 1, Se 63, Ah and Al 0.
  const std::string scan("\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x00", 10);
  std::string scans;
  for (int i = 0; i < empty_scans; ++i) scans += scan;
  jpeg.insert(jpeg.size() - 2, scans);  // before EOI
  return jpeg;
}

TEST(Thumbnail, KeepsTheProportionsWithinTheBounds) {
  struct Case {
    std::string_view name;
    Size picture;
    Size want;
  };
  const Case cases[] = {
      {"tall", {600, 900}, {160, 240}},
      {"wide", {1000, 500}, {160, 80}},
      {"taller than the bounds", {300, 1200}, {60, 240}},
      {"small already", {40, 60}, {40, 60}},
      {"two pixels", {2, 3}, {2, 3}},
  };
  const unsigned char red[4] = {200, 30, 30, 255};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto small = thumbnail(png_of(c.picture, red), 160, 240);
    ASSERT_TRUE(small);
    const Decoded got = decode(*small);
    EXPECT_EQ(got.size, c.want);
    EXPECT_NEAR(got.centre[0], 200, 12);
    EXPECT_NEAR(got.centre[1], 30, 12);
  }
}

TEST(Thumbnail, AJpegIsScaledAndTransparencyIsOnWhite) {
  // Black with zero alpha: merely dropping the alpha would give black, not white.
  const unsigned char clear[4] = {0, 0, 0, 0};
  auto from_png = thumbnail(png_of({320, 480}, clear), 160, 240);
  ASSERT_TRUE(from_png);
  const Decoded white = decode(*from_png);
  EXPECT_NEAR(white.centre[0], 255, 4);
  // A JPEG of the white picture, scaled again.
  auto from_jpeg = thumbnail(*from_png, 40, 40);
  ASSERT_TRUE(from_jpeg);
  // 160 × 240 within 40 × 40 is scaled by 1/6, and the width of 26.67 becomes 27.
  EXPECT_EQ(decode(*from_jpeg).size, (Size{27, 40}));
}

TEST(Thumbnail, AnythingElseIsNoThumbnail) {
  const unsigned char blue[4] = {0, 0, 255, 255};
  const std::string png = png_of({64, 64}, blue);
  auto jpeg = thumbnail(png, 64, 64);
  ASSERT_TRUE(jpeg);
  const std::pair<std::string_view, std::string> cases[] = {
      {"nothing", ""},
      {"gif", "GIF89a\x01\x00\x01\x00"},
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"a png cut short", png.substr(0, png.size() / 2)},
      {"a jpeg cut short", jpeg->substr(0, 40)},
      {"a png signature alone", "\x89PNG\r\n\x1A\n"},
      {"a jpeg signature alone", "\xFF\xD8\xFF"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(thumbnail(bytes, 160, 240));
  }
  EXPECT_FALSE(thumbnail(png, 0, 240));
}

TEST(Thumbnail, AProgressiveJpegOfThousandsOfEmptyScansIsNoThumbnail) {
  // Each scan costs a pass over the picture: a large cover with thousands of them would take
  // minutes. A few dozen more than the usual ten still make a thumbnail.
  EXPECT_TRUE(thumbnail(progressive_jpeg(320, 480, 0), 160, 240));
  EXPECT_TRUE(thumbnail(progressive_jpeg(320, 480, 40), 160, 240));
  EXPECT_FALSE(thumbnail(progressive_jpeg(320, 480, 5000), 160, 240));
}

// A book's placeholder for a cover, one pixel wide or high, is no cover,
// also where libjpeg decodes a JPEG at a scale that makes more pictures so.
TEST(Thumbnail, APictureOnePixelAcrossIsNoThumbnail) {
  const unsigned char red[4] = {200, 30, 30, 255};
  const unsigned char green[3] = {30, 200, 30};
  struct Case {
    std::string_view name;
    std::string picture;
    bool shown;
  };
  const Case cases[] = {
      {"1 x 1 png", testing::png_of(1, 1, red), false},
      {"1 x 300 png", testing::png_of(1, 300, red), false},
      {"300 x 1 png", testing::png_of(300, 1, red), false},
      {"1 x 1 jpeg", testing::jpeg_of(1, 1, green), false},
      {"1 x 2000 jpeg", testing::jpeg_of(1, 2000, green), false},
      {"8 x 2000 jpeg, decoded at an eighth", testing::jpeg_of(8, 2000, green), true},
      {"2 x 2 png", testing::png_of(2, 2, red), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(thumbnail(c.picture, 160, 240).has_value(), c.shown);
  }
}

TEST(Thumbnail, APictureOfTooManyPixelsIsNotDecoded) {
  // A PNG header that claims 20000 × 20000 pixels, with no data behind it.
  std::string png = png_of({1, 1}, {0, 0, 0, 255});
  // PNG numbers are big-endian. After the 8-byte signature and 8 bytes of chunk length and type,
  // the width is at 16 and the height at 20.
  const auto put = [&](std::size_t at, unsigned value) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(value >> (24 - 8 * i));
  };
  put(16, 20000);
  put(20, 20000);
  EXPECT_FALSE(thumbnail(png, 160, 240));
}

}  // namespace
}  // namespace tavrel::image

#include "image/thumbnail.h"

// clang-format off
#include <cstdio>  // before jpeglib.h, which needs FILE
#include <csetjmp>
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavrel::image {
namespace {

constexpr int kQuality = 82;

struct Pixels {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> rgb;  // width * height * 3
  // The picture's own size, which a JPEG decoded at a smaller scale is not.
  unsigned picture_width = 0;
  unsigned picture_height = 0;
};

// libjpeg's errors end in a jump back to the call that set the point;
// nothing with a destructor lives between the two.
struct JumpingErrors {
  // Has to stay the first member: jump_back gets only a pointer to the manager and casts it to the
  // whole struct, which works because both start at the same address.
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

// libjpeg requires that error_exit never return; the jump meets that without ending the process,
// which the default handler would do.
extern "C" void jump_back(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->back, 1);
}
// Replaces the default handler, which prints libjpeg's messages to standard error.
extern "C" void say_nothing(j_common_ptr) {}

// A progressive JPEG is decoded scan by scan, and every scan, empty or not,
// costs a pass over all of the picture's blocks: thousands of empty scans in
// a small file would hold a library's index for minutes. Encoders write ten
// or so (a few dozen at most); past this many for each component the cover
// counts as damaged.
constexpr int kMostScansPerComponent = 64;

struct ScanLimit {
  jpeg_progress_mgr manager;
  int most_scans;
};

// Called as the decoder works through the input, at least once a scan.
extern "C" void stop_past_scan_limit(j_common_ptr info) {
  const auto* limit = reinterpret_cast<const ScanLimit*>(info->progress);
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > limit->most_scans)
    jump_back(info);
}

bool is_jpeg(std::string_view bytes) { return bytes.starts_with("\xFF\xD8\xFF"); }
bool is_png(std::string_view bytes) { return bytes.starts_with("\x89PNG\r\n\x1A\n"); }

// The smallest scale of 1/8, 1/4, 1/2 and 1 at which the picture still
// covers the thumbnail, which libjpeg decodes at a fraction of the cost.
unsigned scale_for(unsigned width, unsigned height, unsigned want_width, unsigned want_height) {
  // Stops as soon as one side reaches its bound, which is enough because the final picture is
  // fitted by its tighter side. For 160 × 240, a 1000 × 1500 picture gives 125 × 187 at 1/8, too
  // small both ways, then 250 × 375 at 1/4, so 4 is returned.
  unsigned denominator = 8;
  while (denominator > 1 &&
         (width / denominator < want_width && height / denominator < want_height))
    denominator /= 2;
  return denominator;
}

bool decode_jpeg(std::string_view bytes, unsigned want_width, unsigned want_height, Pixels& out) {
  jpeg_decompress_struct info;
  JumpingErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jump_back;
  errors.manager.output_message = say_nothing;
  // Only plain data past this point: a jump leaves no destructor unrun
  // (`out` is written only after the last call that can jump). Volatile, so
  // that the jump finds what was last stored in it.
  unsigned char* volatile rows = nullptr;
  if (setjmp(errors.back) != 0) {
    std::free(rows);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK ||
      static_cast<unsigned long long>(info.image_width) * info.image_height > kMostPixels) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  ScanLimit limit{};
  limit.manager.progress_monitor = stop_past_scan_limit;
  limit.most_scans = kMostScansPerComponent * info.num_components;
  info.progress = &limit.manager;
  info.out_color_space = JCS_RGB;
  info.scale_num = 1;
  info.scale_denom = scale_for(info.image_width, info.image_height, want_width, want_height);
  jpeg_start_decompress(&info);
  const std::size_t stride = static_cast<std::size_t>(info.output_width) * 3;
  rows = static_cast<unsigned char*>(std::malloc(stride * info.output_height));
  if (rows == nullptr || info.output_components != 3) {
    std::free(rows);
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    unsigned char* row = rows + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  const unsigned width = info.output_width;
  const unsigned height = info.output_height;
  const unsigned picture_width = info.image_width;
  const unsigned picture_height = info.image_height;
  jpeg_destroy_decompress(&info);
  out.width = width;
  out.height = height;
  out.picture_width = picture_width;
  out.picture_height = picture_height;
  out.rgb.assign(rows, rows + stride * height);
  std::free(rows);
  return true;
}

bool decode_png(std::string_view bytes, Pixels& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  if (static_cast<unsigned long long>(image.width) * image.height > kMostPixels ||
      image.width == 0 || image.height == 0) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  out.width = out.picture_width = image.width;
  out.height = out.picture_height = image.height;
  out.rgb.resize(static_cast<std::size_t>(PNG_IMAGE_SIZE(image)));
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

// Each pixel of the smaller picture the mean of the pixels it covers.
Pixels scaled(const Pixels& in, unsigned width, unsigned height) {
  Pixels out{width, height,
             std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3)};
  for (unsigned y = 0; y < height; ++y) {
    // Output row y covers source rows y0 up to but not including y1. Shrinking 10 rows to 4 gives
    // 0–2, 2–5, 5–7 and 7–10: each range starts where the last ended, so no row is skipped or
    // counted twice. The max keeps a range from being empty, and so the divisor below from being
    // 0, if the target were larger than the source. Columns work the same way.
    const unsigned y0 = static_cast<unsigned>(static_cast<std::uint64_t>(y) * in.height / height);
    const unsigned y1 = std::max(
        y0 + 1, static_cast<unsigned>(static_cast<std::uint64_t>(y + 1) * in.height / height));
    for (unsigned x = 0; x < width; ++x) {
      const unsigned x0 = static_cast<unsigned>(static_cast<std::uint64_t>(x) * in.width / width);
      const unsigned x1 = std::max(
          x0 + 1, static_cast<unsigned>(static_cast<std::uint64_t>(x + 1) * in.width / width));
      // 64 bits, because one output pixel may cover a whole picture: 100,000,000 pixels of 255 add
      // up to 25,500,000,000.
      std::uint64_t sum[3] = {0, 0, 0};
      for (unsigned sy = y0; sy < y1; ++sy) {
        const unsigned char* p = &in.rgb[(static_cast<std::size_t>(sy) * in.width + x0) * 3];
        for (unsigned sx = x0; sx < x1; ++sx, p += 3) {
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
      }
      const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
      unsigned char* q = &out.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // Adding half the count rounds to the nearest value: a sum of 5 over 2 pixels gives 3, not
      // 2.
      for (int c = 0; c < 3; ++c) q[c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

std::optional<std::string> encode_jpeg(const Pixels& pixels) {
  jpeg_compress_struct info;
  JumpingErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jump_back;
  errors.manager.output_message = say_nothing;
  // libjpeg's to grow, through its address: in memory, not in a register, when a jump
  // comes back.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return std::nullopt;
  }
  jpeg_create_compress(&info);
  // Given a null buffer, libjpeg allocates one with malloc, which is why both ways out release it
  // with free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = pixels.width;
  info.image_height = pixels.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs in_color_space set already, and has to precede jpeg_set_quality because it sets a
  // quality of its own.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(pixels.width) * 3;
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<unsigned char*>(&pixels.rgb[stride * info.next_scanline]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Writes out what is still pending; `buffer` and `size` are final only after this call.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

}  // namespace

std::optional<std::string> thumbnail(std::string_view bytes, unsigned width, unsigned height) {
  if (width == 0 || height == 0) return std::nullopt;
  Pixels pixels;
  const bool decoded = is_jpeg(bytes)  ? decode_jpeg(bytes, width, height, pixels)
                       : is_png(bytes) ? decode_png(bytes, pixels)
                                       : false;
  if (!decoded || pixels.width == 0 || pixels.height == 0) return std::nullopt;
  // A placeholder that a book gives for its cover shows nothing.
  if (pixels.picture_width < kFewestPixelsAcross || pixels.picture_height < kFewestPixelsAcross)
    return std::nullopt;
  // The proportions kept, within both bounds; never larger than it was.
  const double factor = std::min({1.0, static_cast<double>(width) / pixels.width,
                                  static_cast<double>(height) / pixels.height});
  const unsigned out_width = std::max(1u, static_cast<unsigned>(pixels.width * factor + 0.5));
  const unsigned out_height = std::max(1u, static_cast<unsigned>(pixels.height * factor + 0.5));
  return encode_jpeg(scaled(pixels, out_width, out_height));
}

}  // namespace tavrel::image

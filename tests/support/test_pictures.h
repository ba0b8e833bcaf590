// Pictures for the tests, made with libpng and libjpeg: a PNG or a JPEG of
// one colour.
#pragma once

// clang-format off
#include <cstdio>  // before jpeglib.h, which needs FILE
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tavrel::testing {

// Uses libpng's simplified API, which takes the whole picture as one block of RGBA bytes: 2 by 3
// pixels make 24 bytes, filled by six copies of the colour.
inline std::string png_of(unsigned width, unsigned height, const unsigned char (&rgba)[4]) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], rgba, 4);
  // Without a buffer the first call only reports the size needed; the second writes the file and
  // sets the count to the bytes written.
  png_alloc_size_t bytes = 0;
  png_image_write_to_memory(&image, nullptr, &bytes, 0, pixels.data(), 0, nullptr);
  std::string out(bytes, '\0');
  png_image_write_to_memory(&image, out.data(), &bytes, 0, pixels.data(), 0, nullptr);
  out.resize(bytes);
  return out;
}

// Baseline, one scan, as most encoders write; progressive, libjpeg's usual
// ten scans.
enum class JpegScans { Baseline, Progressive };

inline std::string jpeg_of(unsigned width, unsigned height, const unsigned char (&rgb)[3],
                           JpegScans scans = JpegScans::Baseline) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard handler ends the process on a fatal libjpeg error, so there is no failure path
  // below.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // Starting from null and zero, libjpeg allocates the buffer itself and the caller has to free
  // it.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // This must follow the defaults, which would reset the scan script.
  if (scans == JpegScans::Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  for (std::size_t i = 0; i < row.size(); i += 3) std::memcpy(&row[i], rgb, 3);
  // Each pass sends the same row, and libjpeg advances next_scanline.
  while (info.next_scanline < info.image_height) {
    unsigned char* rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

}  // namespace tavrel::testing

#pragma once
// libjpeg itself, for the tests of the image loaders: a JPEG written with
// chroma halved both ways (4:2:0, what cameras and most writers store), and
// a JPEG decoded with libjpeg's default settings, the standard decode other
// programs show. Test programs that include this link libjpeg.

#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantorel::test {

struct TJpegPixels {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;                  // rows top-down, R, G, B per pixel
  int ChromaHalvedX = 0, ChromaHalvedY = 0;  // 1 when the file halves chroma that way
  uint8_t At(int x, int y, int channel) const { return Rgb[(size_t(y) * Width + x) * 3 + channel]; }
};

// Writes Pixels (Width, Height and Rgb) as a baseline JPEG of Quality with
// 4:2:0 chroma.
inline bool WriteJpeg420(const std::filesystem::path& file, const TJpegPixels& pixels, int quality) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(pixels.Width);
  c.image_height = JDIMENSION(pixels.Height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.comp_info[0].h_samp_factor = 2;
  c.comp_info[0].v_samp_factor = 2;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&pixels.Rgb[size_t(c.next_scanline) * pixels.Width * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

// The file as libjpeg decodes it with every setting at its default; empty
// pixels when it is no JPEG libjpeg reads.
inline TJpegPixels DecodeJpegStandard(const std::filesystem::path& file) {
  TJpegPixels out;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return out;
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  if (jpeg_read_header(&d, TRUE) == JPEG_HEADER_OK) {
    d.out_color_space = JCS_RGB;
    const jpeg_component_info& luma = d.comp_info[0];
    out.ChromaHalvedX = luma.h_samp_factor == 2;
    out.ChromaHalvedY = luma.v_samp_factor == 2;
    jpeg_start_decompress(&d);
    out.Width = int(d.output_width);
    out.Height = int(d.output_height);
    out.Rgb.resize(size_t(out.Width) * out.Height * 3);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = &out.Rgb[size_t(d.output_scanline) * out.Width * 3];
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
  }
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return out;
}

}  // namespace vantorel::test

// mode13 build on any manifest: TOML text whose keys may name the files of a small set held in
// memory (the sources unpack gives for the built-in intro and for the test card, an RGB and an
// RGBA picture, a MIDI file, gzip-compressed and raw fonts). Every manifest builds an image of
// the image's size or is an AuthoringError; nothing else may leave the build. Input: the
// manifest.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "authoring/authoring_error.h"
#include "authoring/build_image.h"
#include "authoring/fixtures.h"
#include "authoring/font_file.h"
#include "authoring/sources.h"
#include "authoring/unpack_image.h"
#include "image/builtin_image.h"
#include "image/intro_image.h"
#include "image/test_card_image.h"

namespace {

authoring::Bytes gzip(const authoring::Bytes& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  authoring::Bytes out(compressBound(static_cast<uLong>(bytes.size())) + 32);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

authoring::FileSet make_files() {
  authoring::FileSet files = authoring::unpack_image(image::make_builtin_image());
  for (auto& [name, bytes] : authoring::unpack_image(image::make_test_card_image())) {
    files["card/" + name] = bytes;
  }
  files["rgb.png"] = fixtures::png(320, 200, false, {}, [](std::uint32_t x, std::uint32_t y) {
    return (x * 0x0103 + y * 0x010700) & 0xFFFFFF;
  });
  files["rgba.png"] = fixtures::png_rgba(320, 200, [](std::uint32_t x, std::uint32_t y) {
    return ((x * 0x0103 + y * 0x010700) << 8) | (x & 0xFF);
  });
  files["small.png"] =
      fixtures::png(16, 8, true, {{1, 2, 3}}, [](std::uint32_t, std::uint32_t) { return 0U; });
  files["song.mid"] = fixtures::midi_file(
      96,
      {{fixtures::tempo(0, 500'000), fixtures::on(0, 60), fixtures::off(96, 60),
        fixtures::on(0, 64), fixtures::on(48, 67), fixtures::off(48, 64), fixtures::off(0, 67)}});
  authoring::Bytes glyphs(256 * 8);
  for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<std::uint8_t>(i * 37);
  files["font8.raw"] = glyphs;
  files["font8.psf"] = authoring::write_psf2(glyphs, 8);
  files["font8.psf.gz"] = gzip(files["font8.psf"]);
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const authoring::FileSet files = make_files();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const authoring::BuildResult built =
        authoring::build_image("intro.toml", text, authoring::MemorySources(files));
    if (built.image.size() != image::image_size) std::abort();
  } catch (const authoring::AuthoringError&) {
  }
  return 0;
}

// The screen as an indexed PNG file, apart from the capture so that a build with no PNG library
// (the web page) takes the screen all the same.

#include "formats/png.h"
#include "media/screen_image.h"

namespace media {

void write_screen_png(const std::filesystem::path& path, const view::IndexedImage& image,
                      int compression) {
  formats::write_indexed_png(path, image.width, image.height, image.pixels, image.palette,
                             compression);
}

}  // namespace media

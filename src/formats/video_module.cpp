// The video module's entry: a VideoWriter behind the interface the binary calls.

#include "formats/video_module.h"

#include "formats/video_writer.h"

namespace formats {
namespace {

// Holds the VideoWriter by value and forwards to it, so deleting the object through the
// interface's virtual destructor also destroys the writer.
class Writer final : public ModuleVideoWriter {
 public:
  Writer(const std::filesystem::path& path, const VideoSettings& settings,
         files::OutputFiles& outputs)
      : writer_(path, settings, outputs) {}

  bool has_sound() const override { return writer_.has_sound(); }
  void add_picture(const view::IndexedImage& image, std::int64_t pts,
                   std::int64_t duration) override {
    writer_.add_picture(image, pts, duration);
  }
  void repeat_picture(std::int64_t pts, std::int64_t duration) override {
    writer_.repeat_picture(pts, duration);
  }
  void add_samples(std::span<const float> samples) override { writer_.add_samples(samples); }
  void finish() override { writer_.finish(); }
  std::uint64_t frames_added() const override { return writer_.frames_added(); }

 private:
  VideoWriter writer_;
};

// Reached through the pointer in mode13_video_module, so its signature must match
// VideoModule::open.
std::unique_ptr<ModuleVideoWriter> open(const std::filesystem::path& path,
                                        const VideoSettings& settings,
                                        files::OutputFiles& outputs) {
  return std::make_unique<Writer>(path, settings, outputs);
}

}  // namespace
}  // namespace formats

// C linkage keeps the symbol's name equal to the string in video_module_entry and gives this const
// external linkage; default visibility keeps it exported even when the module is built with hidden
// symbols.
extern "C" __attribute__((visibility("default")))
const formats::VideoModule mode13_video_module{&formats::open};

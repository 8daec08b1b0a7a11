#include "app/file_output.h"

#include "media/output_files.h"
#include "media/stop_signals.h"

namespace app {

void write_files(const std::filesystem::path& folder,
                 const std::map<std::string, std::vector<std::uint8_t>>& files) {
  media::OutputFiles output;
  output.make_folder(folder);
  for (const auto& [name, bytes] : files) output.add_bytes(folder / name, bytes);
  media::stop_if_signalled();
  output.commit();
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  media::OutputFiles output;
  output.add_bytes(path, bytes);
  media::stop_if_signalled();
  output.commit();
}

}  // namespace app

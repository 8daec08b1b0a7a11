#include "app/file_output.h"

#include "media/output_files.h"

namespace app {

void write_files(const std::filesystem::path& folder,
                 const std::map<std::string, std::vector<std::uint8_t>>& files) {
  media::OutputFiles output;
  output.make_folder(folder);
  for (const auto& [name, bytes] : files) output.add_bytes(folder / name, bytes);
  output.commit();
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  media::write_whole_file(path, bytes);
}

}  // namespace app

// The part of ReplacingFile both systems share: the temporary names.
#include "platform/replacing_file.h"

namespace cnm {

std::string temporaryNameBeside(const std::string& finalName, unsigned long processId, unsigned n) {
  size_t cut = finalName.find_last_of("/\\:");
  std::string folder = cut == std::string::npos ? "" : finalName.substr(0, cut + 1);
  std::string base = cut == std::string::npos ? finalName : finalName.substr(cut + 1);
  return folder + "." + base + "." + std::to_string(processId) + "." + std::to_string(n) + ".tmp";
}

}  // namespace cnm

// ContentPluginInfo: the record of a plugin the embedder builds in.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_PLUGIN_INFO_H_
#define ENGINE_CONTENT_COMMON_CONTENT_PLUGIN_INFO_H_

#include <string>
#include <vector>

#include "engine/base/native_path.h"

namespace engine {

// A plugin the embedder builds in.
struct ContentPluginInfo {
  struct MimeType {
    std::string type;
    // Comma-separated file extensions without dots.
    std::string extensions;
    std::string description;
  };

  ContentPluginInfo();
  ContentPluginInfo(const ContentPluginInfo&);
  ContentPluginInfo& operator=(const ContentPluginInfo&);
  ~ContentPluginInfo();

  bool is_internal = false;
  bool is_out_of_process = false;
  std::string name;
  std::string description;
  NativePath path;
  std::vector<MimeType> mime_types;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CONTENT_PLUGIN_INFO_H_

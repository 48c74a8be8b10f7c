// The installers of a page's runtime context.
#include "renderer/preload_realm_installers.h"

#include <algorithm>
#include <vector>

namespace vornelle {
namespace {

std::vector<PreloadRealmInstaller>& Installers() {
  static std::vector<PreloadRealmInstaller>* installers =
      new std::vector<PreloadRealmInstaller>();
  return *installers;
}

}  // namespace

void AddPreloadRealmInstaller(PreloadRealmInstaller installer) {
  std::vector<PreloadRealmInstaller>& installers = Installers();
  if (installer && std::find(installers.begin(), installers.end(), installer) ==
                       installers.end()) {
    installers.push_back(installer);
  }
}

void RunPreloadRealmInstallers(v8::Local<v8::Context> context,
                               engine::RendererFrame* frame,
                               v8::Local<v8::Object> runtime_object) {
  // A copy: an installer may add another (it runs from the next context on).
  const std::vector<PreloadRealmInstaller> installers = Installers();
  for (PreloadRealmInstaller installer : installers)
    installer(context, frame, runtime_object);
}

}  // namespace vornelle

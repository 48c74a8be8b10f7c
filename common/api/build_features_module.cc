// The build-features module's constant answers.
#include "common/api/build_features_module.h"

#include <string_view>

#include "common/api/module_function.h"

namespace vornelle {

namespace {

// Publishes a fixed table of yes/no answers as functions on a script object. Each row pairs an
// exported name with a captureless lambda, which converts to a plain function pointer, so the
// whole table can be constexpr and one loop can register every row. Table order becomes property
// order, which the module's test compares as a single string.
struct BuildFeature {
  std::string_view name;
  bool (*answer)();
};

// In the order the module sets them.
constexpr BuildFeature kBuildFeatures[] = {
    {"isBuiltinSpellCheckerEnabled", [] { return true; }},
    {"isPdfViewerEnabled", [] { return true; }},
    {"isFakeLocationProviderEnabled", [] { return false; }},
    {"isPrintingEnabled", [] { return true; }},
    {"isPluginsEnabled", [] { return false; }},
    {"isExtensionsEnabled", [] { return true; }},
};
// Ties each index to a name length, so reordering the rows or changing a name's length stops the
// build until this list is updated. An added seventh row would not be checked by itself.
static_assert(kBuildFeatures[0].name.size() == 28 &&
              kBuildFeatures[1].name.size() == 18 &&
              kBuildFeatures[2].name.size() == 29 &&
              kBuildFeatures[3].name.size() == 17 &&
              kBuildFeatures[4].name.size() == 16 &&
              kBuildFeatures[5].name.size() == 19);

}  // namespace

void InitializeBuildFeaturesModule(v8::Local<v8::Object> exports,
                                   v8::Local<v8::Value> module,
                                   v8::Local<v8::Context> context,
                                   void* priv) {
  // Frees the local handles made in the loop on return; `exports` belongs to the caller's scope
  // and stays valid.
  v8::HandleScope scope(context->GetIsolate());
  for (const BuildFeature& feature : kBuildFeatures)
    SetModuleFunction(context, exports, feature.name, feature.answer);
}

}  // namespace vornelle

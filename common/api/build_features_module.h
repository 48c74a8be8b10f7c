// The build-features module: whether this build contains each of the runtime's
// optional features.
#ifndef COMMON_API_BUILD_FEATURES_MODULE_H_
#define COMMON_API_BUILD_FEATURES_MODULE_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kBuildFeaturesModuleName[] = "vornelle_build_features";

// Sets six functions that take no arguments and return this build's constant
// answers.
void InitializeBuildFeaturesModule(v8::Local<v8::Object> exports,
                                   v8::Local<v8::Value> module,
                                   v8::Local<v8::Context> context,
                                   void* priv);

}  // namespace vornelle

#endif  // COMMON_API_BUILD_FEATURES_MODULE_H_

// Engine features the embedder may turn on or off through the feature list.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_FEATURES_H_
#define ENGINE_CONTENT_COMMON_CONTENT_FEATURES_H_

#include "engine/base/feature_list.h"

namespace engine::features {

// Keep a renderer process started ahead of the next navigation that needs
// one.
inline constexpr Feature kSpareRendererProcess{"SpareRendererProcess",
                                               FeatureState::kEnabledByDefault};
// Keep a page that was navigated away from alive, to show it again at once
// on going back.
inline constexpr Feature kBackForwardCache{"BackForwardCache",
                                           FeatureState::kEnabledByDefault};
// Offer SharedArrayBuffer to pages that are not cross-origin isolated.
inline constexpr Feature kSharedArrayBuffer{"SharedArrayBuffer",
                                            FeatureState::kDisabledByDefault};

}  // namespace engine::features

#endif  // ENGINE_CONTENT_COMMON_CONTENT_FEATURES_H_

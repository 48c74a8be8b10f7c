// The engine's colour mixers: the colours of native controls and pages by
// role, filled in once views are painted.
#ifndef ENGINE_VIEWS_COLOR_MIXERS_H_
#define ENGINE_VIEWS_COLOR_MIXERS_H_

namespace engine {

// Adds the engine's default mixers to the process's colour-provider manager
// (there is nothing to mix yet: views are not painted). UI thread.
void AddDefaultColorMixers();

}  // namespace engine

#endif  // ENGINE_VIEWS_COLOR_MIXERS_H_

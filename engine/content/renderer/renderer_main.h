// RendererMain: the engine's main of a renderer process (--type=renderer).
// It starts its channel, binds RendererHost, runs the renderer client's
// RenderThreadStarted, sends RendererHost.Ready and serves until
// ChildProcessControl.Shutdown or the channel's disconnect; its RenderThread
// serves RendererControl (pages).
#ifndef ENGINE_CONTENT_RENDERER_RENDERER_MAIN_H_
#define ENGINE_CONTENT_RENDERER_RENDERER_MAIN_H_

#include "engine/content/app/child_main_params.h"

namespace engine {

class ContentRendererClient;

// Returns the exit code (0 after Shutdown or the disconnect;
// kChildExitNoChannel without a usable channel). `client` may be null.
int RendererMain(ContentRendererClient* client, ChildMainParams params);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_RENDERER_MAIN_H_

// The renderer clients' shared base and the process-wide pointer to it.
#include "renderer/embedder_renderer_client_base.h"

#include "engine/base/process_wide.h"

namespace vornelle {
namespace {

// Main thread only.
engine::RegisteredInstance<EmbedderRendererClientBase> g_renderer_client;

}  // namespace

EmbedderRendererClientBase::EmbedderRendererClientBase() {
  // The main delegate destroys an earlier client before it makes a new one.
  g_renderer_client.Register(this, "renderer client");
}

EmbedderRendererClientBase::~EmbedderRendererClientBase() {
  g_renderer_client.Unregister(this);
}

// static
EmbedderRendererClientBase* EmbedderRendererClientBase::Get() {
  return g_renderer_client.GetIfExists();
}

}  // namespace vornelle

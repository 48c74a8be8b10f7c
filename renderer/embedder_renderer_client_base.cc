// The renderer clients' shared base and the process-wide pointer to it.
#include "renderer/embedder_renderer_client_base.h"

#include "engine/base/check.h"

namespace vornelle {
namespace {

// Main thread only.
EmbedderRendererClientBase* g_renderer_client = nullptr;

}  // namespace

EmbedderRendererClientBase::EmbedderRendererClientBase() {
  // The main delegate destroys an earlier client before it makes a new one.
  CHECK(!g_renderer_client) << "one renderer client per process";
  g_renderer_client = this;
}

EmbedderRendererClientBase::~EmbedderRendererClientBase() {
  g_renderer_client = nullptr;
}

// static
EmbedderRendererClientBase* EmbedderRendererClientBase::Get() {
  return g_renderer_client;
}

}  // namespace vornelle

// A frame of a page as the main process hosts it, known by the renderer
// process it runs in and its routing id there, and by its global token (the
// process id with a random 128-bit value). This base carries the identity and
// the lookups by it; a page's frames are RenderFrameHostImpl, which adds the
// frame's IPC, navigation and lifecycle.
#ifndef ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_H_
#define ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_H_

#include <cstdint>

#include <string>

#include "engine/content/browser/frame_script.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine {

// A frame's browser-wide token: its process id and a random 128-bit value.
struct GlobalFrameToken {
  int32_t process_id = 0;
  uint64_t high = 0;
  uint64_t low = 0;
  bool operator==(const GlobalFrameToken&) const = default;
  auto operator<=>(const GlobalFrameToken&) const = default;
};

class WebContents;

// Registered under (process id, routing id) for its whole life, so the ids a
// record or an event carries find it while it exists and nothing after.
// Owned by its web contents. Threading: the UI thread.
class RenderFrameHost {
 public:
  // `web_contents` (not owned) may be null for a frame not yet attached. A
  // pair of ids already registered is a programming error.
  RenderFrameHost(int32_t process_id,
                  int32_t routing_id,
                  WebContents* web_contents);
  RenderFrameHost(const RenderFrameHost&) = delete;
  RenderFrameHost& operator=(const RenderFrameHost&) = delete;
  virtual ~RenderFrameHost();

  int32_t GetProcessId() const { return process_id_; }
  // A random token made with the host, never reused.
  const GlobalFrameToken& GetGlobalFrameToken() const { return token_; }
  int32_t GetRoutingId() const { return routing_id_; }
  WebContents* GetWebContents() const { return web_contents_; }

  // Runs `params.source` in the frame's current document and answers with
  // its result. A frame without a renderer-side page (this base) answers
  // that it runs no script.
  virtual void ExecuteScript(FrameScriptParams params,
                             FrameScriptCallback callback);
  // Asks the renderer's frame to bind `end` to its interface `name` (an
  // interface associated with the frame, see frame_associated_interfaces.h).
  // A frame that does not serve it, or has no renderer-side page (this
  // base), closes `end`.
  virtual void GetRemoteAssociatedInterface(const std::string& name,
                                            ipc::ScopedEndpoint end);

 private:
  const int32_t process_id_;
  const int32_t routing_id_;
  WebContents* const web_contents_;
  const GlobalFrameToken token_;
};

// The live frame host with these ids, or null. UI thread.
RenderFrameHost* FindFrameHostByRoutingId(int32_t process_id,
                                          int32_t routing_id);
// The live frame host with that token, or null. UI thread.
RenderFrameHost* FindFrameHostByGlobalToken(const GlobalFrameToken& token);

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_H_

// TestNavigationHandle: a NavigationHandle whose answers a test sets, for
// throttle and watcher tests that run no navigation.
#ifndef ENGINE_CONTENT_TEST_TEST_NAVIGATION_HANDLE_H_
#define ENGINE_CONTENT_TEST_TEST_NAVIGATION_HANDLE_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/content/browser/navigation_handle.h"
#include "engine/content/common/page_transition.h"
#include "engine/net/response_header_block.h"

namespace engine::test {

// Starts as a browser-initiated main-frame navigation to `url` with a typed
// transition, nothing committed, no response yet. UI thread.
class TestNavigationHandle : public NavigationHandle {
 public:
  // The chain starts with `url` and nothing removes entries, so it is never empty and GetUrl() can
  // read its back unchecked. Handles built without an id all answer 1; pass distinct ids where
  // code under test tells navigations apart by id.
  explicit TestNavigationHandle(const CanonicalUrl& url,
                                int64_t navigation_id = 1);
  ~TestNavigationHandle() override;

  // Moves the navigation to `url`, appending it to the redirect chain.
  void Redirect(const CanonicalUrl& url);
  // Each setter changes its own answer and nothing else: after false here, GetFrameTreeNodeId()
  // still gives 1 until set_frame_tree_node_id() is called too.
  void set_is_in_main_frame(bool value) { is_in_main_frame_ = value; }
  void set_is_renderer_initiated(bool value) { is_renderer_initiated_ = value; }
  void set_is_same_document(bool value) { is_same_document_ = value; }
  void set_page_transition(uint32_t value) { transition_ = value; }
  void set_net_error_code(int value) { net_error_ = value; }
  // Keeps a copy of the block. No setter clears it again, so a test that needs "no response" must
  // leave this uncalled.
  void set_response_headers(const ResponseHeaderBlock& headers) {
    response_headers_ = headers;
  }
  void set_has_committed(bool value) { has_committed_ = value; }
  void set_frame_tree_node_id(int value) { frame_tree_node_id_ = value; }
  void set_web_contents(WebContents* value) { web_contents_ = value; }

  int64_t GetNavigationId() const override { return navigation_id_; }
  // After Redirect(b) on a handle made for a, the chain is {a, b} and this gives b. The reference
  // points into the vector, so a later Redirect() may reallocate and leave it dangling.
  const CanonicalUrl& GetUrl() const override { return chain_.back(); }
  const std::vector<CanonicalUrl>& GetRedirectChain() const override {
    return chain_;
  }
  bool IsInMainFrame() const override { return is_in_main_frame_; }
  bool IsRendererInitiated() const override { return is_renderer_initiated_; }
  bool IsSameDocument() const override { return is_same_document_; }
  uint32_t GetPageTransition() const override { return transition_; }
  int GetNetErrorCode() const override { return net_error_; }
  // Null until set_response_headers() is called; afterwards it points into this handle's own copy
  // and must not outlive the handle.
  const ResponseHeaderBlock* GetResponseHeaders() const override {
    return response_headers_ ? &*response_headers_ : nullptr;
  }
  bool HasCommitted() const override { return has_committed_; }
  int GetFrameTreeNodeId() const override { return frame_tree_node_id_; }
  WebContents* GetWebContents() const override { return web_contents_; }

 private:
  const int64_t navigation_id_;
  std::vector<CanonicalUrl> chain_;
  bool is_in_main_frame_ = true;
  bool is_renderer_initiated_ = false;
  bool is_same_document_ = false;
  uint32_t transition_ = kPageTransitionTyped;
  int net_error_ = 0;
  std::optional<ResponseHeaderBlock> response_headers_;
  bool has_committed_ = false;
  int frame_tree_node_id_ = 1;
  // Not owned: the handle never deletes it, so the test keeps the contents alive while the handle
  // may be asked for it.
  WebContents* web_contents_ = nullptr;
};

}  // namespace engine::test

#endif  // ENGINE_CONTENT_TEST_TEST_NAVIGATION_HANDLE_H_

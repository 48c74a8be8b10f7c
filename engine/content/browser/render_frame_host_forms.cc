// The checks of a page's form submission: what method, body and content
// type a renderer may ask a navigation to carry.
#include <utility>
#include <vector>

#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/net/upload_body.h"

namespace engine {
namespace {

// The largest form body a page may post; the renderer refuses larger
// forms itself, so only a forged record carries one.
constexpr size_t kMaxFormBodyBytes = 16 * 1024 * 1024;

}  // namespace

bool RenderFrameHostImpl::CheckFormSubmission(
    const CanonicalUrl& url,
    const BeginNavigationRecord& record,
    scoped_refptr<UploadBody>* post_body) {
  if (record.method == "GET") {
    if (!record.body.empty() || !record.content_type.empty()) {
      BadMessage("a GET navigation with a body");
      return false;
    }
    return true;
  }
  if (record.method != "POST") {
    BadMessage("a navigation with a method no form has");
    return false;
  }
  if (!url.SchemeIsHttpOrHttps()) {
    BadMessage("a POST navigation to a URL that is not http or https");
    return false;
  }
  if (record.content_type != "application/x-www-form-urlencoded") {
    BadMessage("a POST navigation with a content type no form sends");
    return false;
  }
  if (record.body.size() > kMaxFormBodyBytes) {
    BadMessage("a POST navigation with an oversized body");
    return false;
  }
  auto body = MakeRefCounted<UploadBody>();
  body->AppendBytes(
      std::vector<uint8_t>(record.body.begin(), record.body.end()));
  *post_body = std::move(body);
  return true;
}

}  // namespace engine

// ChildWebContentsRecord: how a page opened a new window, remembered on the
// web contents of that window until the application is told.
#ifndef BROWSER_CHILD_WEB_CONTENTS_RECORD_H_
#define BROWSER_CHILD_WEB_CONTENTS_RECORD_H_

#include <string>

#include "engine/base/ref_counted.h"
#include "engine/base/supports_user_data.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/referrer.h"
#include "engine/net/upload_body.h"

namespace vornelle {

// User data of the child window's web contents, owned by it and destroyed
// with it. The web contents object creates the record for a child window and
// fills the fields. UI thread.
class ChildWebContentsRecord : public engine::SupportsUserData::Data {
 public:
  // Attaches an empty record to |web_contents| (replacing an earlier one)
  // and returns it.
  static ChildWebContentsRecord* CreateForWebContents(
      engine::WebContents* web_contents);
  // The record attached to |web_contents|, or null.
  static ChildWebContentsRecord* FromWebContents(
      engine::WebContents* web_contents);

  ChildWebContentsRecord(const ChildWebContentsRecord&) = delete;
  ChildWebContentsRecord& operator=(const ChildWebContentsRecord&) = delete;
  ~ChildWebContentsRecord() override;

  engine::WebContents* web_contents() const { return web_contents_; }

  // The URL the window was opened with.
  engine::CanonicalUrl url;
  std::string frame_name;
  // Policy kDefault until filled.
  engine::Referrer referrer;
  // The features text as the page wrote it.
  std::string features;
  // The body of a form submission that opened the window; null otherwise.
  engine::scoped_refptr<engine::UploadBody> body;

 private:
  explicit ChildWebContentsRecord(engine::WebContents* web_contents);

  engine::WebContents* const web_contents_;
};

}  // namespace vornelle

#endif  // BROWSER_CHILD_WEB_CONTENTS_RECORD_H_

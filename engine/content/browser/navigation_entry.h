// One entry of a page's navigation history: what was loaded, how, and the
// renderer's saved state of the document it showed.
#ifndef ENGINE_CONTENT_BROWSER_NAVIGATION_ENTRY_H_
#define ENGINE_CONTENT_BROWSER_NAVIGATION_ENTRY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/ref_counted.h"
#include "engine/base/time.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/page_transition.h"
#include "engine/content/common/referrer.h"
#include "engine/net/upload_body.h"

namespace engine {

// How entries came into a history by NavigationHistory::Restore.
enum class RestoreKind : int32_t {
  kNotRestored = -1,
  // From a saved session of an earlier run: loading it revalidates.
  kRestored = 0,
  // From this run (a contents rebuilt from another one's entries).
  kCurrentSession = 1,
  kMaxValue = kCurrentSession,
};

// The most bytes of a POST's body a committed entry keeps to send again
// (as much as a page's form may post).
inline constexpr size_t kMaxKeptPostDataBytes = 16 * 1024 * 1024;

// What of a committed POST's `body` its entry keeps: the body itself when
// it can be sent again (bytes and file ranges, at most
// kMaxKeptPostDataBytes of bytes), else null (a stream is read once).
scoped_refptr<UploadBody> PostDataKeptInEntry(
    const scoped_refptr<UploadBody>& body);

// Owned by the NavigationHistory holding it (or, before Restore, by whoever
// made it). The history gives it its unique id and document sequence number
// when it takes it; an entry outside any history has id 0. UI thread.
class NavigationEntry {
 public:
  NavigationEntry();
  explicit NavigationEntry(const CanonicalUrl& url);
  NavigationEntry(const NavigationEntry&) = delete;
  NavigationEntry& operator=(const NavigationEntry&) = delete;
  ~NavigationEntry();

  // Unique within its history for the history's life; never 0 once taken.
  int32_t unique_id() const { return unique_id_; }

  const CanonicalUrl& url() const { return url_; }
  void set_url(const CanonicalUrl& url) { url_ = url; }

  // The URL shown for the entry: set_virtual_url's when set, else url().
  const CanonicalUrl& virtual_url() const {
    return virtual_url_.is_empty() ? url_ : virtual_url_;
  }
  void set_virtual_url(const CanonicalUrl& url) { virtual_url_ = url; }

  const Referrer& referrer() const { return referrer_; }
  void set_referrer(const Referrer& referrer) { referrer_ = referrer; }

  const std::u16string& title() const { return title_; }
  void set_title(std::u16string title) { title_ = std::move(title); }

  // The renderer's encoded state of the document (scroll position, form
  // contents, serialised history state). Opaque bytes to the browser.
  const std::string& page_state() const { return page_state_; }
  void set_page_state(std::string state) { page_state_ = std::move(state); }

  uint32_t transition() const { return transition_; }
  void set_transition(uint32_t transition) { transition_ = transition; }

  // When the entry last committed; null before that.
  Time timestamp() const { return timestamp_; }
  void set_timestamp(Time timestamp) { timestamp_ = timestamp; }

  // 0 until a response committed (and for schemes without a status).
  int32_t http_status_code() const { return http_status_code_; }
  void set_http_status_code(int32_t code) { http_status_code_ = code; }

  // Loaded by a POST; a reload, or a move back or forward to the entry,
  // sends the body again.
  bool has_post_data() const { return has_post_data_; }
  void set_has_post_data(bool value) { has_post_data_ = value; }
  // The body sent again; may be null even with has_post_data() (a restored
  // entry keeps only the flag, a committed one no body it cannot resend:
  // see PostDataKeptInEntry). Such an entry loads with GET.
  const scoped_refptr<UploadBody>& post_data() const { return post_data_; }
  void set_post_data(scoped_refptr<UploadBody> body) {
    post_data_ = std::move(body);
  }
  // The Content-Type sent with post_data(); empty when none was given.
  const std::string& post_content_type() const { return post_content_type_; }
  void set_post_content_type(std::string type) {
    post_content_type_ = std::move(type);
  }

  // The base URL a data: load resolves against; empty otherwise.
  const CanonicalUrl& base_url_for_data_url() const {
    return base_url_for_data_url_;
  }
  void set_base_url_for_data_url(const CanonicalUrl& url) {
    base_url_for_data_url_ = url;
  }

  // Loads of the entry send the contents' user-agent override.
  bool is_overriding_user_agent() const { return is_overriding_user_agent_; }
  void set_is_overriding_user_agent(bool value) {
    is_overriding_user_agent_ = value;
  }

  // Back and forward pass over the entry.
  bool should_skip_on_back_forward() const { return skip_on_back_forward_; }
  void set_should_skip_on_back_forward(bool value) {
    skip_on_back_forward_ = value;
  }

  RestoreKind restore_kind() const { return restore_kind_; }

  // The about:blank entry a new history starts with, before any commit.
  bool is_initial_entry() const { return is_initial_entry_; }

  // Entries with the same number show one document (same-document commits
  // share it), so moving between them needs no load.
  int64_t document_sequence_number() const { return document_sequence_; }

 private:
  friend class NavigationHistory;

  int32_t unique_id_ = 0;
  CanonicalUrl url_;
  CanonicalUrl virtual_url_;
  Referrer referrer_;
  std::u16string title_;
  std::string page_state_;
  uint32_t transition_ = kPageTransitionLink;
  Time timestamp_;
  int32_t http_status_code_ = 0;
  bool has_post_data_ = false;
  scoped_refptr<UploadBody> post_data_;
  std::string post_content_type_;
  CanonicalUrl base_url_for_data_url_;
  bool is_overriding_user_agent_ = false;
  bool skip_on_back_forward_ = false;
  RestoreKind restore_kind_ = RestoreKind::kNotRestored;
  bool is_initial_entry_ = false;
  int64_t document_sequence_ = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_NAVIGATION_ENTRY_H_

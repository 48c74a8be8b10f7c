// Object URLs as documents: a page's own navigation to one of its origin
// carries the document; the main process's reload asks for it again
// (FrameControl.ReadObjectUrlDocument).
#include "engine/content/renderer/renderer_object_url_documents.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/string_util.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/frame_object_url_messages.h"
#include "engine/content/renderer/dom_blob_url_store.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {

// Turns object URLs into HTML documents for two callers: the frame's own navigation and the main
// process's request on reload. Both go through this one check of origin, registration, type and
// length. Its result separates a refusal, which stops a navigation with a console message, from a
// missing entry, with which the navigation goes on without a document. `text` is written only on
// kRead and `error` only otherwise.
ObjectUrlReadResult ReadObjectUrlDocument(const std::string& origin,
                                          const CanonicalUrl& url,
                                          std::string* text,
                                          std::string* error) {
  const std::string not_allowed =
      "Not allowed to load the object URL " + url.spec() + ": ";
  // Opaque origins all serialise to "null", so equality alone would let one match another; they
  // are turned away first.
  if (origin == "null" || UrlOrigin::Create(url).Serialize() != origin) {
    *error = not_allowed + "it is no object URL of this document's origin.";
    return ObjectUrlReadResult::kRefused;
  }
  DomBlobUrlEntry entry;
  if (!LookUpBlobUrl(/*reader=*/nullptr, origin, url.spec(), &entry)) {
    *error = not_allowed + "it is not registered (revoked, or its maker gone).";
    return ObjectUrlReadResult::kMissing;
  }
  std::string_view type = entry.type;
  // Parameters are cut off before comparing: "Text/HTML ; charset=utf-8" becomes "Text/HTML" and
  // matches. Without a semicolon the whole type is kept.
  type = TrimWhitespaceASCII(type.substr(0, type.find(';')), TRIM_ALL);
  if (!EqualsCaseInsensitiveASCII(type, "text/html")) {
    *error = not_allowed + "pages show object URLs of HTML documents only.";
    return ObjectUrlReadResult::kRefused;
  }
  // The limit is inclusive: a document of exactly kMaxSrcdocBytes is read.
  if (entry.bytes->size() > kMaxSrcdocBytes) {
    *error = not_allowed + "its document is longer than " +
             std::to_string(kMaxSrcdocBytes) + " bytes.";
    return ObjectUrlReadResult::kRefused;
  }
  *text = *entry.bytes;
  return ObjectUrlReadResult::kRead;
}

void RendererFrame::RegisterObjectUrlControl() {
  control_.On<frame_control::ReadObjectUrlDocument>(BindRepeating(
      &RendererFrame::OnReadObjectUrlDocument, weak_factory_.GetWeakPtr()));
}

void RendererFrame::OnReadObjectUrlDocument(
    ObjectUrlDocumentRequestRecord record,
    ipc::ReplyCallback<ObjectUrlDocumentReplyRecord> reply) {
  ObjectUrlDocumentReplyRecord answer;
  const CanonicalUrl url(record.url);
  std::string error;
  // The URL arrives as text in a message, so it is parsed and its scheme checked here. Refused and
  // missing both answer found = false, and the error text is not sent.
  if (url.is_valid() && url.SchemeIs("blob") &&
      ReadObjectUrlDocument(GetDocumentOrigin(), url, &answer.document,
                            &error) == ObjectUrlReadResult::kRead) {
    answer.found = true;
  } else {
    answer.document.clear();
  }
  std::move(reply).Run(std::move(answer));
}

// True means the navigation may go on, with or without a document: an empty `document` marks a URL
// that is no longer registered. Callers that need just the verdict may pass null.
bool RendererFrame::ReadObjectUrlForNavigation(
    const CanonicalUrl& url,
    std::optional<std::string>* document) {
  std::string text;
  std::string error;
  switch (ReadObjectUrlDocument(GetDocumentOrigin(), url, &text, &error)) {
    case ObjectUrlReadResult::kRead:
      if (document)
        *document = std::move(text);
      return true;
    case ObjectUrlReadResult::kMissing:
      if (document)
        document->reset();
      return true;
    case ObjectUrlReadResult::kRefused:
      break;
  }
  // Reached by refusals alone, since the other two cases have returned.
  AddConsoleMessage(ConsoleMessageLevel::kError, std::move(error), 0,
                    GetDocumentUrl());
  return false;
}

void RendererFrame::NavigateToObjectUrl(const CanonicalUrl& url,
                                        bool replace) {
  std::optional<std::string> document;
  if (!ReadObjectUrlForNavigation(url, &document))
    return;
  // Loading the document's own URL again takes its entry's place.
  if (url == CanonicalUrl(GetDocumentUrl()))
    replace = true;
  // A missing entry leaves srcdoc unset, and the navigation is still sent to the main process.
  BeginNavigationRecord record{url.spec(), replace};
  record.srcdoc = std::move(document);
  host_.Send<frame_host_channel::BeginNavigation>(std::move(record));
}

// False tells the caller that this is no sub-frame showing an object URL, and nothing was done.
// True means the reload was handled here, even if NavigateToObjectUrl stopped at a refusal.
bool RendererFrame::ReloadObjectUrlSubFrame() {
  const CanonicalUrl current(GetDocumentUrl());
  if (!parent_frame() || initial_empty_ || error_document_ ||
      !current.SchemeIs("blob")) {
    return false;
  }
  NavigateToObjectUrl(current, /*replace=*/true);
  return true;
}

}  // namespace engine

// The record of how a child window was opened.
#include "browser/child_web_contents_record.h"

#include <memory>

namespace vornelle {
namespace {

// Keeps at most one record per web contents in its user data, stored and looked up by the address
// of this constant, so the value 0 has no meaning.
const int kChildWebContentsRecordKey = 0;

}  // namespace

// static
ChildWebContentsRecord* ChildWebContentsRecord::CreateForWebContents(
    engine::WebContents* web_contents) {
  auto record = std::unique_ptr<ChildWebContentsRecord>(
      new ChildWebContentsRecord(web_contents));
  // Taken before the move below, which leaves the unique_ptr null; the web contents owns the
  // record from then on.
  ChildWebContentsRecord* result = record.get();
  web_contents->SetUserData(&kChildWebContentsRecordKey, std::move(record));
  return result;
}

// static
ChildWebContentsRecord* ChildWebContentsRecord::FromWebContents(
    engine::WebContents* web_contents) {
  return static_cast<ChildWebContentsRecord*>(
      web_contents->GetUserData(&kChildWebContentsRecordKey));
}

ChildWebContentsRecord::ChildWebContentsRecord(
    engine::WebContents* web_contents)
    : web_contents_(web_contents) {}

ChildWebContentsRecord::~ChildWebContentsRecord() = default;

}  // namespace vornelle

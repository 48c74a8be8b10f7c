// The bodies of form submissions that are not urlencoded: multipart with
// the chosen files named (their bytes are read by the main process), and
// plain text.
#include <string>
#include <utility>
#include <vector>

#include "engine/content/renderer/dom_fetch.h"
#include "engine/content/renderer/dom_forms.h"

namespace engine {

DomFormBody MultipartFormBody(const std::vector<DomFormEntry>& entries) {
  DomFormBody body;
  const std::string boundary = DomMultipartBoundary();
  body.content_type = "multipart/form-data; boundary=" + boundary;
  std::string run;
  for (const DomFormEntry& entry : entries) {
    run += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
           DomMultipartName(entry.name) + "\"";
    if (!entry.is_file) {
      run += "\r\n\r\n" + entry.value + "\r\n";
      continue;
    }
    std::string type =
        entry.file ? DomFileTypeFromName(entry.value) : std::string();
    run += "; filename=\"" + DomMultipartName(entry.value) +
           "\"\r\nContent-Type: " +
           (type.empty() ? "application/octet-stream" : type) + "\r\n\r\n";
    if (entry.file) {
      body.parts.push_back(FormBodyPartRecord{std::move(run), std::string()});
      run.clear();
      body.parts.push_back(FormBodyPartRecord{std::string(), entry.file->path});
    }
    run += "\r\n";
  }
  run += "--" + boundary + "--\r\n";
  body.parts.push_back(FormBodyPartRecord{std::move(run), std::string()});
  return body;
}

DomFormBody PlainTextFormBody(const std::vector<DomFormEntry>& entries) {
  // Files go by their names.
  std::string text;
  for (const DomFormEntry& entry : entries)
    text += entry.name + "=" + entry.value + "\r\n";
  DomFormBody body;
  body.content_type = "text/plain";
  body.parts.push_back(FormBodyPartRecord{std::move(text), std::string()});
  return body;
}

}  // namespace engine

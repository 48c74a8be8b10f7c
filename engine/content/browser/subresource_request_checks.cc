// Checks of the requests pages make with fetch.
#include "engine/content/browser/subresource_request_checks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/common/request_header_rules.h"
#include "engine/net/http_token.h"
#include "engine/net/net_errors.h"

namespace engine {
namespace {

// Vets a subresource request from a renderer and, for fetch and XHR, turns it into the record the
// network takes. CheckSubresourceRequest only reads its input and answers kNetOk or
// kNetErrorInvalidArgument. ApplyScriptRequest repeats none of those checks and cannot report a
// failure, so the check has to come first. Both use Lower, which changes ASCII letters alone, so
// the result does not depend on the locale.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  }
  return lower;
}

}  // namespace

int CheckSubresourceRequest(const SubresourceRequestRecord& request,
                            bool cross_origin) {
  const bool script_request =
      request.destination == SubresourceDestination::kFetch ||
      request.destination == SubresourceDestination::kXhr;
  if (!script_request) {
    // The method is compared exactly here, so "get" in lower case is refused too.
    if (request.method != "GET" || !request.headers.empty() ||
        !request.body.empty() || request.preflight) {
      return kNetErrorInvalidArgument;
    }
    return kNetOk;
  }
  // A method is a token just as a header name is, so the same test serves both: "GE T" fails on
  // its space.
  if (!IsValidHeaderName(request.method) ||
      IsForbiddenRequestMethod(request.method)) {
    return kNetErrorInvalidArgument;
  }
  for (const SubresourceHeaderRecord& header : request.headers) {
    if (!IsValidHeaderName(header.name) || !IsValidHeaderValue(header.value) ||
        IsForbiddenRequestHeaderName(header.name)) {
      return kNetErrorInvalidArgument;
    }
  }
  if (request.body.size() > kMaxSubresourceRequestBodyBytes)
    return kNetErrorInvalidArgument;
  const std::string method = Lower(request.method);
  // The method keeps the page's spelling, so it is lowered first; "Get" with a body is refused
  // like "GET".
  if (!request.body.empty() && (method == "get" || method == "head"))
    return kNetErrorInvalidArgument;
  if (request.preflight &&
      (request.mode != SubresourceRequestMode::kCors || !cross_origin)) {
    return kNetErrorInvalidArgument;
  }
  return kNetOk;
}

void ApplyScriptRequest(const SubresourceRequestRecord& request,
                        ResourceRequestRecord* record) {
  // Any other destination returns before a field is written, leaving the record as the caller made
  // it.
  if (request.destination == SubresourceDestination::kXhr)
    record->destination = RequestDestination::kXhr;
  else if (request.destination == SubresourceDestination::kFetch)
    record->destination = RequestDestination::kEmpty;
  else
    return;
  if (request.preflight) {
    record->method = "OPTIONS";
    record->credentials_mode = CredentialsMode::kOmit;
    record->headers.SetHeader("Access-Control-Request-Method", request.method);
    std::vector<std::string> names;
    for (const SubresourceHeaderRecord& header : request.headers) {
      if (IsCorsSafelistedRequestHeader(header.name, header.value))
        continue;
      // Lowering before the search makes "X-A" and "x-a" one entry; the sort below then gives an
      // order that does not depend on the page's.
      std::string name = Lower(header.name);
      if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names)
      joined += (joined.empty() ? "" : ",") + name;
    if (!joined.empty())
      record->headers.SetHeader("Access-Control-Request-Headers", joined);
    // Leaving here keeps the request's own headers and body out of the preflight.
    return;
  }
  record->method = request.method;
  for (const SubresourceHeaderRecord& header : request.headers)
    record->headers.SetHeader(header.name, header.value);
  if (!request.body.empty()) {
    auto body = MakeRefCounted<UploadBody>();
    body->AppendBytes(
        std::vector<uint8_t>(request.body.begin(), request.body.end()));
    record->body = std::move(body);
  }
  // Only kOmit is carried over; otherwise the mode already in the record stays.
  if (request.credentials == SubresourceCredentials::kOmit)
    record->credentials_mode = CredentialsMode::kOmit;
}

}  // namespace engine

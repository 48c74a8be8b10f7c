// The main process's checks of the script requests renderers send, and the
// network requests (and preflights) made from them.
#include "engine/content/browser/subresource_request_checks.h"

#include <string>

#include "engine/net/net_errors.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Tests the check and the conversion of script requests separately, both starting from the
// cors-mode fetch built here. The first test runs a table of requests through
// CheckSubresourceRequest, then two cases that do not fit the table. The second converts one
// request twice with ApplyScriptRequest, as a preflight and as the request itself, and compares
// the two records.
SubresourceRequestRecord FetchRequest(std::string method = "GET") {
  SubresourceRequestRecord request;
  request.url = "http://a.test/x";
  request.destination = SubresourceDestination::kFetch;
  request.mode = SubresourceRequestMode::kCors;
  request.method = std::move(method);
  return request;
}

TEST(SubresourceRequestChecksTest, RefusesWhatPagesMayNotSend) {
  struct Case {
    const char* what;
    std::string method;
    std::string header_name;
    std::string header_value;
    std::string body;
    bool preflight;
    bool cross_origin;
    bool accepted;
  };
  // An empty header_name means the request gets no header at all, so header_value counts only
  // beside a name.
  const Case kCases[] = {
      {"plain GET", "GET", "", "", "", false, false, true},
      {"author header", "PUT", "X-Custom", "v", "b", false, true, true},
      {"preflight to another origin", "PUT", "X-A", "1", "", true, true, true},
      {"preflight to its own origin", "PUT", "", "", "", true, false, false},
      {"method no token", "GE T", "", "", "", false, false, false},
      {"TRACE", "trace", "", "", "", false, false, false},
      {"CONNECT", "CONNECT", "", "", "", false, false, false},
      {"Cookie header", "GET", "cookie", "a=b", "", false, false, false},
      {"Host header", "GET", "Host", "b.test", "", false, false, false},
      {"Sec- header", "GET", "Sec-Fetch-Site", "none", "", false, false, false},
      {"Proxy- header", "GET", "Proxy-Authorization", "x", "", false, false, false},
      {"header name no token", "GET", "a b", "v", "", false, false, false},
      {"header value with a line break", "GET", "X-A", "a\r\nHost: b", "",
       false, false, false},
      {"GET with a body", "GET", "", "", "body", false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SubresourceRequestRecord request = FetchRequest(c.method);
    if (!c.header_name.empty())
      request.headers.push_back({c.header_name, c.header_value});
    request.body = c.body;
    request.preflight = c.preflight;
    // Comparing two booleans lets a refused row pass with any error code, not one in particular.
    EXPECT_EQ(CheckSubresourceRequest(request, c.cross_origin) == kNetOk,
              c.accepted);
  }
  // Scripts, styles and images carry nothing of their own.
  SubresourceRequestRecord script = FetchRequest("POST");
  // Only the destination changes, yet the request now fails on its method: "POST" is accepted for
  // fetch but not for a script.
  script.destination = SubresourceDestination::kScript;
  EXPECT_NE(CheckSubresourceRequest(script, false), kNetOk);
  SubresourceRequestRecord big = FetchRequest("POST");
  // One byte over the limit; a body of exactly the limit would pass, as the check uses a plain
  // greater-than. The method is POST so that the rule against a GET with a body is not what
  // refuses it.
  big.body.assign(kMaxSubresourceRequestBodyBytes + 1, 'x');
  EXPECT_NE(CheckSubresourceRequest(big, false), kNetOk);
}

TEST(SubresourceRequestChecksTest, PreflightAsksForMethodAndUnsafeHeaders) {
  SubresourceRequestRecord request = FetchRequest("PUT");
  // Content-Type with text/plain and Accept are safelisted and drop out. X-B becomes x-b and sorts
  // after x-a, though it was given first, hence "x-a,x-b" below.
  request.headers = {{"X-B", "1"},
                     {"Content-Type", "text/plain"},
                     {"x-a", "2"},
                     {"Accept", "*/*"}};
  // The body and kInclude are set so that the preflight has something to leave out.
  request.body = "data";
  request.preflight = true;
  request.credentials = SubresourceCredentials::kInclude;
  ResourceRequestRecord record;
  ApplyScriptRequest(request, &record);
  EXPECT_EQ(record.method, "OPTIONS");
  EXPECT_EQ(record.credentials_mode, CredentialsMode::kOmit);
  EXPECT_FALSE(record.body);
  EXPECT_EQ(record.headers.GetHeader("Access-Control-Request-Method"), "PUT");
  EXPECT_EQ(record.headers.GetHeader("Access-Control-Request-Headers"),
            "x-a,x-b");
  EXPECT_FALSE(record.headers.GetHeader("X-B"));

  request.preflight = false;
  // A new record is needed, since the first one still holds the OPTIONS method, the kOmit mode and
  // the preflight's headers.
  ResourceRequestRecord sent;
  ApplyScriptRequest(request, &sent);
  EXPECT_EQ(sent.method, "PUT");
  EXPECT_EQ(sent.headers.GetHeader("X-B"), "1");
  EXPECT_TRUE(sent.body);
  // ApplyScriptRequest does not write this mode for kInclude; it is the value a new record starts
  // with.
  EXPECT_EQ(sent.credentials_mode, CredentialsMode::kInclude);
}

}  // namespace
}  // namespace engine

// Which cors-mode responses reach a document's script.
#include "engine/content/renderer/cors.h"

#include "engine/content/common/canonical_url.h"
#include "engine/content/common/url_origin.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs one table of document, response and header combinations through CheckCorsAccess and
// compares the outcome with each row's last column. The document's origin is computed from its URL
// for each row, so a row states only URLs, headers and the credentials flag. Refused rows must
// also give a text that names CORS.
TEST(CorsTest, AllowOriginAndCredentials) {
  // An absent header is written as "", since the check does not tell an absent header from an
  // empty one.
  struct Case {
    const char* document;
    const char* response;
    bool credentials;
    const char* allow_origin;
    const char* allow_credentials;
    bool allowed;
  };
  constexpr char kPage[] = "https://app.example/index.html";
  constexpr char kOther[] = "https://cdn.example/m.js";
  // clang-format off
  const Case kCases[] = {
      {kPage, "https://app.example/m.js", false, "", "", true},
      {kPage, "https://app.example:443/m.js", true, "", "", true},
      {kPage, kOther, false, "", "", false},
      {kPage, kOther, false, "*", "", true},
      {kPage, kOther, false, "https://app.example", "", true},
      {kPage, kOther, false, "https://app.example/", "", false},
      {kPage, kOther, false, "https://APP.example", "", false},
      {kPage, kOther, false, "https://app.example, https://x.example", "", false},
      {kPage, kOther, false, "null", "", false},
      {kPage, kOther, true, "*", "true", false},
      {kPage, kOther, true, "https://app.example", "", false},
      {kPage, kOther, true, "https://app.example", "TRUE", false},
      {kPage, kOther, true, "https://app.example", "true", true},
      // Other scheme or port: another origin.
      {kPage, "http://app.example/m.js", false, "", "", false},
      {kPage, "https://app.example:8443/m.js", false, "", "", false},
      // An opaque document is nobody's same origin; "null" names it.
      {"data:text/html,x", "data:text/html,y", false, "", "", true},
      {"data:text/html,x", "https://app.example/m.js", false, "", "", false},
      {"data:text/html,x", kOther, false, "null", "", true},
      // data: responses are the document's own; file: ones are for file:
      // documents (their reads are limited by the process's grants).
      {kPage, "data:text/javascript,1", false, "", "", true},
      {"file:///app/index.html", "file:///app/m.js", false, "", "", true},
      {"data:text/html,x", "file:///app/m.js", false, "", "", false},
      {kPage, "file:///app/m.js", false, "", "", false},
  };
  // clang-format on
  for (const Case& c : kCases) {
    // The trace leaves out the credentials flag and the allow-credentials value, so rows that
    // differ only in those show the same trace.
    SCOPED_TRACE(std::string(c.document) + " " + c.response + " " +
                 c.allow_origin);
    // For a data: document this gives "null", which is why the row whose allow_origin is "null" is
    // allowed there but refused for kPage.
    const std::string origin =
        UrlOrigin::Create(CanonicalUrl(c.document)).Serialize();
    std::string refusal =
        CheckCorsAccess(c.document, origin, c.response, c.credentials,
                        {c.allow_origin, c.allow_credentials});
    // An empty result means allowed; otherwise the refusal text is printed with the failure.
    EXPECT_EQ(refusal.empty(), c.allowed) << refusal;
    // Only the word is checked, so the rest of a refusal can be reworded freely.
    if (!c.allowed) {
      EXPECT_NE(refusal.find("CORS"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace engine

// Which URLs a document may take in place: the one rule behind pushState's
// SecurityError and the main process's check of the renderer's reports.
#include "engine/content/common/same_document_url.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(SameDocumentUrlTest, DocumentUrlMayBecome) {
  struct Case {
    const char* document;
    const char* target;
    bool allowed;
  };
  // clang-format off
  const Case kCases[] = {
      {"https://a.test/x?q#f", "https://a.test/other/path?z#g", true},
      {"https://a.test/x", "https://a.test:443/x#f", true},
      {"http://a.test/x", "https://a.test/x", false},
      {"https://a.test/x", "https://b.a.test/x", false},
      {"https://a.test/x", "https://a.test:8443/x", false},
      {"https://a.test/x", "https://user@a.test/x", false},
      {"file:///tmp/a.html", "file:///tmp/a.html?q#f", true},
      {"file:///tmp/a.html", "file:///tmp/b.html", false},
      {"file:///tmp/a.html", "file://host/tmp/a.html", false},
      {"data:text/html,x", "data:text/html,x#f", true},
      {"data:text/html,x", "data:text/html,y", false},
      {"about:blank", "about:blank#f", true},
      {"about:blank", "about:srcdoc", false},
      {"https://a.test/x", "not a url", false},
      {"not a url", "https://a.test/x", false},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.document) + " -> " + c.target);
    EXPECT_EQ(
        CanDocumentUrlBecome(CanonicalUrl(c.document), CanonicalUrl(c.target)),
        c.allowed);
    if (c.allowed) {
      // Entries of one document reach each other both ways.
      EXPECT_TRUE(CanDocumentUrlBecome(CanonicalUrl(c.target),
                                       CanonicalUrl(c.document)));
    }
  }
}

}  // namespace
}  // namespace engine

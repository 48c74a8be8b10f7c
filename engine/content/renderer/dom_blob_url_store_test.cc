// Who may read and revoke an object URL: its own origin only, an opaque
// origin's URL only its own context, and nothing once revoked or once the
// context that made it went.
#include "engine/content/renderer/dom_blob_url_store.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"

namespace engine {
namespace {

DomBlobUrlEntry Entry(std::string bytes) {
  return {std::make_shared<const std::string>(std::move(bytes)), "text/plain"};
}

TEST(DomBlobUrlStoreTest, ReadersAndRevokersAreCheckedByOrigin) {
  // Only the addresses of these locals matter: the store compares owner pointers and never
  // dereferences them.
  int first = 0, second = 0;
  const std::string url =
      RegisterBlobUrl(&first, "http://a.test", "u-1", Entry("hello"));
  EXPECT_EQ(url, "blob:http://a.test/u-1");

  // The rows vary reader, origin and URL in turn. "#part" is cut before the lookup, so that row
  // finds u-1, while u-2 was never registered.
  struct Case {
    const void* reader;
    std::string origin;
    std::string url;
    bool found;
  } cases[] = {
      {&first, "http://a.test", url, true},
      // Another context of the same origin reads it too.
      {&second, "http://a.test", url, true},
      {&first, "http://a.test", url + "#part", true},
      {&first, "http://b.test", url, false},
      {&first, "null", url, false},
      {&first, "http://a.test", "blob:http://a.test/u-2", false},
  };
  for (const Case& c : cases) {
    DomBlobUrlEntry entry;
    EXPECT_EQ(LookUpBlobUrl(c.reader, c.origin, c.url, &entry), c.found)
        << c.origin << " " << c.url;
    if (c.found) {
      EXPECT_EQ(*entry.bytes, "hello");
      EXPECT_EQ(entry.type, "text/plain");
    }
  }

  DomBlobUrlEntry entry;
  // A revoke from another origin is ignored without any signal, so only the lookup after it can
  // show that the entry stayed.
  RevokeBlobUrl(&first, "http://b.test", url);
  EXPECT_TRUE(LookUpBlobUrl(&first, "http://a.test", url, &entry));
  // The second context did not make the URL but shares its origin, which is enough to remove it
  // for the first one too.
  RevokeBlobUrl(&second, "http://a.test", url);
  EXPECT_FALSE(LookUpBlobUrl(&first, "http://a.test", url, &entry));
}

TEST(DomBlobUrlStoreTest, OpaqueOriginsAndGoneContexts) {
  int sandboxed = 0, other = 0;
  const std::string opaque =
      RegisterBlobUrl(&sandboxed, "null", "u-3", Entry("x"));
  DomBlobUrlEntry entry;
  EXPECT_TRUE(LookUpBlobUrl(&sandboxed, "null", opaque, &entry));
  EXPECT_FALSE(LookUpBlobUrl(&other, "null", opaque, &entry));
  // Both sides pass "null", so the origins compare equal and the differing owner pointer is what
  // keeps the entry.
  RevokeBlobUrl(&other, "null", opaque);
  EXPECT_TRUE(LookUpBlobUrl(&sandboxed, "null", opaque, &entry));

  const std::string kept =
      RegisterBlobUrl(&other, "http://a.test", "u-4", Entry("y"));
  // Goes by owner alone: u-3 disappears, while u-4, made by the other context, stays.
  RevokeBlobUrlsOf(&sandboxed);
  EXPECT_FALSE(LookUpBlobUrl(&sandboxed, "null", opaque, &entry));
  EXPECT_TRUE(LookUpBlobUrl(&sandboxed, "http://a.test", kept, &entry));
  RevokeBlobUrlsOf(&other);
  EXPECT_FALSE(LookUpBlobUrl(&sandboxed, "http://a.test", kept, &entry));
}

}  // namespace
}  // namespace engine

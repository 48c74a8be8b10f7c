// TestNavigationHandle: settable answers; the chain always holds the URL.
#include "engine/content/test/test_navigation_handle.h"

namespace engine::test {

TestNavigationHandle::TestNavigationHandle(const CanonicalUrl& url,
                                           int64_t navigation_id)
    : navigation_id_(navigation_id), chain_{url} {}

TestNavigationHandle::~TestNavigationHandle() = default;

void TestNavigationHandle::Redirect(const CanonicalUrl& url) {
  chain_.push_back(url);
}

}  // namespace engine::test

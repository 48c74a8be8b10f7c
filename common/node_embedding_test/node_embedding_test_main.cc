// Main of the Node embedding tests: one script environment and one Node
// initialisation for the whole process, as in the runtime's processes.
#include "common/node_embedding_test/node_embedding_fixture.h"
#include "gtest/gtest.h"

#include <stdlib.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests re-run this binary; forking a process with V8's threads
  // running would not be safe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Node's initialisation rewrites this (a test binary counts as a packaged
  // application: only the allowed keys survive); see
  // NodeIntegrationTest.NodeOptionsReachNodeRewritten.
  setenv("NODE_OPTIONS", vornelle::test::kTestNodeOptions, 1);
  vornelle::test::EmbeddingProcess::SetUp();
  int result = RUN_ALL_TESTS();
  vornelle::test::EmbeddingProcess::TearDown();
  return result;
}

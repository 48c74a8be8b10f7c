// Main of the renderer's tests: V8 is initialised once for the binary (the
// document model's script tests need it; the rest ignore it).
#include "engine/binding/test/binding_test_isolate.h"
#include "gtest/gtest.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  engine::test::InitializeV8ForBindingTests();
  int result = RUN_ALL_TESTS();
  engine::test::ShutdownV8ForBindingTests();
  return result;
}

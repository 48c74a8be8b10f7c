// The content test main: a test binary whose main calls RunContentTestChild
// first is, when re-executed with --type=renderer, utility or gpu-process,
// that child running ContentMain under a recording delegate (its utility
// client serves ContentTestService), instead of running its tests.
//
//   int main(int argc, char** argv) {
//     if (std::optional<int> code = engine::test::RunContentTestChild(argc,
//     argv))
//       return *code;
//     testing::InitGoogleTest(&argc, argv);
//     return RUN_ALL_TESTS();
//   }
#ifndef ENGINE_CONTENT_TEST_CONTENT_TEST_CHILD_H_
#define ENGINE_CONTENT_TEST_CONTENT_TEST_CHILD_H_

#include <optional>

#include "v8.h"

namespace engine {
class RendererFrame;
}

namespace engine::test {

// For tests of the embedder's renderer side: called in a renderer child for
// each script context a frame makes (world 0's after its test functions are
// in), before any script runs in it. Set before RunContentTestChild.
using ScriptContextHookForTesting = void (*)(RendererFrame* frame,
                                             v8::Local<v8::Context> context,
                                             int world_id);
void SetScriptContextHookForTesting(ScriptContextHookForTesting hook);

// The child's exit code when argv names a child type, else std::nullopt (any
// other --type is a child this binary cannot play: exit code 1, at once).
std::optional<int> RunContentTestChild(int argc, char** argv);

}  // namespace engine::test

#endif  // ENGINE_CONTENT_TEST_CONTENT_TEST_CHILD_H_

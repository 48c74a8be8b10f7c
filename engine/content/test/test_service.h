// ContentTestService: the service the content test main's utility client
// registers, so tests can drive a real utility process.
#ifndef ENGINE_CONTENT_TEST_TEST_SERVICE_H_
#define ENGINE_CONTENT_TEST_TEST_SERVICE_H_

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/interfaces/child_process_control.h"
#include "engine/content/interfaces/engine_test_control.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine::test {

struct ContentTestService {
  static constexpr char kName[] = "vornelle.test.ContentTestService";
};
// Registered too, by RegisterMoreServices, to show both tables are offered.
struct ContentTestMoreService {
  static constexpr char kName[] = "vornelle.test.ContentTestMoreService";
};

struct TestTextRecord {
  std::string text;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&TestTextRecord::text));
  }
};

struct TestHooksRecord {
  std::vector<std::string> hooks;  // the utility client's hooks, in order
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&TestHooksRecord::hooks));
  }
};

struct CloseAndExitRecord {
  uint32_t reason_code = 0;
  std::string reason_text;
  int32_t exit_code = 0;
  static constexpr auto Fields() {
    using R = CloseAndExitRecord;
    return std::make_tuple(ipc::RecordField(&R::reason_code),
                           ipc::RecordField(&R::reason_text),
                           ipc::RecordField(&R::exit_code));
  }
};

namespace content_test_service {
// clang-format off
using Echo = ipc::CallMethod<ContentTestService, 0x7E570001, TestTextRecord,
                             TestTextRecord>;
// The hooks the utility client ran, and the process as the service sees it
// (its pid, UtilityParentPid(), its command line).
using GetHooks = ipc::CallMethod<ContentTestService, 0x7E570002,
                                 ChildControlEmptyRecord, TestHooksRecord>;
using GetProcessInfo = ipc::CallMethod<ContentTestService, 0x7E570003,
                                       ChildControlEmptyRecord,
                                       ChildProcessInfoRecord>;
// Writes the text to standard output and "err:" + text to standard error,
// then answers.
using Print = ipc::CallMethod<ContentTestService, 0x7E570004, TestTextRecord,
                              ChildControlEmptyRecord>;
// Closes the service's end with the reason, then UtilityProcessExit(code).
using CloseAndExit = ipc::OneWayMethod<ContentTestService, 0x7E570005,
                                       CloseAndExitRecord>;
using MoreEcho = ipc::CallMethod<ContentTestMoreService, 0x7E570101,
                                 TestTextRecord, TestTextRecord>;
// clang-format on
}  // namespace content_test_service

}  // namespace engine::test

#endif  // ENGINE_CONTENT_TEST_TEST_SERVICE_H_

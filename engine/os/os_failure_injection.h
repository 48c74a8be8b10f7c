// Failure injection for the headless desktop services: a test names a call
// that can fail and how many times; the call then fails as the desktop's
// would (a null handle, false, an error code) and changes nothing.
#ifndef ENGINE_OS_OS_FAILURE_INJECTION_H_
#define ENGINE_OS_OS_FAILURE_INJECTION_H_

#include <map>

namespace engine {

// clang-format off
enum class OsFailingCall {
  kRegisterClass,
  kRegisterMessage,
  kCreateWindow,
  kSetPosition,
  kGetPlacement,
  kSetPlacement,
  kSetSubclass,
  kSetHook,
  kPostMessage,
  kSetProperty,
  kSetLayeredAttributes,
  kDwmSetAttribute,
  kDwmGetAttribute,
  kDwmExtendFrame,
  kDwmGetColorization,
  kRegistryOpenKey,
  kRegistryCreateKey,
  kRegistryQueryValue,
  kRegistrySetValue,
  kRegistryDelete,
  kRegistryWriteFile,
};
// clang-format on

// Owned by OsWindowTable (OsWindowTable::failures()); UI thread.
class OsFailureInjector {
 public:
  static constexpr int kAlways = -1;

  // The next `times` calls of `call` fail (kAlways: every call until
  // Clear).
  void Fail(OsFailingCall call, int times = 1);
  void Clear();
  // Asked by the call itself; counts one failure down when it answers true.
  bool ShouldFail(OsFailingCall call);

 private:
  std::map<OsFailingCall, int> remaining_;
};

}  // namespace engine

#endif  // ENGINE_OS_OS_FAILURE_INJECTION_H_

// The engine's permission types: what a page asks to be allowed. The numbers
// travel between processes and are stored; 42 and 44 to 50 are types the
// runtime does not name (reported under the default name).
#ifndef ENGINE_CONTENT_COMMON_PERMISSION_TYPE_H_
#define ENGINE_CONTENT_COMMON_PERMISSION_TYPE_H_

#include <cstdint>

namespace engine {

enum class PermissionType : int32_t {
  kMidiSysex = 1,
  kProtectedMediaIdentifier = 2,
  kNotifications = 3,
  kGeolocation = 4,
  kMidi = 5,
  kDurableStorage = 6,
  kBackgroundSync = 7,
  kAudioCapture = 8,
  kVideoCapture = 9,
  kSensors = 10,
  kClipboardReadWrite = 11,
  kClipboardSanitizedWrite = 12,
  kPaymentHandler = 13,
  kBackgroundFetch = 14,
  kIdleDetection = 15,
  kPeriodicBackgroundSync = 16,
  kWakeLockScreen = 17,
  kWakeLockSystem = 18,
  kNfc = 19,
  kAr = 20,
  kVr = 21,
  kStorageAccessGrant = 22,
  kWindowManagement = 23,
  kLocalFonts = 24,
  kDisplayCapture = 25,
  kTopLevelStorageAccess = 26,
  kCapturedSurfaceControl = 27,
  kSmartCard = 28,
  kWebPrinting = 29,
  kSpeakerSelection = 30,
  kKeyboardLock = 31,
  kPointerLock = 32,
  kFullscreen = 33,
  kOpenExternal = 34,
  kFileSystem = 35,
  kSerial = 36,
  kHid = 37,
  kUsb = 38,
  kBluetooth = 39,
  kCameraPanTiltZoom = 40,
  kHandTracking = 41,
  // Entering fullscreen without a user gesture: the one type whose check is
  // refused when the application installed no check handler.
  kAutomaticFullscreen = 43,
  kMinValue = 1,
  kMaxValue = 50,
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_PERMISSION_TYPE_H_

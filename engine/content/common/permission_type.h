// The engine's permission types: what a page asks to be allowed. The numbers
// travel between processes and are stored; 35 to 37, 40 to 42, 44 and 50
// are types the runtime does not name (reported under the default name).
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
  kFileSystem = 31,
  kBluetooth = 32,
  kCameraPanTiltZoom = 33,
  kHandTracking = 34,
  kKeyboardLock = 38,
  kPointerLock = 39,
  // Entering fullscreen without a user gesture: the one type whose check is
  // refused when the application installed no check handler.
  kAutomaticFullscreen = 43,
  // The runtime's own types: a page's fullscreen, opening a URL outside the
  // runtime, and the device kinds of the serial, HID and USB choosers.
  kFullscreen = 45,
  kOpenExternal = 46,
  kSerial = 47,
  kHid = 48,
  kUsb = 49,
  kMinValue = 1,
  kMaxValue = 50,
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_PERMISSION_TYPE_H_

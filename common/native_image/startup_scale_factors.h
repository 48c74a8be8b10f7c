// Until the application is ready the main process knows nothing of its
// displays, so the images made meanwhile keep only their 100 % pictures.
#ifndef COMMON_NATIVE_IMAGE_STARTUP_SCALE_FACTORS_H_
#define COMMON_NATIVE_IMAGE_STARTUP_SCALE_FACTORS_H_

namespace vornelle {

// In the main process, while the application lifecycle is not ready, sets the
// engine's supported scale factors to 100 % alone; elsewhere, and once the
// application is ready, does nothing. Run by every native image constructor,
// on the UI thread.
void EnsureStartupScaleFactors();

}  // namespace vornelle

#endif  // COMMON_NATIVE_IMAGE_STARTUP_SCALE_FACTORS_H_

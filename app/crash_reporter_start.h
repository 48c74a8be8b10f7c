// Starting crash reporting in the main process from script, on the
// runtime's crash-reporter client: the functions behind the crash hooks of
// AppProcessHooks.
#ifndef APP_CRASH_REPORTER_START_H_
#define APP_CRASH_REPORTER_START_H_

#include "browser/app_process_hooks.h"

namespace vornelle {

// UI thread of the main process.
bool StartMainProcessCrashReporting(const CrashReporterStartOptions& options);
void SetCrashUploadConsent(bool consent);
bool GetCrashUploadConsent();

}  // namespace vornelle

#endif  // APP_CRASH_REPORTER_START_H_

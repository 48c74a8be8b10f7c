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
// The global parameters as the child switch: a JSON object of strings,
// replacing any such switch the line already has. Nothing is added before
// reporting started or while there are none.
void AppendChildCrashSwitches(engine::ProcessCommandLine* command_line);
// In a child: the global parameters its switch gives, set on the process's
// crash client. A switch that is not a JSON object of strings is ignored
// (with the reason logged).
void ReadChildCrashSwitches(const engine::ProcessCommandLine& command_line);

}  // namespace vornelle

#endif  // APP_CRASH_REPORTER_START_H_

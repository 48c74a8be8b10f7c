// The archive module: script's access to vpak archives, for the script half of
// the runtime that reads application files out of them itself.
#ifndef COMMON_ARCHIVE_ARCHIVE_MODULE_H_
#define COMMON_ARCHIVE_ARCHIVE_MODULE_H_

#include "v8.h"

namespace vornelle {

// The module's name in Node's linked-binding registry
// (process._linkedBinding("vornelle_archive")).
inline constexpr char kArchiveModuleName[] = "vornelle_archive";

// Fills the module's exports object: the class "Archive", whose instances wrap
// one shared archive of the process-wide cache (new Archive(path) throws when
// the archive cannot be opened), and the function "splitPath". Every other
// member answers false (or -1) for a bad argument or a failed lookup; it never
// throws. Runs on the thread of `context`; the reader behind it is thread-safe,
// so instances in several contexts may share an archive.
void ArchiveModuleInitialize(v8::Local<v8::Object> exports,
                             v8::Local<v8::Value> module,
                             v8::Local<v8::Context> context,
                             void* priv);

}  // namespace vornelle

#endif  // COMMON_ARCHIVE_ARCHIVE_MODULE_H_

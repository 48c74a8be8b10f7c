// Request bodies between script and the network layer: the element list that
// web request events describe, and the upload data script gives when it loads
// a URL. Used on the isolate's thread inside a handle scope; nothing here
// throws.
#ifndef VORNELLE_COMMON_RECORD_CONVERTERS_REQUEST_BODY_CONVERTERS_H_
#define VORNELLE_COMMON_RECORD_CONVERTERS_REQUEST_BODY_CONVERTERS_H_

#include "engine/base/ref_counted.h"
#include "engine/net/upload_body.h"
#include "v8.h"

namespace vornelle {

// [{type: "rawData", bytes: Buffer} | {type: "file", file, filePath, offset,
// length, modificationTime} | {type: "stream", body: UploadStreamReader},
// ...]. Offsets and lengths are the low 32 bits as signed integers (so "to the
// end of the file" shows -1); the modification time counts seconds since 1970
// (0 for none, +-Infinity for the infinite times). A stream's reader holds a
// reference on `body` and takes the stream out of it on its first read.
v8::Local<v8::Value> RequestBodyElementsToScriptValue(
    v8::Isolate* isolate,
    const engine::scoped_refptr<engine::UploadBody>& body);
// Null for no body.
v8::Local<v8::Value> RequestBodyToScriptValue(
    v8::Isolate* isolate,
    const engine::scoped_refptr<engine::UploadBody>& body);

// [{type: "file", filePath, offset?, length?, modificationTime?} |
// {type: "rawData", bytes}, ...]; entries of other types are skipped. Fails,
// |out| unchanged, for anything but an array; otherwise |out| becomes a new
// body, and an entry that is not an object with a string type, a file without
// a string path, a negative offset, a length below -1 or raw data without
// binary bytes stops the conversion with the entries before it appended.
bool ScriptValueToUploadBody(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             engine::scoped_refptr<engine::UploadBody>* out);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_RECORD_CONVERTERS_REQUEST_BODY_CONVERTERS_H_

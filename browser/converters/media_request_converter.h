// The details of a page's media capture request that a session's permission
// handler receives. Main process, UI thread, inside a handle scope; throws
// nothing.
#ifndef BROWSER_CONVERTERS_MEDIA_REQUEST_CONVERTER_H_
#define BROWSER_CONVERTERS_MEDIA_REQUEST_CONVERTER_H_

#include "engine/content/common/media_stream_request.h"
#include "v8.h"

namespace vornelle {

// {frame, securityOrigin, userGesture, videoRequested, audioRequested}: the
// requesting frame's script web frame (null when the frame has gone or can
// have none), the origin's URL text, and whether each kind of media was asked
// for.
v8::Local<v8::Value> MediaRequestToScriptValue(
    v8::Isolate* isolate,
    const engine::MediaStreamRequest& request);

}  // namespace vornelle

#endif  // BROWSER_CONVERTERS_MEDIA_REQUEST_CONVERTER_H_

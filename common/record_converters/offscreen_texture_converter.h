// The script description of an offscreen frame's shared texture, with the
// function that hands the texture back. Used on the isolate's thread inside a
// handle scope.
#ifndef VORNELLE_COMMON_RECORD_CONVERTERS_OFFSCREEN_TEXTURE_CONVERTER_H_
#define VORNELLE_COMMON_RECORD_CONVERTERS_OFFSCREEN_TEXTURE_CONVERTER_H_

#include "common/record_converters/offscreen_frame_record.h"
#include "v8.h"

namespace vornelle {

// {release(), textureInfo: {pixelFormat: "rgba" | "bgra", codedSize,
// visibleRect, contentRect, timestamp, widgetType: "frame" | "popup",
// metadata: {captureUpdateRect, regionCaptureRect, sourceSize, frameCount},
// sharedTextureHandle: Buffer}}. The object takes the record's releaser:
// release() destroys it (once; later calls do nothing). When script lets go
// of the release function without calling it, the texture stays with the
// producer's cleanup and the process warns, once.
// The record must come from the offscreen service: other pixel formats or
// widget types, or no releaser, are CHECKed.
v8::Local<v8::Value> OffscreenTextureInfoToScriptValue(
    v8::Isolate* isolate,
    OffscreenFrameRecord record);

// Lets the next unreleased frame warn again, as in a fresh process.
void ResetUnreleasedTextureWarningForTesting();

}  // namespace vornelle

#endif  // VORNELLE_COMMON_RECORD_CONVERTERS_OFFSCREEN_TEXTURE_CONVERTER_H_

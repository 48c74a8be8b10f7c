// libjpeg, loaded on first use. The codecs call libjpeg's functions by their
// own names: jpeg_library.cc defines them as small forwarders that load
// Debian's libjpeg the first time one is called, so a process that never
// reads or writes a JPEG never maps it.
//
// When libjpeg cannot be loaded, making a compress or decompress object
// fails through the caller's error_exit (as libjpeg's own failures do), which
// must not return; the reason is logged once.
//
// Every libjpeg function the tree calls must have a forwarder in
// jpeg_library.cc; one without it fails to link, since nothing else in the
// executable defines libjpeg's names. Thread-safe: the library is loaded
// under std::call_once.
#ifndef ENGINE_IMAGE_JPEG_LIBRARY_H_
#define ENGINE_IMAGE_JPEG_LIBRARY_H_

namespace engine {

// Whether libjpeg is loaded (or can be, when |load| is set: it then loads
// it).
bool IsJpegLibraryAvailable(bool load);

}  // namespace engine

#endif  // ENGINE_IMAGE_JPEG_LIBRARY_H_

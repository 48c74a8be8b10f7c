// libpng, loaded on first use. The codecs call libpng's functions by their
// own names: png_library.cc defines them as small forwarders that load
// Debian's libpng the first time one is called, so a process that never
// reads or writes a PNG never maps it.
//
// When libpng cannot be loaded, the structs are never made
// (png_create_read_struct and png_create_write_struct answer null) and
// png_sig_cmp says no file is a PNG; the reason is logged once.
//
// Every libpng function the tree calls must have a forwarder in
// png_library.cc; one without it fails to link, since nothing else in the
// executable defines libpng's names. Thread-safe: the library is loaded under
// std::call_once.
#ifndef ENGINE_IMAGE_PNG_LIBRARY_H_
#define ENGINE_IMAGE_PNG_LIBRARY_H_

namespace engine {

// Whether libpng is loaded (or can be, when |load| is set: it then loads it).
bool IsPngLibraryAvailable(bool load);

}  // namespace engine

#endif  // ENGINE_IMAGE_PNG_LIBRARY_H_

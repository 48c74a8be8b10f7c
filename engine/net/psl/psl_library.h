// libpsl, loaded on first use. The engine calls libpsl's functions by their
// own names (psl_builtin, psl_registrable_domain, psl_is_public_suffix): this
// library defines them as small forwarders that load Debian's libpsl the
// first time one is called, so a process that never reads or sets a cookie
// never maps it and libidn2 and libunistring behind it.
//
// When libpsl cannot be loaded, the forwarders answer as libpsl answers
// without a suffix list: no list, no registrable domain, and every name a
// public suffix (so no cookie is set for a whole domain); the reason is
// logged once.
//
// Every libpsl function the tree calls must have a forwarder in
// psl_library.cc; one without it fails to link, since nothing else defines
// libpsl's names. Thread-safe: the library is loaded under std::call_once.
#ifndef ENGINE_NET_PSL_PSL_LIBRARY_H_
#define ENGINE_NET_PSL_PSL_LIBRARY_H_

namespace engine {

// Whether libpsl is loaded (or can be, when |load| is set: it then loads it).
bool IsPslLibraryAvailable(bool load);

}  // namespace engine

#endif  // ENGINE_NET_PSL_PSL_LIBRARY_H_

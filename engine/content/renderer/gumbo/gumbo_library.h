// libgumbo, loaded on first use. The renderer calls gumbo's functions by their
// own names (gumbo_parse_with_options, gumbo_destroy_output, ...): this
// library defines them as small forwarders that load Debian's libgumbo the
// first time one is called, so a process that never parses a page never maps
// it. gumbo's default options are data of the library: read them through
// GumboDefaultOptions(), never through kGumboDefaultOptions (which would make
// the executable need the library again).
//
// A renderer cannot show any page without libgumbo: when it cannot be loaded
// the process logs the reason and ends (the main process then sees its
// renderer gone), rather than carrying on with documents it cannot build.
//
// Every gumbo function the tree calls must have a forwarder in
// gumbo_library.cc; one without it fails to link, since nothing else defines
// gumbo's names. Thread-safe: the library is loaded under std::call_once.
#ifndef ENGINE_CONTENT_RENDERER_GUMBO_GUMBO_LIBRARY_H_
#define ENGINE_CONTENT_RENDERER_GUMBO_GUMBO_LIBRARY_H_

#include <gumbo.h>

namespace engine {

// libgumbo's own default options (loading the library if it is not yet).
const GumboOptions& GumboDefaultOptions();

// Whether libgumbo is mapped in this process; never loads it.
bool IsGumboLibraryLoaded();

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_GUMBO_GUMBO_LIBRARY_H_

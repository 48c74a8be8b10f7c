// How a navigation came about: a core type in the low byte and qualifier bits
// above it. The numbers are fixed for the runtime and never renumbered.
#ifndef ENGINE_CONTENT_COMMON_PAGE_TRANSITION_H_
#define ENGINE_CONTENT_COMMON_PAGE_TRANSITION_H_

#include <cstdint>

namespace engine {

// A transition value is one core type ORed with any qualifiers.
// clang-format off
enum PageTransition : uint32_t {
  // Core types.
  kPageTransitionLink = 0,             // A link or script in the page.
  kPageTransitionTyped = 1,            // A URL the user or the application gave.
  kPageTransitionAutoBookmark = 2,
  kPageTransitionAutoSubframe = 3,     // A sub-frame's own first load.
  kPageTransitionManualSubframe = 4,   // A later, page-driven sub-frame load.
  kPageTransitionGenerated = 5,
  kPageTransitionAutoToplevel = 6,
  kPageTransitionFormSubmit = 7,
  kPageTransitionReload = 8,
  kPageTransitionKeyword = 9,
  kPageTransitionKeywordGenerated = 10,
  kPageTransitionCoreMaxValue = kPageTransitionKeywordGenerated,
  kPageTransitionCoreMask = 0xFF,

  // Qualifiers.
  kPageTransitionBlocked = 0x00800000,
  kPageTransitionForwardBack = 0x01000000,   // A move through the history.
  kPageTransitionFromAddressBar = 0x02000000,
  kPageTransitionHomePage = 0x04000000,
  kPageTransitionFromApi = 0x08000000,
  kPageTransitionChainStart = 0x10000000,
  kPageTransitionChainEnd = 0x20000000,
  kPageTransitionClientRedirect = 0x40000000,
  kPageTransitionServerRedirect = 0x80000000,
  kPageTransitionQualifierMask = 0xFF800000,
};
// clang-format on

constexpr uint32_t PageTransitionCoreType(uint32_t transition) {
  return transition & kPageTransitionCoreMask;
}

constexpr uint32_t PageTransitionQualifiers(uint32_t transition) {
  return transition & kPageTransitionQualifierMask;
}

// A known core type and no bits outside the core byte and the qualifiers, so
// a decoder can refuse anything else.
constexpr bool PageTransitionIsValid(uint32_t transition) {
  return PageTransitionCoreType(transition) <= kPageTransitionCoreMaxValue &&
         (transition &
          ~(kPageTransitionCoreMask | kPageTransitionQualifierMask)) == 0;
}

// The same qualifiers on another core type.
constexpr uint32_t PageTransitionWithCoreType(uint32_t transition,
                                              uint32_t core_type) {
  return PageTransitionQualifiers(transition) |
         (core_type & kPageTransitionCoreMask);
}

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_PAGE_TRANSITION_H_

// Sharing a length among children in proportion to weights, for the box and
// flex layouts.
#ifndef ENGINE_VIEWS_LAYOUT_SHARE_H_
#define ENGINE_VIEWS_LAYOUT_SHARE_H_

#include <vector>

namespace engine {

// Shares |amount| (>= 0) among |weights| (>= 0) in proportion; the pixels lost
// to rounding go one each to the first weighted entries, so the shares add up
// to |amount| whenever a weight is positive (all zero otherwise).
std::vector<int> ShareInProportion(int amount, const std::vector<int>& weights);

}  // namespace engine

#endif  // ENGINE_VIEWS_LAYOUT_SHARE_H_

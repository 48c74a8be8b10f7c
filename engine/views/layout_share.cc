// Proportional shares with the rounding pixels handed out in order.
#include "engine/views/layout_share.h"

#include <cstddef>

namespace engine {

// Rounds each share down, then hands out the leftover in one pass from the front: 10 among weights
// 1, 1, 1 gives 3 each with 1 left, so 4, 3, 3.
std::vector<int> ShareInProportion(int amount,
                                   const std::vector<int>& weights) {
  std::vector<int> shares(weights.size(), 0);
  long long total = 0;
  for (int weight : weights)
    total += weight;
  if (total <= 0 || amount <= 0)
    return shares;
  int given = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    // Multiplied as long long, since amount times weight can overflow int.
    shares[i] =
        static_cast<int>(static_cast<long long>(amount) * weights[i] / total);
    given += shares[i];
  }
  for (size_t i = 0; i < weights.size() && given < amount; ++i) {
    if (weights[i] > 0) {
      ++shares[i];
      ++given;
    }
  }
  return shares;
}

}  // namespace engine

// Separable resampling: a horizontal then a vertical pass, each a table of
// (source index, weight) contributions per target index.
#include "engine/image/bitmap_resizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {
namespace {

struct Contribution {
  int source;
  float weight;
};

constexpr double kLanczosLobes = 3;

double Sinc(double x) {
  if (x == 0)
    return 1;
  const double pi_x = x * 3.14159265358979323846;
  return std::sin(pi_x) / pi_x;
}

double LanczosKernel(double x) {
  if (std::abs(x) >= kLanczosLobes)
    return 0;
  return Sinc(x) * Sinc(x / kLanczosLobes);
}

// The contributions, normalised to sum 1, of source indices [0, source_size)
// to each of target_size target indices.
std::vector<std::vector<Contribution>>
ComputeContributions(int source_size, int target_size, ResizeMethod method) {
  std::vector<std::vector<Contribution>> table(
      static_cast<size_t>(target_size));
  const double ratio = static_cast<double>(source_size) / target_size;
  for (int target = 0; target < target_size; ++target) {
    std::vector<Contribution>& row = table[static_cast<size_t>(target)];
    if (method == ResizeMethod::kBox) {
      // The target pixel covers [begin, end) of the source axis.
      const double begin = target * ratio;
      const double end = (target + 1) * ratio;
      for (int source = static_cast<int>(std::floor(begin));
           source < source_size && source < end; ++source) {
        double overlap =
            std::min<double>(end, source + 1) - std::max<double>(begin, source);
        if (overlap > 0) {
          row.push_back({source, static_cast<float>(overlap)});
        }
      }
    } else if (method == ResizeMethod::kLanczos3) {
      // When shrinking the kernel stretches over `scale` source pixels per
      // lobe, so that every source pixel contributes.
      const double scale = std::max(1.0, ratio);
      const double support = kLanczosLobes * scale;
      const double centre = (target + 0.5) * ratio - 0.5;
      const int first =
          std::max(0, static_cast<int>(std::ceil(centre - support)));
      const int last = std::min(source_size - 1,
                                static_cast<int>(std::floor(centre + support)));
      for (int source = first; source <= last; ++source) {
        const double weight = LanczosKernel((source - centre) / scale);
        if (weight != 0)
          row.push_back({source, static_cast<float>(weight)});
      }
      if (row.empty()) {
        row.push_back({std::clamp(static_cast<int>(std::lround(centre)), 0,
                                  source_size - 1),
                       1.0f});
      }
    } else {
      // The target pixel's centre, in source coordinates, between the
      // centres of two source pixels.
      const double centre =
          std::clamp((target + 0.5) * ratio - 0.5, 0.0, source_size - 1.0);
      const int left = static_cast<int>(std::floor(centre));
      const double fraction = centre - left;
      row.push_back({left, static_cast<float>(1 - fraction)});
      if (fraction > 0 && left + 1 < source_size) {
        row.push_back({left + 1, static_cast<float>(fraction)});
      }
    }
    float sum = 0;
    for (const Contribution& contribution : row) {
      sum += contribution.weight;
    }
    for (Contribution& contribution : row) {
      contribution.weight /= sum;
    }
  }
  return table;
}

uint8_t ToByte(float value) {
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::optional<Bitmap> BitmapResizer::Resize(const Bitmap& bitmap,
                                            int width,
                                            int height,
                                            ResizeMethod method) {
  if (bitmap.IsNull() ||
      !ImageInfo(width, height, bitmap.format(), bitmap.alpha_type())
           .ComputeAllocationSize()) {
    return std::nullopt;
  }
  // Blending needs premultiplied (or opaque) colour.
  const bool unpremultiplied =
      bitmap.alpha_type() == AlphaType::kUnpremultiplied;
  Bitmap converted;
  if (unpremultiplied) {
    converted = bitmap.ConvertTo(bitmap.format(), AlphaType::kPremultiplied);
  }
  const Bitmap& source = unpremultiplied ? converted : bitmap;
  std::optional<Bitmap> target = Bitmap::Allocate(
      ImageInfo(width, height, source.format(), source.alpha_type()));
  if (!target) {
    return std::nullopt;
  }

  const auto columns = ComputeContributions(source.width(), width, method);
  const auto rows = ComputeContributions(source.height(), height, method);

  // Per target row: the source rows blended vertically into one float row,
  // then that row resampled horizontally. Memory stays one source row.
  constexpr size_t kChannels = kBytesPerPixel;
  const size_t source_row_values = source.row_bytes();
  std::vector<float> blended(source_row_values);
  for (int y = 0; y < height; ++y) {
    std::fill(blended.begin(), blended.end(), 0.0f);
    for (const Contribution& contribution : rows[static_cast<size_t>(y)]) {
      const uint8_t* source_row = source.GetRow(contribution.source);
      for (size_t i = 0; i < source_row_values; ++i) {
        blended[i] += static_cast<float>(source_row[i]) * contribution.weight;
      }
    }
    uint8_t* target_row = target->GetMutableRow(y);
    for (int x = 0; x < width; ++x) {
      float sums[kChannels] = {};
      for (const Contribution& contribution : columns[static_cast<size_t>(x)]) {
        const float* pixel =
            &blended[static_cast<size_t>(contribution.source) * kChannels];
        for (size_t c = 0; c < kChannels; ++c) {
          sums[c] += pixel[c] * contribution.weight;
        }
      }
      uint8_t* pixel = &target_row[static_cast<size_t>(x) * kChannels];
      for (size_t c = 0; c < kChannels; ++c) {
        pixel[c] = ToByte(sums[c]);
      }
      // Negative lobes can push a colour above its alpha, which no
      // premultiplied pixel may hold.
      if (source.alpha_type() == AlphaType::kPremultiplied) {
        const uint8_t alpha = pixel[3];
        for (size_t c = 0; c < 3; ++c)
          pixel[c] = std::min(pixel[c], alpha);
      }
    }
  }
  if (unpremultiplied) {
    *target = target->ConvertTo(bitmap.format(), AlphaType::kUnpremultiplied);
  }
  return target;
}

}  // namespace engine

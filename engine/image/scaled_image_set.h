// A picture as a set of bitmaps, one per scale factor, shared between copies.
#ifndef ENGINE_IMAGE_SCALED_IMAGE_SET_H_
#define ENGINE_IMAGE_SCALED_IMAGE_SET_H_

#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/image/scaled_image_rep.h"

namespace engine {

// Copies share one storage: a representation added through any copy is seen
// by all of them (an image handed to a window and the script object it came
// from are the same picture). Representations are kept sorted by scale, at
// most one per scale. Used on one sequence at a time; the storage's count is
// atomic so a copy may be released on another thread.
class ScaledImageSet {
 public:
  ScaledImageSet();
  ScaledImageSet(const ScaledImageSet&);
  ScaledImageSet& operator=(const ScaledImageSet&);
  ScaledImageSet(ScaledImageSet&&) noexcept;
  ScaledImageSet& operator=(ScaledImageSet&&) noexcept;
  ~ScaledImageSet();

  // Adds |bitmap| at |scale|, replacing a representation of the same scale.
  // False, and nothing added, for a null bitmap or a scale that is not finite
  // and positive (both may come from outside input).
  bool AddRepresentation(Bitmap bitmap, float scale);

  bool IsEmpty() const;
  size_t size() const;
  // Sorted by scale, ascending.
  const std::vector<ScaledImageRep>& representations() const;
  std::vector<float> GetScales() const;
  bool HasRepresentation(float scale) const;

  // The representation that best serves |scale|: the one of that scale, else
  // the smallest larger one (scaling down looks better than up), else the
  // largest. Null for an empty set. The pointer is valid until the set (any
  // copy) is next changed.
  const ScaledImageRep* GetRepresentation(float scale) const;

  // True when both are copies of one storage.
  bool SharesStorageWith(const ScaledImageSet& other) const;

 private:
  class Storage;

  scoped_refptr<Storage> storage_;
};

}  // namespace engine

#endif  // ENGINE_IMAGE_SCALED_IMAGE_SET_H_

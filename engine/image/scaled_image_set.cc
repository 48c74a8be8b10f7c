// Shared storage and best-scale lookup of image sets.
#include "engine/image/scaled_image_set.h"

#include <algorithm>
#include <utility>

namespace engine {

// Keeps a picture's bitmaps in one reference-counted vector that the copies of a set point to.
// Adding keeps the vector strictly ascending by scale, and the lookups rely on that order. A
// moved-from set holds no storage: reads then see a shared empty vector, and the next add makes
// new storage.
class ScaledImageSet::Storage : public RefCountedThreadSafe<Storage> {
 public:
  Storage() = default;

  std::vector<ScaledImageRep> representations;

 private:
  friend class RefCountedThreadSafe<Storage>;
  ~Storage() = default;
};

namespace {

const std::vector<ScaledImageRep>& EmptyRepresentations() {
  static const std::vector<ScaledImageRep> empty;
  return empty;
}

}  // namespace

ScaledImageSet::ScaledImageSet() : storage_(MakeRefCounted<Storage>()) {}
ScaledImageSet::ScaledImageSet(const ScaledImageSet&) = default;
ScaledImageSet& ScaledImageSet::operator=(const ScaledImageSet&) = default;
ScaledImageSet::ScaledImageSet(ScaledImageSet&&) noexcept = default;
ScaledImageSet& ScaledImageSet::operator=(ScaledImageSet&&) noexcept = default;
ScaledImageSet::~ScaledImageSet() = default;

bool ScaledImageSet::AddRepresentation(Bitmap bitmap, float scale) {
  if (bitmap.IsNull() || !IsValidImageScale(scale)) {
    return false;
  }
  if (!storage_) {
    // A moved-from set becomes usable again.
    storage_ = MakeRefCounted<Storage>();
  }
  std::vector<ScaledImageRep>& reps = storage_->representations;
  // Finds the first entry whose scale is not below the new one: with {1, 3}, adding 2 gives the
  // position of 3, and the insert yields {1, 2, 3}. NaN, which has no place in this order, was
  // refused above.
  auto position = std::lower_bound(reps.begin(), reps.end(), scale,
                                   [](const ScaledImageRep& rep, float value) {
                                     return rep.scale() < value;
                                   });
  if (position != reps.end() && position->scale() == scale) {
    *position = ScaledImageRep(std::move(bitmap), scale);
  } else {
    reps.insert(position, ScaledImageRep(std::move(bitmap), scale));
  }
  return true;
}

const std::vector<ScaledImageRep>& ScaledImageSet::representations() const {
  return storage_ ? storage_->representations : EmptyRepresentations();
}

bool ScaledImageSet::IsEmpty() const {
  return representations().empty();
}

size_t ScaledImageSet::size() const {
  return representations().size();
}

std::vector<float> ScaledImageSet::GetScales() const {
  std::vector<float> scales;
  for (const ScaledImageRep& rep : representations()) {
    scales.push_back(rep.scale());
  }
  return scales;
}

bool ScaledImageSet::HasRepresentation(float scale) const {
  // An exact match is what the lookup prefers, so comparing its answer suffices: with {1, 2},
  // asking for 1.5 yields 2, hence false.
  const ScaledImageRep* rep = GetRepresentation(scale);
  return rep && rep->scale() == scale;
}

const ScaledImageRep* ScaledImageSet::GetRepresentation(float scale) const {
  const std::vector<ScaledImageRep>& reps = representations();
  if (reps.empty()) {
    return nullptr;
  }
  // NaN compares false everywhere and so lands on the largest.
  for (const ScaledImageRep& rep : reps) {
    // The scales ascend, so the first hit is the smallest one that is large enough.
    if (rep.scale() >= scale) {
      return &rep;
    }
  }
  return &reps.back();
}

bool ScaledImageSet::SharesStorageWith(const ScaledImageSet& other) const {
  // Without the null test, two moved-from sets would compare equal and count as sharing.
  return storage_ && storage_ == other.storage_;
}

}  // namespace engine

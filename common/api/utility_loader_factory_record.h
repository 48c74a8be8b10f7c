// The utility loader-factory record: what a utility process's URL loaders
// load through. The utility's Node service sets the factory the main process
// handed it at start; until then (and in every other process kind) the record
// holds none.
//
// Threading: the utility process's main thread (the script's), where the
// factory's pipe is bound.
#ifndef COMMON_API_UTILITY_LOADER_FACTORY_RECORD_H_
#define COMMON_API_UTILITY_LOADER_FACTORY_RECORD_H_

#include <utility>

#include "engine/base/ref_counted.h"
#include "engine/net/url_loader.h"

namespace vornelle {

class UtilityLoaderFactoryRecord {
 public:
  UtilityLoaderFactoryRecord() = default;
  UtilityLoaderFactoryRecord(const UtilityLoaderFactoryRecord&) = delete;
  UtilityLoaderFactoryRecord& operator=(const UtilityLoaderFactoryRecord&) =
      delete;

  // The factory, add-referenced; null when none was set.
  engine::scoped_refptr<engine::UrlLoaderFactory> GetFactory() const {
    return factory_;
  }
  void SetFactory(engine::scoped_refptr<engine::UrlLoaderFactory> factory) {
    factory_ = std::move(factory);
  }
  bool has_factory() const { return factory_ != nullptr; }

 private:
  engine::scoped_refptr<engine::UrlLoaderFactory> factory_;
};

// The process's record, made on first use.
UtilityLoaderFactoryRecord* GetUtilityLoaderFactoryRecord();

}  // namespace vornelle

#endif  // COMMON_API_UTILITY_LOADER_FACTORY_RECORD_H_

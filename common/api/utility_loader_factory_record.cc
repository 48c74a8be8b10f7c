// The process's utility loader-factory record.
#include "common/api/utility_loader_factory_record.h"

#include "engine/base/no_destructor.h"

namespace vornelle {

UtilityLoaderFactoryRecord* GetUtilityLoaderFactoryRecord() {
  static engine::NoDestructor<UtilityLoaderFactoryRecord> record;
  return record.get();
}

}  // namespace vornelle

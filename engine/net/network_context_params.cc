// Out-of-line members of the context parameters.
#include "engine/net/network_context_params.h"

namespace engine {

// Defaults the record's special members in one place. The declared copy operations suppress the
// implicit moves, so moving a record copies its strings and lists.
NetworkContextParamsRecord::NetworkContextParamsRecord() = default;
NetworkContextParamsRecord::~NetworkContextParamsRecord() = default;
NetworkContextParamsRecord::NetworkContextParamsRecord(
    const NetworkContextParamsRecord&) = default;
NetworkContextParamsRecord& NetworkContextParamsRecord::operator=(
    const NetworkContextParamsRecord&) = default;

}  // namespace engine

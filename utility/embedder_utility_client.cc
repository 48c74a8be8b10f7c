// The runtime's utility client.
#include "utility/embedder_utility_client.h"

namespace vornelle {

EmbedderUtilityClient::EmbedderUtilityClient() = default;
EmbedderUtilityClient::~EmbedderUtilityClient() = default;

}  // namespace vornelle

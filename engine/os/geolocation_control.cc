// The location service's control (no provider yet).
#include "engine/os/geolocation_control.h"

namespace engine {

GeolocationControl::GeolocationControl() = default;
GeolocationControl::~GeolocationControl() = default;

void GeolocationControl::UserDidOptIntoLocationServices() {
  user_opted_in_ = true;
}

}  // namespace engine

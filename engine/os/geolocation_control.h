// GeolocationControl: the main process's control of the location service
// (starts the system's location provider when the user opts in, once a
// provider exists; nothing to start yet).
#ifndef ENGINE_OS_GEOLOCATION_CONTROL_H_
#define ENGINE_OS_GEOLOCATION_CONTROL_H_

namespace engine {

// Owned by the embedder's main parts; UI thread.
class GeolocationControl {
 public:
  GeolocationControl();
  GeolocationControl(const GeolocationControl&) = delete;
  GeolocationControl& operator=(const GeolocationControl&) = delete;
  ~GeolocationControl();

  // A page was granted location: the service may start its provider.
  void UserDidOptIntoLocationServices();
  // Whether a page was granted location since the control was made.
  bool user_opted_in() const { return user_opted_in_; }

 private:
  bool user_opted_in_ = false;
};

}  // namespace engine

#endif  // ENGINE_OS_GEOLOCATION_CONTROL_H_

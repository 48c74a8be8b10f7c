// CookieManager: the cookies of one network context and the listeners told
// about their changes.
#ifndef ENGINE_CONTENT_BROWSER_COOKIE_MANAGER_H_
#define ENGINE_CONTENT_BROWSER_COOKIE_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/sequence_checker.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/canonical_cookie.h"

namespace engine {

class CookieChangeListener;

// Cookies are kept in memory, for persistent partitions too: the persistent
// store and the cookies of loaded pages come with the network work, which
// keeps this interface. Owned by its NetworkContext; UI thread.
//
// A listener registration stands for the listener's end of a connection to
// the manager. When the manager goes away (the network context is reset, as a
// restart of the network service does, or shut down), every registration
// still alive is disconnected: its disconnect handler runs in a task posted
// to the current sequence, unless the registration is destroyed first.
class CookieManager {
 public:
  // Destroying it removes the listener. It may outlive the manager.
  class ListenerRegistration {
   public:
    ListenerRegistration(const ListenerRegistration&) = delete;
    ListenerRegistration& operator=(const ListenerRegistration&) = delete;
    ~ListenerRegistration();

    bool is_connected() const { return manager_ != nullptr; }

   private:
    friend class CookieManager;
    ListenerRegistration(CookieManager* manager,
                         uint64_t id,
                         OnceClosure on_disconnect);
    void Disconnect();
    void RunDisconnectHandler();

    CookieManager* manager_;
    const uint64_t id_;
    OnceClosure on_disconnect_;
    WeakPtrFactory<ListenerRegistration> weak_factory_{this};
  };

  CookieManager();
  CookieManager(const CookieManager&) = delete;
  CookieManager& operator=(const CookieManager&) = delete;
  ~CookieManager();

  // Stores |cookie|, replacing the one with its identity. False (and nothing
  // stored) for a cookie without a name and value, without a domain, or with
  // a path that does not start with "/" or any field holding a control
  // character or ";".
  bool SetCanonicalCookie(CanonicalCookie cookie);
  // Deletes the cookie with this identity; false when there was none.
  bool DeleteCanonicalCookie(const CanonicalCookie& cookie);
  // Every cookie, ordered by domain, path and name.
  std::vector<CanonicalCookie> GetAllCookies() const;

  // Tells |listener| about every change. |listener| is not owned and must
  // outlive the registration.
  [[nodiscard]] std::unique_ptr<ListenerRegistration> AddGlobalChangeListener(
      CookieChangeListener* listener,
      OnceClosure on_disconnect);
  // Tells |listener| about changes of the cookies a request to |url| would
  // send (domain and path match), only those named |name| when it is given.
  // Null for a URL without a host.
  [[nodiscard]] std::unique_ptr<ListenerRegistration> AddCookieChangeListener(
      std::string_view url,
      std::optional<std::string> name,
      CookieChangeListener* listener,
      OnceClosure on_disconnect);

  size_t listener_count_for_testing() const { return listeners_.size(); }

 private:
  struct Filter {
    std::string host;
    std::string path;
    std::optional<std::string> name;
  };
  struct Listener {
    CookieChangeListener* listener;
    std::optional<Filter> filter;  // none: every change
  };
  using CookieKey = std::tuple<std::string, std::string, std::string>;

  std::unique_ptr<ListenerRegistration> AddListener(
      CookieChangeListener* listener,
      std::optional<Filter> filter,
      OnceClosure on_disconnect);
  void RemoveListener(uint64_t id);
  void Notify(const CookieChangeInfo& change);
  static bool Matches(const Filter& filter, const CanonicalCookie& cookie);

  std::map<CookieKey, CanonicalCookie> cookies_;
  std::map<uint64_t, Listener> listeners_;
  std::map<uint64_t, ListenerRegistration*> registrations_;
  uint64_t next_listener_id_ = 0;
  SequenceChecker sequence_checker_;
  WeakPtrFactory<CookieManager> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_COOKIE_MANAGER_H_

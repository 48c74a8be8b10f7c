// ContentUtilityClient: the embedder's say in a utility process.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_UTILITY_CLIENT_H_
#define ENGINE_CONTENT_COMMON_CONTENT_UTILITY_CLIENT_H_

namespace engine {

class ServiceFactoryTable;

// Created by the main delegate in a utility process and owned by it; called
// on the process's main thread. The utility main asks it for the process's
// services, in this order, into one table (engine/content/utility): a name
// added again replaces the earlier factory. A service starts when the main
// process binds its name.
class ContentUtilityClient {
 public:
  ContentUtilityClient() = default;
  ContentUtilityClient(const ContentUtilityClient&) = delete;
  ContentUtilityClient& operator=(const ContentUtilityClient&) = delete;
  virtual ~ContentUtilityClient() = default;

  // The interfaces the process exposes to the main process.
  virtual void ExposeInterfaces(ServiceFactoryTable* table) {}
  // The services of the process.
  virtual void RegisterServices(ServiceFactoryTable* table) {}
  virtual void RegisterMoreServices(ServiceFactoryTable* table) {}
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CONTENT_UTILITY_CLIENT_H_

// ContentUtilityClient: the embedder's say in a utility process.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_UTILITY_CLIENT_H_
#define ENGINE_CONTENT_COMMON_CONTENT_UTILITY_CLIENT_H_

namespace engine {

// Created by the main delegate in a utility process and owned by it. Its
// hooks (utility thread start, the services it runs) come with the utility
// main.
class ContentUtilityClient {
 public:
  ContentUtilityClient() = default;
  ContentUtilityClient(const ContentUtilityClient&) = delete;
  ContentUtilityClient& operator=(const ContentUtilityClient&) = delete;
  virtual ~ContentUtilityClient() = default;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CONTENT_UTILITY_CLIENT_H_

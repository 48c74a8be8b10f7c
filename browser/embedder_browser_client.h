// EmbedderBrowserClient: the runtime's answers to what the engine asks the
// main process (its main parts, the application locale, the user agent).
#ifndef BROWSER_EMBEDDER_BROWSER_CLIENT_H_
#define BROWSER_EMBEDDER_BROWSER_CLIENT_H_

#include <memory>
#include <string>

#include "engine/content/common/content_browser_client.h"

namespace engine {
class ProcessCommandLine;
}

namespace vornelle {

// Created once by the main delegate when the engine asks for the browser
// client, owned by the delegate and destroyed with it; while it lives it is
// EmbedderBrowserClient::Get(). Every hook runs on the UI thread except
// GetApplicationLocale(), which any thread may call.
class EmbedderBrowserClient : public engine::ContentBrowserClient {
 public:
  // The main delegate's logging set-up (command line, first-phase flag).
  using LoggingSetUp = void (*)(const engine::ProcessCommandLine& command_line,
                                bool first_phase);

  // `logging_set_up` may be null (no later logging phase).
  explicit EmbedderBrowserClient(LoggingSetUp logging_set_up = nullptr);
  EmbedderBrowserClient(const EmbedderBrowserClient&) = delete;
  EmbedderBrowserClient& operator=(const EmbedderBrowserClient&) = delete;
  ~EmbedderBrowserClient() override;

  // Null before construction and after destruction.
  static EmbedderBrowserClient* Get();

  // The application object's part in the engine's questions: the hooks where
  // the application has a say ask it while it is set. Not owned; the
  // application object sets it when it is constructed and clears it (null)
  // when it is destroyed.
  void SetDelegate(engine::ContentBrowserClient* delegate) {
    delegate_ = delegate;
  }
  engine::ContentBrowserClient* delegate() const { return delegate_; }

  // Called by the main parts once the resource bundle is loaded. Sets the
  // IO thread's copy on the IO thread while that thread runs (directly when
  // it does not run yet), then the UI thread's copy.
  void SetApplicationLocale(const std::string& locale);

  // The later logging phase, once the application could have chosen its
  // paths: the main delegate's set-up with the first-phase flag false.
  void RunLoggingSetUp(const engine::ProcessCommandLine& command_line) const;

  // Replaces the default user agent; empty restores it.
  void SetUserAgent(const std::string& user_agent) {
    user_agent_override_ = user_agent;
  }

  // engine::ContentBrowserClient:
  std::unique_ptr<engine::BrowserMainParts> CreateBrowserMainParts() override;
  // The IO thread's copy on the IO thread, the UI thread's copy elsewhere;
  // empty until the main parts chose the locale.
  std::string GetApplicationLocale() override;
  // The override when not empty, else the default user agent built from the
  // application's name and version.
  std::string GetUserAgent() override;
  // The crash switches of the start-up layer's hooks.
  void AppendExtraCommandLineSwitches(engine::ProcessCommandLine* command_line,
                                      int child_process_id) override;

 private:
  const LoggingSetUp logging_set_up_;
  engine::ContentBrowserClient* delegate_ = nullptr;
  std::string user_agent_override_;
};

}  // namespace vornelle

#endif  // BROWSER_EMBEDDER_BROWSER_CLIENT_H_

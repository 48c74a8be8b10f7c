// ScriptRunnerClient: what a document's ScriptRunner needs of its frame
// (running classic script, firing script events, the console, the parser
// and the document's lifecycle). Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_SCRIPT_RUNNER_CLIENT_H_
#define ENGINE_CONTENT_RENDERER_SCRIPT_RUNNER_CLIENT_H_

#include <string>

namespace engine {

class DomElement;

class ScriptRunnerClient {
 public:
  // Runs a classic script in the main world with `element` as the current
  // script; errors go to the console.
  virtual void RunClassicScript(DomElement* element,
                                const std::string& source,
                                const std::string& url) = 0;
  // Fires a trusted, non-bubbling "load" or "error" at the element.
  virtual void FireScriptEvent(DomElement* element, const char* type) = 0;
  // After any script or event: listeners' errors and the title go out.
  virtual void DidRunScript() = 0;
  virtual void AddScriptConsoleError(std::string text,
                                     int line,
                                     std::string source) = 0;
  // The parser-blocking script ran (or failed): the parser goes on.
  virtual void ResumeParser() = 0;
  // Parsing is done and every deferred script ran.
  virtual void DidRunDeferredScripts() = 0;
  // A script load settled; the document's load may be due.
  virtual void DidSettleScriptLoad() = 0;
  // What a script's src and an inline module's imports resolve against:
  // the document's <base href>, else its URL.
  virtual std::string ScriptBaseUrl() const = 0;

 protected:
  virtual ~ScriptRunnerClient() = default;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_SCRIPT_RUNNER_CLIENT_H_

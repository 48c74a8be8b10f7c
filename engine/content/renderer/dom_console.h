// DomConsole: a window context's `console`. Each call becomes one message to
// the frame's DomWindowClient as (level, text, line, source), the line and
// source being those of the calling script:
// - log, info (info), debug (verbose), warn (warning), error (error): the
//   arguments formatted: a leading string's %s %d %i %f %o %O %c (and %%)
//   take the next arguments, the rest follow, joined by spaces; values that
//   are no strings are shown as previews ({ a: 1 }, [ 1, 2 ], [Function: f]);
// - trace: the text, then the script stack, one "    at ..." line a frame;
// - assert: "Assertion failed[: text]" (error) when its first argument is
//   falsy; dir: the preview of its argument; table: rows as a text table;
// - count/countReset: "label: n"; time/timeLog/timeEnd: "label: n.nnn ms";
//   misuse (an unknown label, a second timer) gives a warning;
// - group/groupCollapsed print their label and indent later messages by two
//   spaces until groupEnd.
// Installed when the context is made, before any script runs in it.
//
// Ownership: owned by its DomScriptContext. Threading: the renderer main
// thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_CONSOLE_H_
#define ENGINE_CONTENT_RENDERER_DOM_CONSOLE_H_

#include <map>
#include <string>
#include <vector>

#include "engine/base/time.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "v8.h"

namespace engine {

class DomScriptContext;

class DomConsole {
 public:
  explicit DomConsole(DomScriptContext* context);
  DomConsole(const DomConsole&) = delete;
  DomConsole& operator=(const DomConsole&) = delete;
  ~DomConsole();

  // Defines `console` on the context's global.
  void Install();

  // The text console.log would print for `values` (tests, other callers).
  static std::string FormatValues(
      v8::Isolate* isolate,
      v8::Local<v8::Context> context,
      const std::vector<v8::Local<v8::Value>>& values);

 private:
  enum class Method;

  static void Callback(const v8::FunctionCallbackInfo<v8::Value>& info);
  void Run(Method method, const v8::FunctionCallbackInfo<v8::Value>& info);
  void Send(ConsoleMessageLevel level, std::string text);
  std::string Label(const v8::FunctionCallbackInfo<v8::Value>& info);
  std::string Table(v8::Local<v8::Value> data);

  DomScriptContext* const context_;
  std::map<std::string, int> counts_;
  std::map<std::string, TimeTicks> timers_;
  int group_depth_ = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_CONSOLE_H_

// DomInsertedScripts: the <script> elements page script puts into a
// document. The parser runs the scripts it meets itself (ScriptRunner);
// this runs those made by createElement (or cloned from one that never
// ran) once they are connected: when inserted, alone or inside an inserted
// subtree, or, inserted empty, when they later get text or src.
//
// Scripts a parser made never run here (innerHTML, insertAdjacentHTML,
// DOMParser documents), and a script runs at most once: moved, re-inserted
// or cloned after it started, it stays as it is. Scripts inside a
// <template>'s content are not in the document and do not run. A script
// inserted into the document of another frame runs there, with that
// frame's own listener and runner.
//
// The mutation hook only notes the script; it is run after the DOM call
// from script that inserted it finishes (when the outermost
// DomReactionScope closes, so the inserting script sees an inline one's
// effects on its next line), or from a microtask for changes made outside
// any DOM call. Inline classic scripts run then; the others start their
// fetch then (see ScriptRunner::RunInsertedScript).
//
// Script elements get members here: async, defer, noModule, and text's
// setter (src is with the frame owners', crossOrigin with the link's, the
// text getter with the option's).
//
// Ownership: owned by the frame's committed-document state, after the
// runner it uses. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_INSERTED_SCRIPTS_H_
#define ENGINE_CONTENT_RENDERER_DOM_INSERTED_SCRIPTS_H_

#include <deque>
#include <string>

#include "engine/base/ref_counted.h"
#include "engine/content/renderer/dom_mutation_hook.h"
#include "v8.h"

namespace engine {

class BindingArgumentCursor;
class DomDocument;
class DomElement;
class ScriptRunner;

class DomInsertedScripts : public DomMutationListener {
 public:
  DomInsertedScripts(v8::Isolate* isolate,
                     DomDocument* document,
                     ScriptRunner* runner);
  DomInsertedScripts(const DomInsertedScripts&) = delete;
  DomInsertedScripts& operator=(const DomInsertedScripts&) = delete;
  ~DomInsertedScripts() override;

  // The script element's members on the element interface (undefined on
  // other elements).
  static void AddElementMembers(v8::Isolate* isolate,
                                v8::Local<v8::FunctionTemplate> element);

  // script.text = value (option's text is read only).
  static void SetScriptText(v8::Local<v8::Object> holder,
                            BindingArgumentCursor* args);

  // Runs the scripts noted so far, in every document of this thread.
  static void RunAllPending();
  static bool HasPending();

  // DomMutationListener:
  void ChildListChanged(DomNode* parent,
                        DomNode* child,
                        bool added,
                        DomNode* previous,
                        DomNode* next) override;
  void AttributeChanged(DomElement* element,
                        const std::string& name,
                        const std::string* old_value,
                        const std::string* new_value) override;
  void CharacterDataChanged(DomNode* node,
                            const std::string& old_data) override;
  void ElementConnectionChanged(DomElement* element, bool connected) override;

 private:
  static void RunFromMicrotask(void* data);

  void Note(DomElement* element);
  void RunNoted();

  v8::Isolate* const isolate_;
  const scoped_refptr<DomDocument> document_;
  ScriptRunner* const runner_;
  std::deque<scoped_refptr<DomElement>> noted_;
  bool microtask_queued_ = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_INSERTED_SCRIPTS_H_

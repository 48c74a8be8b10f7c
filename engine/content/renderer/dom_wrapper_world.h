// DomWrapperWorld: the script wrappers one world made for one document's
// nodes. World 0 (the page's main world) keeps each wrapper in its node;
// isolated worlds keep theirs in a map here. A wrapper is strong while its
// node is connected to a live document and weak otherwise, so a detached
// subtree that script dropped is collected with its listeners and expandos.
//
// Ownership: every wrapper holds one reference to its node, dropped when the
// wrapper is collected or the world goes. The world belongs to its script
// context (dom_script_context.h) and outlives no isolate.
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_WRAPPER_WORLD_H_
#define ENGINE_CONTENT_RENDERER_DOM_WRAPPER_WORLD_H_

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "v8.h"

namespace engine {

class DomDocument;
class DomNode;
class DomScriptContext;
class DomWrapperWorld;

// One (node, world) wrapper.
struct DomWrapperLink {
  DomWrapperWorld* world;
  DomNode* node;
  v8::Global<v8::Object> wrapper;
  // The world's list of every link it made.
  DomWrapperLink* previous_in_world = nullptr;
  DomWrapperLink* next_in_world = nullptr;
};

class DomWrapperWorld {
 public:
  static constexpr int kMainWorldId = 0;

  DomWrapperWorld(v8::Isolate* isolate, DomDocument* document, int world_id);
  DomWrapperWorld(const DomWrapperWorld&) = delete;
  DomWrapperWorld& operator=(const DomWrapperWorld&) = delete;
  // Drops every wrapper this world made (their nodes lose a reference).
  ~DomWrapperWorld();

  int id() const { return world_id_; }
  bool is_main_world() const { return world_id_ == kMainWorldId; }
  v8::Isolate* isolate() const { return isolate_; }
  DomDocument* document() const { return document_; }
  // The window's next document replaces its first (a reused window): the
  // old document's wrappers stay with this world until they are collected.
  void ReplaceDocument(DomDocument* document);
  // The context whose wrappers these are (set once by that context).
  DomScriptContext* script_context() const { return script_context_; }
  void set_script_context(DomScriptContext* context) {
    script_context_ = context;
  }

  // The node's wrapper in this world, if one lives.
  v8::MaybeLocal<v8::Object> GetWrapper(DomNode* node) const;
  // Records `wrapper` as the node's wrapper here (there must be none yet).
  void SetWrapper(DomNode* node, v8::Local<v8::Object> wrapper);
  size_t wrapper_count() const { return link_count_; }

  // The link of `node` in this world, or null.
  DomWrapperLink* FindLink(DomNode* node) const;

  // Strong keeps the wrapper alive; weak lets the collector take it.
  static void SetLinkStrong(DomWrapperLink* link, bool strong);

 private:
  static void FirstWeakCallback(const v8::WeakCallbackInfo<DomWrapperLink>&);
  static void SecondWeakCallback(const v8::WeakCallbackInfo<DomWrapperLink>&);
  void DropLink(DomWrapperLink* link);
  void AddToLinks(DomWrapperLink* link);
  void RemoveFromLinks(DomWrapperLink* link);

  v8::Isolate* const isolate_;
  DomDocument* document_;
  DomScriptContext* script_context_ = nullptr;
  const int world_id_;
  // Every link this world made: owned by the node for world 0 (unless the
  // node already holds another document's main-world link), else by
  // `isolated_links_`. Linked through the links, so that a wrapper made
  // or dropped allocates nothing here.
  DomWrapperLink* first_link_ = nullptr;
  size_t link_count_ = 0;
  std::unordered_map<DomNode*, std::unique_ptr<DomWrapperLink>> isolated_links_;
};

// Makes every wrapper of `node` strong or weak (from the tree's connection
// changes and a document's Shut()).
void SetDomWrappersStrong(DomNode* node, bool strong);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_WRAPPER_WORLD_H_

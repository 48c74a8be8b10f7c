// DomDocument: the root of a page's tree, with what the frame and script read
// of it (document element, head, body, title, URL, ready state) and the index
// of elements by id, kept as the tree changes.
//
// Ownership: reference counted like every node; the frame (or a test) holds
// it. Destroying it releases its children; nodes that script still holds live
// on with no document. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_DOCUMENT_H_
#define ENGINE_CONTENT_RENDERER_DOM_DOCUMENT_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/content/renderer/dom_editing_observer.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_mutation_hook.h"
#include "engine/content/renderer/dom_node.h"

namespace engine {

class DomEditingState;
class DomWrapperWorld;

enum class DomReadyState { kLoading, kInteractive, kComplete };
const char* DomReadyStateName(DomReadyState state);

// What the page's view tells its documents (visibilityState, hasFocus,
// innerWidth and the rest); the frame keeps its document's copy current.
struct DomPageView {
  bool hidden = false;
  bool focused = false;
  int width = 0;   // DIPs
  int height = 0;  // DIPs
  double device_scale_factor = 1.0;
};

// Told when the page's own background may have changed: the `style`
// attribute of a connected html or body element changed, or such an element
// came or went.
class DomRootStyleObserver {
 public:
  virtual void RootStyleMayHaveChanged() = 0;

 protected:
  virtual ~DomRootStyleObserver() = default;
};

// Told when an <iframe> element connects to the document or leaves it (the
// frame makes and drops sub-frames), and when what it shows changes.
class DomFrameOwnerClient {
 public:
  virtual void FrameOwnerConnected(DomElement* element) = 0;
  virtual void FrameOwnerDisconnected(DomElement* element) = 0;
  // A connected <iframe>'s `name` attribute ("src" or "srcdoc") was set
  // (to any value, the same one too) or `removed`.
  virtual void FrameOwnerSourceChanged(DomElement* element,
                                       const std::string& name,
                                       bool removed) {}
  // An element of the document took focus (the frame becomes its page's
  // focused frame).
  virtual void DocumentElementFocused() {}
  // A focus change ended (its events ran); `blurred` lost the focus (null
  // when nothing had it).
  virtual void FocusChangeCompleted(DomElement* blurred) {}

 protected:
  virtual ~DomFrameOwnerClient() = default;
};

class DomDocument : public DomNode {
 public:
  static scoped_refptr<DomDocument> Create(std::string url = "about:blank");

  const std::string& url() const { return url_; }
  void set_url(std::string url) { url_ = std::move(url); }
  // What relative URLs resolve against instead of url() when no <base>
  // says otherwise: an about:srcdoc document's parent's base URL. Empty
  // for other documents.
  const std::string& inherited_base_url() const { return inherited_base_url_; }
  void set_inherited_base_url(std::string url) {
    inherited_base_url_ = std::move(url);
  }
  // What the embedder sees as the URL of a window's initial empty document:
  // the URL the window was opened for ("" for the document's own).
  const std::string& url_for_embedder() const { return url_for_embedder_; }
  void set_url_for_embedder(std::string url) {
    url_for_embedder_ = std::move(url);
  }
  DomReadyState ready_state() const { return ready_state_; }
  void set_ready_state(DomReadyState state) { ready_state_ = state; }

  DomElement* document_element() const;
  DomElement* head() const;
  DomElement* body() const;
  // The first HTML <title> of the tree in tree order (not one of a shadow
  // tree, nor an SVG title), or null. Kept between calls: a title element
  // connecting, or this one leaving, makes the next call look again.
  DomElement* TitleElement() const;
  // The text of the first <title>, whitespace collapsed and trimmed.
  std::string Title() const;
  // Sets the first <title>'s text, making one in the head if there is none.
  void SetTitle(std::string_view title);

  // The first element in tree order with that id; null if none.
  DomElement* GetElementById(std::string_view id) const;

  // Made in this document, unattached. createElement lower-cases HTML names;
  // InvalidCharacterError for names that are not valid.
  scoped_refptr<DomElement> CreateElement(std::string_view local_name,
                                          DomStatus* status = nullptr);

  // The element <script> being run by the replay, for currentScript.
  DomElement* current_script() const { return current_script_; }
  void set_current_script(DomElement* script) { current_script_ = script; }

  // The focused element: null (script then sees the body).
  DomElement* focused_element() const { return focused_element_; }
  // The caret and the editing hosts' undo histories (dom_editing.cc).
  DomEditingState& EditingState();
  void set_focused_element(DomElement* element) {
    focused_element_ = element;
    if (element && frame_owner_client_)
      frame_owner_client_->DocumentElementFocused();
  }

  const DomPageView& page_view() const { return page_view_; }
  void set_page_view(const DomPageView& view) { page_view_ = view; }

  // Not owned; the frame clears it before it lets the document go.
  void NotifyFocusChangeCompleted(DomElement* blurred) {
    if (frame_owner_client_)
      frame_owner_client_->FocusChangeCompleted(blurred);
  }
  void set_frame_owner_client(DomFrameOwnerClient* client) {
    frame_owner_client_ = client;
  }
  // Hears the user's edits of editable text (dom_editing_observer.h); not
  // owned, dropped by Shut().
  void set_editing_observer(DomEditingObserver* observer) {
    editing_observer_ = observer;
  }
  void DidEditText(DomElement* element) {
    if (editing_observer_)
      editing_observer_->DidEditText(element);
  }
  void set_root_style_observer(DomRootStyleObserver* observer) {
    root_style_observer_ = observer;
  }
  // For DomElement's attribute changes and the tree's connections.
  void RootStyleMayHaveChanged(const DomElement* element);
  // For DomElement: a connected <iframe>'s src or srcdoc changed.
  void FrameOwnerSourceChanged(DomElement* element,
                               const std::string& name,
                               bool removed) {
    if (frame_owner_client_)
      frame_owner_client_->FrameOwnerSourceChanged(element, name, removed);
  }

  // Style sheets the embedder inserted, by origin (0 author, 1 user) and key.
  // Kept as text: there is no style engine.
  std::map<std::string, std::string>& inserted_style_sheets(int origin) {
    return inserted_style_sheets_[origin == 1 ? 1 : 0];
  }
  uint64_t NextStyleSheetKey() { return ++last_style_sheet_key_; }

  // Listeners of the tree's changes (dom_mutation_hook.h); not owned.
  void AddMutationListener(DomMutationListener* listener);
  void RemoveMutationListener(DomMutationListener* listener);
  const std::vector<DomMutationListener*>& mutation_listeners() const {
    return mutation_listeners_;
  }

  // Worlds with wrappers of this document's nodes; registered by the script
  // contexts made for the document, which outlive their registration.
  void AddWorld(DomWrapperWorld* world);
  void RemoveWorld(DomWrapperWorld* world);
  const std::vector<DomWrapperWorld*>& worlds() const { return worlds_; }

  // A live document keeps the wrappers of its connected nodes strong; after
  // Shut() (the frame dropped it) every wrapper is weak.
  bool is_live() const { return live_; }
  void Shut();

 private:
  friend class DomNode;
  friend class DomElement;

  explicit DomDocument(std::string url);
  ~DomDocument() override;
  scoped_refptr<DomNode> CloneSelf(DomDocument* document) const override;

  // Kept by DomNode and DomElement as nodes come, go, connect and change ids.
  void NodeCreated(DomNode* node);
  void NodeDestroyed(DomNode* node);
  void ElementConnected(DomElement* element);
  void ElementDisconnected(DomElement* element);
  void IdChanged(DomElement* element,
                 const std::string& old_id,
                 const std::string& new_id);
  void AddToIdIndex(const std::string& id, DomElement* element);
  void RemoveFromIdIndex(const std::string& id, DomElement* element);

  std::string url_;
  std::string inherited_base_url_;
  std::string url_for_embedder_;
  DomReadyState ready_state_ = DomReadyState::kLoading;
  DomElement* current_script_ = nullptr;
  DomElement* focused_element_ = nullptr;
  DomPageView page_view_;
  DomRootStyleObserver* root_style_observer_ = nullptr;
  DomFrameOwnerClient* frame_owner_client_ = nullptr;
  DomEditingObserver* editing_observer_ = nullptr;
  bool live_ = true;
  // Every living node made for this document (not owned), linked through
  // the nodes themselves so that making and destroying one allocates
  // nothing.
  DomNode* first_node_ = nullptr;
  // Connected elements by id; several when ids repeat (not owned).
  std::unordered_map<std::string, std::vector<DomElement*>> id_index_;
  std::vector<DomWrapperWorld*> worlds_;
  std::vector<DomMutationListener*> mutation_listeners_;
  std::unique_ptr<DomEditingState> editing_state_;
  // TitleElement()'s answer while `title_known_` (not owned).
  mutable DomElement* title_element_ = nullptr;
  mutable bool title_known_ = false;
  std::map<std::string, std::string> inserted_style_sheets_[2];
  uint64_t last_style_sheet_key_ = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_DOCUMENT_H_

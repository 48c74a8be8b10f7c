// DomResourceLoads: the loads of a document's images and style sheets.
//
// An <img> loads when its src is set (in a tree or not) and when an <img>
// that never loaded enters the document; only the header of its bytes is
// read, for naturalWidth and naturalHeight; the element gets a load event
// (an image of a known format) or an error event (anything else, a failed
// load, an empty or invalid src). Other origins' images are read too: their
// sizes are not guarded, as in any browser.
//
// A <link rel=stylesheet> loads while it is in the document, again when its
// href or rel changes; its text is kept (never applied: there is no style
// engine) and it fires load (a 2xx answer) or error. document.styleSheets
// lists the loaded link sheets and the <style> elements in tree order.
//
// An <object> stands for a plug-in, and there are none: one in the document
// that names data or a type fails as a load that found nothing to show
// (an error event) and shows its fallback content, its children. An
// <embed> fires nothing.
//
// Until the document's load event has run, each of these loads holds it
// (DomWindowClient::BlockLoadEvent): the event comes once the images,
// sheets and objects pending then have settled, loaded or not.
//
// The bytes come through the window's fetch loads, so the main process's
// interception sees every one. Owned by the main world's DomScriptContext
// (one per document; events reach every world's listeners). Threading: the
// renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_RESOURCE_LOADS_H_
#define ENGINE_CONTENT_RENDERER_DOM_RESOURCE_LOADS_H_

#include <cstdint>
#include <string>

#include "engine/base/ref_counted.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/renderer/dom_fetch.h"
#include "engine/content/renderer/dom_mutation_hook.h"
#include "v8.h"

namespace engine {

class DomDocument;
class DomElement;
class DomScriptContext;
class DomWindowClient;

// What an <img> keeps of its image, or a <link> of its style sheet
// (DomElement::resource_state).
struct DomResourceState {
  int natural_width = 0;
  int natural_height = 0;
  bool complete = true;
  // A link's sheet: loaded, with its URL and text.
  bool sheet_loaded = false;
  std::string sheet_url;
  std::string sheet_text;
  // Changes with every src (href) change, so a superseded load's answer is
  // dropped.
  uint64_t generation = 0;
  int load_id = 0;
  const DomFetchLoads::Request* request = nullptr;
  // The document's load event is held for this load (with this token).
  bool holds_load_event = false;
  uint64_t load_event_token = 0;
};

class DomResourceLoads : public DomMutationListener {
 public:
  explicit DomResourceLoads(DomScriptContext* context);
  DomResourceLoads(const DomResourceLoads&) = delete;
  DomResourceLoads& operator=(const DomResourceLoads&) = delete;
  ~DomResourceLoads() override;

  // naturalWidth, naturalHeight and complete on the element interface
  // (undefined on elements other than img).
  static void AddElementMembers(v8::Isolate* isolate,
                                v8::Local<v8::FunctionTemplate> element);
  // document.styleSheets: an array of {href, ownerNode} (href null for a
  // <style>), made anew each time.
  static void AddDocumentMembers(v8::Isolate* isolate,
                                 v8::Local<v8::FunctionTemplate> document);

  void ReplaceDocument(DomDocument* document);

  // DomMutationListener:
  void AttributeChanged(DomElement* element,
                        const std::string& name,
                        const std::string* old_value,
                        const std::string* new_value) override;
  void ElementConnectionChanged(DomElement* element, bool connected) override;

 private:
  static void LoadDone(v8::Isolate* isolate,
                       v8::Local<v8::Object> owner,
                       DomFetchLoads::Outcome& outcome);

  // Marks the image incomplete and starts its load from a task (a
  // mutation listener runs no script and starts nothing itself).
  void Update(DomElement* element);
  void Start(scoped_refptr<DomElement> element, uint64_t generation);
  static void Finish(DomElement* element,
                     DomWindowClient* client,
                     bool loaded,
                     int width,
                     int height);
  // Lets the document's load event go on when `state` held it.
  static void ReleaseLoadEvent(DomWindowClient* client,
                               DomResourceState* state);

  DomScriptContext* const context_;
  DomDocument* document_;
  WeakPtrFactory<DomResourceLoads> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_RESOURCE_LOADS_H_

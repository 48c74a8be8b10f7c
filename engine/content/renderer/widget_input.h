// WidgetInput: a page's input in the renderer. It serves the page's
// WidgetInputHandler: each event becomes the page's DOM events at the input
// target (no hit test: the focused element, else the body, else the
// document element), runs the default actions nobody prevented (Tab moves
// focus; Backspace, Delete, arrows, Home and End edit the focused text
// field; characters and committed input-method text are inserted there; an
// unprevented contextmenu asks the main process for a menu), and acks the
// event on WidgetInputHandlerHost, in order, with how it was handled.
//
// Events it makes are trusted; a mouse down or key down gives the frame
// transient user activation. Enter does not submit forms (there are no
// forms yet).
//
// Ownership: owned by its RendererFrame. Threading: the renderer main
// thread.
#ifndef ENGINE_CONTENT_RENDERER_WIDGET_INPUT_H_
#define ENGINE_CONTENT_RENDERER_WIDGET_INPUT_H_

#include <string>
#include <utility>

#include "engine/base/weak_ptr.h"
#include "engine/content/interfaces/widget_input.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"

namespace engine {

class DomDocument;
class DomElement;
class DomEvent;
class DomNode;
class DomTextField;
class RendererFrame;
class WebFormFieldClient;

class WidgetInput {
 public:
  WidgetInput(RendererFrame* frame, BindWidgetInputRecord record);
  WidgetInput(const WidgetInput&) = delete;
  WidgetInput& operator=(const WidgetInput&) = delete;
  ~WidgetInput();

  // Tests: the channel acks go on, to send what a compromised renderer
  // would.
  ipc::Remote<WidgetInputHandlerHost>& host_for_testing() { return host_; }

  // Text committed by the input method: what ImeCommitText does.
  void CommitText(std::u16string text) {
    OnImeCommitText(ImeCommitTextRecord{std::move(text)});
  }

 private:
  void OnHandleInputEvent(InputEventRecord event);
  void OnImeCommitText(ImeCommitTextRecord record);

  InputEventAckState HandleMouseEvent(const InputEventRecord& event);
  InputEventAckState HandleWheelEvent(const InputEventRecord& event);
  InputEventAckState HandleKeyDown(const InputEventRecord& event);
  InputEventAckState HandleChar(const InputEventRecord& event);
  InputEventAckState HandleKeyUp(const InputEventRecord& event);

  // Dispatches `event` at `target`; false when its default was prevented.
  bool Dispatch(DomNode* target, DomEvent* event);
  // The frame's form-field client, or null.
  WebFormFieldClient* FormFieldClient() const;
  // Tells the form-field client that a click asked for the datalist of
  // `target` when it is the focused field and names one.
  void RequestDatalistChooser(DomElement* target);
  // The default actions of an unprevented key down; true when one ran.
  bool RunKeyDownDefault(const InputEventRecord& event);
  // beforeinput, the edit, input; true unless beforeinput was prevented.
  // `edit` runs on the focused field.
  bool EditFocusedField(DomElement* element,
                        const std::string& input_type,
                        const std::u16string& data,
                        void (*edit)(DomTextField* field,
                                     const std::u16string& data));
  void RequestContextMenu(DomElement* target, const InputEventRecord& event);
  // Runs the microtasks and reports uncaught errors of listeners.
  void AfterDispatch();

  RendererFrame* const frame_;
  ipc::Receiver<WidgetInputHandler> handler_;
  ipc::Remote<WidgetInputHandlerHost> host_;
  // A prevented key down: its characters are not typed.
  bool suppress_characters_ = false;
  WeakPtrFactory<WidgetInput> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_WIDGET_INPUT_H_

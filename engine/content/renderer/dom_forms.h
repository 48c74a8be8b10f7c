// Forms and their controls: which form a control belongs to (its `form`
// attribute, else the nearest form around it), the checkedness of
// checkboxes and radio buttons (one checked radio per group), the
// selectedness of a select's options, the reset and the constraints
// checked before a submission (required and pattern), and the submission
// itself: a GET navigation with the form's data as the query, or a POST
// with it urlencoded, as multipart/form-data or as text/plain (by the
// form's enctype). A multipart body names the chosen files; the main process
// reads them into the upload (dom_form_bodies.cc, FrameFileHost). Bodies
// over kMaxFormSubmissionBytes are not sent.
//
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_FORMS_H_
#define ENGINE_CONTENT_RENDERER_DOM_FORMS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/content/interfaces/frame_file_host.h"
#include "v8.h"

namespace engine {

class DomDocument;
class DomElement;
class DomNode;

// A file the user chose, as the main process saw it when it was chosen.
struct DomChosenFile {
  // Absolute.
  std::string path;
  uint64_t size = 0;
  // Milliseconds since the Unix epoch.
  double last_modified = 0;
};

// The state a control keeps beside its attributes once script or the user
// changed it; until then the attributes answer. Held by its element.
struct DomFormControlState {
  bool checked_dirty = false;
  bool checked = false;
  bool selected_dirty = false;
  bool selected = false;
  // A file input's chosen files, in the order chosen, and which choice they
  // are (0 for none yet: every choice gets a new number, so that a FileList
  // made for one is never taken for another's).
  std::vector<DomChosenFile> files;
  uint64_t files_choice = 0;
};

// The form `control` belongs to, or null.
DomElement* FormOwner(DomElement* control);
// Elements a form lists (input, button, select, textarea, fieldset,
// output, object) whose owner is `form`, in tree order.
std::vector<DomElement*> FormElements(DomElement* form);

// Checkboxes and radio buttons.
bool IsCheckable(const DomElement* element);
bool IsChecked(DomElement* element);
// Checking a radio button unchecks the others of its group.
void SetChecked(DomElement* element, bool checked);

// A select's options in tree order (those of its optgroups included).
std::vector<DomElement*> SelectOptions(DomElement* select);
bool IsOptionSelected(DomElement* option);
// Selecting an option of a single select deselects its others.
void SetOptionSelected(DomElement* option, bool selected);
// The index of the first selected option, -1 for none.
int SelectedIndex(DomElement* select);
void SetSelectedIndex(DomElement* select, int index);
// An option's value: its value attribute, else its text with whitespace
// collapsed.
std::string OptionValue(DomElement* option);
std::string OptionText(DomElement* option);

// A click on a checkbox or radio button changes it before listeners run;
// Finish() undoes that when the click was prevented, else fires "input"
// and "change" when it changed. (DispatchDomEvent makes one per click.)
class DomCheckableClick {
 public:
  explicit DomCheckableClick(DomNode* target);
  DomCheckableClick(const DomCheckableClick&) = delete;
  DomCheckableClick& operator=(const DomCheckableClick&) = delete;
  ~DomCheckableClick();
  void Finish(bool not_prevented);

 private:
  scoped_refptr<DomElement> element_;
  bool changed_ = false;
  // The states of the element and of its radio group before the click.
  std::vector<
      std::pair<scoped_refptr<DomElement>, std::optional<DomFormControlState>>>
      saved_;
};

// Puts every control of `form` back to its defaults, after a cancelable
// "reset" event nobody prevented.
void ResetForm(DomElement* form);

// Whether `control` meets its constraints; `context` compiles patterns.
bool IsControlValid(v8::Local<v8::Context> context, DomElement* control);
// Fires "invalid" at each control of `form` that fails its constraints;
// true when none does.
bool CheckFormValidity(v8::Local<v8::Context> context, DomElement* form);

// Submits `form` from `submitter` (a submit button, or null). A submission
// from script's submit() skips both the constraint check and the "submit"
// event; any other runs them, and stops when a control is invalid or the
// event is prevented.
void SubmitForm(DomElement* form, DomElement* submitter, bool from_submit_call);

// The clicked `target` or an ancestor is a submit or reset button of a
// form: it submits or resets that form.
void RunFormButtonActivation(DomDocument* document, DomNode* target);

// The chosen files of a file input: they replace its list, then "input"
// and "change" fire (nothing when the choice was cancelled).
void SetChosenFiles(DomElement* input, std::vector<DomChosenFile> files);

// Enter in the single-line field `field`: its form's first submit button is
// clicked, or with none the form submits when the field is its only field.
void SubmitImplicitly(DomElement* field);

// One entry of a form's data set; lines in names and values end in CRLF.
struct DomFormEntry {
  std::string name;
  // A file input's entry has the file's name ("" with no file chosen).
  std::string value;
  bool is_file = false;
  std::optional<DomChosenFile> file;
};
std::vector<DomFormEntry> FormEntries(DomElement* form, DomElement* submitter);

// The form body of `entries` as `enctype` ("multipart/form-data" or
// "text/plain") makes it: byte runs and the chosen files it names, with the
// Content-Type to send.
struct DomFormBody {
  std::string content_type;
  std::vector<FormBodyPartRecord> parts;
};
DomFormBody MultipartFormBody(const std::vector<DomFormEntry>& entries);
DomFormBody PlainTextFormBody(const std::vector<DomFormEntry>& entries);

// The form's data as name/value pairs, lines ending in CRLF.
std::vector<std::pair<std::string, std::string>> FormDataEntries(
    DomElement* form,
    DomElement* submitter);
// application/x-www-form-urlencoded.
std::string UrlEncodeFormData(
    const std::vector<std::pair<std::string, std::string>>& entries);

void InstallFormRows(v8::Isolate* isolate,
                     v8::Local<v8::FunctionTemplate> element);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_FORMS_H_

// A page's suggestion popups close when the user turns from its window:
// the window loses the focus, is hidden or minimised, or the page goes.
#include "browser/api/js_web_contents.h"
#include "browser/autofill_driver.h"

namespace vornelle {

void JsWebContents::HideSuggestionPopups() {
  if (AutofillDriverFactory* factory =
          AutofillDriverFactory::FromWebContents(web_contents_)) {
    factory->HideAllPopups();
  }
}

void JsWebContents::OnWindowBlur() {
  HideSuggestionPopups();
}

void JsWebContents::OnWindowHide() {
  HideSuggestionPopups();
}

void JsWebContents::OnWindowMinimize() {
  HideSuggestionPopups();
}

}  // namespace vornelle

// The kind of form control a context menu was opened on.
#ifndef ENGINE_CONTENT_COMMON_FORM_CONTROL_TYPE_H_
#define ENGINE_CONTENT_COMMON_FORM_CONTROL_TYPE_H_

#include <cstdint>

namespace engine {

// Numbers the form controls with separate values for the variants of one element, such as each
// button or input type. The values run without gaps from 0 to 30.
enum class FormControlType : int32_t {
  kButtonButton = 0,
  kButtonSubmit = 1,
  kButtonReset = 2,
  kButtonPopover = 3,
  kFieldset = 4,
  kInputButton = 5,
  kInputCheckbox = 6,
  kInputColor = 7,
  kInputDate = 8,
  kInputDatetimeLocal = 9,
  kInputEmail = 10,
  kInputFile = 11,
  kInputHidden = 12,
  kInputImage = 13,
  kInputMonth = 14,
  kInputNumber = 15,
  kInputPassword = 16,
  kInputRadio = 17,
  kInputRange = 18,
  kInputReset = 19,
  kInputSearch = 20,
  kInputSubmit = 21,
  kInputTelephone = 22,
  kInputText = 23,
  kInputTime = 24,
  kInputUrl = 25,
  kInputWeek = 26,
  kOutput = 27,
  kSelectOne = 28,
  kSelectMultiple = 29,
  kTextArea = 30,
  // Alias of the last control; it must move when one is appended, or a range check against it
  // would reject the new value.
  kMaxValue = kTextArea,
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_FORM_CONTROL_TYPE_H_

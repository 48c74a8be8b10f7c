// URL, URLSearchParams, TextEncoder/TextDecoder, atob/btoa, crypto and
// DOMException for window contexts. Each member is a row: the native call
// behind one attribute or method.
#include "engine/content/renderer/dom_data.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_bindings.h"
#include "engine/content/renderer/dom_blob_url_store.h"
#include "engine/content/renderer/dom_exception.h"
#include "engine/content/renderer/dom_lazy_globals.h"
#include "engine/content/renderer/dom_fetch.h"
#include "engine/content/renderer/dom_request_common.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_url_parts.h"
#include "engine/content/renderer/text_decoder.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// The per-isolate template caches are keyed by these addresses.
enum DataInterface {
  // The enumerators index kTemplateKeys and select the case in BuildTemplate, so they must run
  // from 0 without gaps, with kDataInterfaceCount last. A new interface needs a case there and a
  // row in kExposed to be reachable from script.
  kDomExceptionInterface,
  kUrlInterface,
  kSearchParamsInterface,
  kTextEncoderInterface,
  kTextDecoderInterface,
  kDataInterfaceCount,
};
// Just the addresses are used, one element for each interface, and the contents are not read. They
// have to be distinct objects that live as long as the caches keyed by them, which static storage
// gives.
const char kTemplateKeys[kDataInterfaceCount] = {};
// A key apart from the array because crypto is an object template, not one of the interfaces that
// have a constructor.
const char kCryptoKey = 0;

// getRandomValues fills at most this many bytes a call.
constexpr size_t kMaxRandomBytes = 65536;

// ForApi looks the name up in V8's registry of API privates, so the same string gives the same key
// on each call and nothing has to be kept here. The prefix separates these keys from other users
// of that registry.
v8::Local<v8::Private> Key(v8::Isolate* isolate, const char* name) {
  return v8::Private::ForApi(
      isolate, ToV8(isolate, std::string("vornelle.data.") + name));
}

// Reads a value stored by Keep. A key that was not set reads as undefined and not as an error,
// which the receiver checks below rely on when they are handed an arbitrary object.
v8::Local<v8::Value> GetKept(Holder holder, const char* name) {
  v8::Isolate* isolate = holder->GetIsolate();
  v8::Local<v8::Value> value;
  if (!holder->GetPrivate(isolate->GetCurrentContext(), Key(isolate, name))
           .ToLocal(&value)) {
    return v8::Undefined(isolate);
  }
  return value;
}

// Private properties are not visible to page script through ordinary reflection, so the state of
// these objects can sit on the JavaScript object itself and be collected together with it.
void Keep(Holder holder, const char* name, v8::Local<v8::Value> value) {
  v8::Isolate* isolate = holder->GetIsolate();
  holder->SetPrivate(isolate->GetCurrentContext(), Key(isolate, name), value)
      .FromMaybe(false);
}

// Leaves a DOMException pending on the isolate. The caller still has to return straight away,
// since this does not end the native call.
void Throw(Args* a, DomExceptionCode code, std::string message) {
  ThrowDomException(a->isolate(), DomStatus(code, std::move(message)));
}

// Declared early because ConstructorIn needs it, while its definition depends on the member tables
// and constructors further down.
v8::Local<v8::FunctionTemplate> CachedTemplate(v8::Isolate* isolate,
                                               DataInterface which);

// The template is shared by the isolate, but GetFunction gives the function that belongs to
// `context`, so each context has its own constructor and prototype. Empty when V8 could not make
// it.
v8::MaybeLocal<v8::Function> ConstructorIn(v8::Local<v8::Context> context,
                                           DataInterface which) {
  v8::Local<v8::Function> constructor;
  if (!CachedTemplate(context->GetIsolate(), which)
           ->GetFunction(context)
           .ToLocal(&constructor)) {
    return {};
  }
  // It may be the context's first use of the interface.
  ClearPrototypeChainFields(context, constructor);
  return constructor;
}

// ---- DOMException ----

struct NamedCode {
  const char* name;
  const char* constant;
  int code;
};
// Read in two ways: BuildTemplate turns `constant` and `code` into properties of the interface,
// and DomExceptionLegacyCode searches `name` to find the code of an exception.
constexpr NamedCode kLegacyCodes[] = {
    {"IndexSizeError", "INDEX_SIZE_ERR", 1},
    {"", "DOMSTRING_SIZE_ERR", 2},
    {"HierarchyRequestError", "HIERARCHY_REQUEST_ERR", 3},
    {"WrongDocumentError", "WRONG_DOCUMENT_ERR", 4},
    {"InvalidCharacterError", "INVALID_CHARACTER_ERR", 5},
    {"", "NO_DATA_ALLOWED_ERR", 6},
    {"NoModificationAllowedError", "NO_MODIFICATION_ALLOWED_ERR", 7},
    {"NotFoundError", "NOT_FOUND_ERR", 8},
    {"NotSupportedError", "NOT_SUPPORTED_ERR", 9},
    {"InUseAttributeError", "INUSE_ATTRIBUTE_ERR", 10},
    {"InvalidStateError", "INVALID_STATE_ERR", 11},
    {"SyntaxError", "SYNTAX_ERR", 12},
    {"InvalidModificationError", "INVALID_MODIFICATION_ERR", 13},
    {"NamespaceError", "NAMESPACE_ERR", 14},
    {"InvalidAccessError", "INVALID_ACCESS_ERR", 15},
    {"", "VALIDATION_ERR", 16},
    {"TypeMismatchError", "TYPE_MISMATCH_ERR", 17},
    {"SecurityError", "SECURITY_ERR", 18},
    {"NetworkError", "NETWORK_ERR", 19},
    {"AbortError", "ABORT_ERR", 20},
    {"URLMismatchError", "URL_MISMATCH_ERR", 21},
    {"QuotaExceededError", "QUOTA_EXCEEDED_ERR", 22},
    {"TimeoutError", "TIMEOUT_ERR", 23},
    {"InvalidNodeTypeError", "INVALID_NODE_TYPE_ERR", 24},
    {"DataCloneError", "DATA_CLONE_ERR", 25},
};

// Takes (message, name), both optional. Undefined leaves the default, so `new DOMException('x')`
// has the name "Error" and a code of 0, since that name is not in the table.
void ConstructDomException(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!info.IsConstructCall()) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate,
             "Failed to construct 'DOMException': Please use the 'new' "
             "operator.")));
    return;
  }
  v8::Local<v8::String> message = v8::String::Empty(isolate);
  v8::Local<v8::String> name = ToV8(isolate, "Error");
  // ToString can run page script, which can throw. The early return leaves that exception pending
  // and stores nothing, so the half-built object has no name and fails IsDomException.
  if (!info[0]->IsUndefined() && !info[0]->ToString(context).ToLocal(&message))
    return;
  if (!info[1]->IsUndefined() && !info[1]->ToString(context).ToLocal(&name))
    return;
  Keep(info.This(), "exception.message", message);
  Keep(info.This(), "exception.name", name);
}

// The kept name doubles as the mark of a real DOMException: the constructor stores a string there,
// and any other receiver gives undefined. The TypeError is already pending when this returns
// false.
bool IsDomException(Holder h, Args* a) {
  if (GetKept(h, "exception.name")->IsString())
    return true;
  a->ThrowTypeError("Illegal invocation: the receiver is not a DOMException.");
  return false;
}

// clang-format off
const DomMemberRow kDomExceptionRows[] = {
    {"name", nullptr, [](Holder h, Args* a) {
       if (IsDomException(h, a)) a->SetReturnValue(GetKept(h, "exception.name")); }, nullptr},
    {"message", nullptr, [](Holder h, Args* a) {
       if (IsDomException(h, a)) a->SetReturnValue(GetKept(h, "exception.message")); }, nullptr},
    {"code", nullptr, [](Holder h, Args* a) {
       // The code is worked out from the name at each read and not stored. An exception made with
       // the name 'AbortError' therefore reads as 20, and one with a name outside the table as 0.
       if (IsDomException(h, a))
         a->Return(DomExceptionLegacyCode(ToUtf8(a->isolate(), GetKept(h, "exception.name")))); },
     nullptr},
};
// clang-format on

// ---- atob / btoa ----

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The UTF-16 units of the next argument (converted); false when missing or
// converting threw.
bool NextUtf16(Args* a, std::u16string* out) {
  v8::Local<v8::Value> value;
  if (!a->GetNext(&value)) {
    a->ThrowArgumentError();
    return false;
  }
  v8::Local<v8::String> text;
  if (!value->ToString(a->isolate()->GetCurrentContext()).ToLocal(&text))
    return false;
  // Length() counts UTF-16 units, and so does the write, so sizing the buffer first makes the copy
  // fit exactly. NO_NULL_TERMINATION keeps V8 from counting a terminator into it. Lone surrogates
  // come through unchanged.
  out->resize(size_t(text->Length()));
  text->Write(a->isolate(), reinterpret_cast<uint16_t*>(out->data()), 0, -1,
              v8::String::NO_NULL_TERMINATION);
  return true;
}

// Takes three units at a time as one 24-bit group and writes it as four 6-bit indexes into the
// alphabet. "Hi" becomes the group 0x486900, whose indexes are 18, 6, 36 and 0. With two input
// units the last place is padding, giving "SGk=".
void Btoa(Holder, Args* a) {
  std::u16string data;
  if (!NextUtf16(a, &data))
    return;
  std::string out;
  // The exact output size, as each started group of three gives four characters: two units give (2
  // + 2) / 3 * 4 = 4.
  out.reserve((data.size() + 2) / 3 * 4);
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t group = 0;
    size_t count = std::min<size_t>(3, data.size() - i);
    for (size_t k = 0; k < 3; ++k) {
      // Past the end of the input the group is filled with zero bits, so a short last group still
      // shifts into the same 24-bit layout as a full one.
      char16_t unit = k < count ? data[i + k] : 0;
      // Each unit has to fit in one byte. A larger one would spill into its neighbour's bits in
      // the group, so the call throws and returns no partial result.
      if (unit > 0xFF) {
        Throw(a, DomExceptionCode::kInvalidCharacterError,
              "The string to be encoded contains characters outside of the "
              "Latin1 range.");
        return;
      }
      group = group << 8 | unit;
    }
    // A group of `count` units fills count + 1 characters, hence `k <= count`. With one unit,
    // places 0 and 1 carry data and places 2 and 3 become '='.
    for (size_t k = 0; k < 4; ++k) {
      out.push_back(k <= count ? kBase64Alphabet[(group >> (18 - 6 * k)) & 63]
                               : '=');
    }
  }
  ReturnString(a, out);
}

// Strips whitespace, removes up to two padding signs and then gathers six bits per character,
// writing three bytes for every four. "SGk=" is cut to "SGk", and its 18 bits give the two bytes
// of "Hi". Input without padding is accepted as well.
void Atob(Holder, Args* a) {
  std::u16string data;
  if (!NextUtf16(a, &data))
    return;
  std::u16string text;
  for (char16_t c : data) {
    // These five characters may stand anywhere in the input. They have to go before the length is
    // tested, because the padding rule counts what is left.
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r')
      text.push_back(c);
  }
  // Padding is removed only when it completes a group of four. Otherwise the '=' stays in the
  // text, is not found in the alphabet below and makes the call fail. After the first pop at least
  // three characters remain, so back() is valid.
  if (text.size() % 4 == 0 && !text.empty() && text.back() == '=') {
    text.pop_back();
    if (text.back() == '=')
      text.pop_back();
  }
  auto fail = [a] {
    Throw(a, DomExceptionCode::kInvalidCharacterError,
          "The string to be decoded is not correctly encoded.");
  };
  // One character left over holds six bits, too few for a byte, so no valid encoding has this
  // length.
  if (text.size() % 4 == 1) {
    fail();
    return;
  }
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char16_t c : text) {
    // The range test comes before the narrowing to char, which would turn U+0141 into 'A'. Zero is
    // excluded because strchr would find the terminator of the alphabet and treat it as a match.
    const char* at =
        c < 128 && c != 0 ? std::strchr(kBase64Alphabet, char(c)) : nullptr;
    if (!at) {
      fail();
      return;
    }
    bits = bits << 6 | uint32_t(at - kBase64Alphabet);
    if (++count == 4) {
      // The casts keep the low eight bits, so the three shifts pick the top, middle and bottom
      // byte of the 24 gathered bits.
      out.push_back(char(bits >> 16));
      out.push_back(char(bits >> 8));
      out.push_back(char(bits));
      bits = 0;
      count = 0;
    }
  }
  // Three characters hold 18 bits, of which the top 16 are two bytes; two characters hold 12 bits,
  // of which the top 8 are one byte. The remaining 2 or 4 bits are dropped without being checked.
  // "SA" gathers 0x480, and shifting by 4 gives 0x48, 'H'.
  if (count == 3) {
    out.push_back(char(bits >> 10));
    out.push_back(char(bits >> 2));
  } else if (count == 2) {
    out.push_back(char(bits >> 4));
  }
  // Each byte becomes one character from U+0000 to U+00FF. Reading the bytes as UTF-8 instead
  // would merge or replace those above 0x7F and break the round trip with btoa.
  a->SetReturnValue(
      v8::String::NewFromOneByte(a->isolate(),
                                 reinterpret_cast<const uint8_t*>(out.data()),
                                 v8::NewStringType::kNormal, int(out.size()))
          .FromMaybe(v8::String::Empty(a->isolate())));
}

// ---- crypto ----

bool FillRandom(uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t got = getrandom(data, size, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += got;
    size -= size_t(got);
  }
  return true;
}

// Checks in a fixed order: a missing argument, a value that is no view, a view of the wrong
// element type, then the size. Each has its own error, so a Float32Array gives TypeMismatchError
// whatever its length.
void GetRandomValues(Holder, Args* a) {
  v8::Local<v8::Value> value;
  if (!a->GetNext(&value)) {
    a->ThrowArgumentError();
    return;
  }
  // The list leaves out the floating-point arrays and DataView. Those are still views, so they
  // pass the next test and are refused by the one after it.
  const bool integer_array = value->IsInt8Array() || value->IsUint8Array() ||
                             value->IsUint8ClampedArray() ||
                             value->IsInt16Array() || value->IsUint16Array() ||
                             value->IsInt32Array() || value->IsUint32Array() ||
                             value->IsBigInt64Array() ||
                             value->IsBigUint64Array();
  if (!value->IsArrayBufferView()) {
    a->ThrowTypeError(
        "Failed to execute 'getRandomValues': parameter 1 is not of type "
        "'ArrayBufferView'.");
    return;
  }
  if (!integer_array) {
    Throw(a, DomExceptionCode::kTypeMismatchError,
          "The provided ArrayBufferView is not an integer array type.");
    return;
  }
  v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
  const size_t length = view->ByteLength();
  // Counted in bytes, not elements: a Uint32Array of 16384 elements is exactly 65536 bytes and
  // passes, and one element more throws.
  if (length > kMaxRandomBytes) {
    Throw(a, DomExceptionCode::kQuotaExceededError,
          "The ArrayBufferView's byte length (" + std::to_string(length) +
              ") exceeds the number of bytes of entropy available via this "
              "API (65536).");
    return;
  }
  // The bytes are gathered in a separate buffer first, so a failed read leaves the script's array
  // as it was.
  std::vector<uint8_t> bytes(length);
  if (!FillRandom(bytes.data(), length)) {
    Throw(a, DomExceptionCode::kOperationError,
          "No random bytes could be read.");
    return;
  }
  // The view may begin partway into its buffer, so its offset is added to the start of the backing
  // store. An empty view skips the copy.
  auto* base = static_cast<uint8_t*>(view->Buffer()->GetBackingStore()->Data());
  if (length > 0)
    std::copy(bytes.begin(), bytes.end(), base + view->ByteOffset());
  // Hands back the very array that was passed in, so a call can be used inline in an expression.
  a->SetReturnValue(value);
}

// A version 4 UUID in lower case; false when no random bytes were had.
bool MakeRandomUuid(std::string* uuid) {
  // Sixteen random bytes, of which six bits are then overwritten by the version and variant marks.
  // The output is written only on success.
  uint8_t bytes[16];
  if (!FillRandom(bytes, sizeof(bytes)))
    return false;
  // The upper half of byte 6 becomes 4 and its lower half stays random: 0xAB turns into 0x4B. In
  // byte 8 just the top two bits are fixed, so 0xFF turns into 0xBF and 0x12 into 0x92.
  bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // the variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // A dash goes before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10)
      out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 15]);
  }
  *uuid = std::move(out);
  return true;
}

void RandomUuid(Holder, Args* a) {
  std::string uuid;
  if (!MakeRandomUuid(&uuid)) {
    Throw(a, DomExceptionCode::kOperationError,
          "No random bytes could be read.");
    return;
  }
  ReturnString(a, uuid);
}

// ---- TextEncoder / TextDecoder ----

void AppendUtf8(uint32_t code_point, std::string* out) {
  if (code_point < 0x80) {
    out->push_back(char(code_point));
  } else if (code_point < 0x800) {
    out->push_back(char(0xC0 | (code_point >> 6)));
    out->push_back(char(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out->push_back(char(0xE0 | (code_point >> 12)));
    out->push_back(char(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(char(0x80 | (code_point & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (code_point >> 18)));
    out->push_back(char(0x80 | ((code_point >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(char(0x80 | (code_point & 0x3F)));
  }
}

// Decodes UTF-8 the web's way: each maximal invalid subpart becomes one
// U+FFFD. With `stream`, an incomplete sequence at the end goes to
// `pending` instead. True when some bytes were invalid.
bool DecodeUtf8(std::string_view in,
                bool stream,
                std::string* out,
                std::string* pending) {
  // `out` is appended to, while `pending` is emptied first, so after the call it holds just this
  // call's tail. Because of that, `in` must not be a view into `pending`.
  bool had_error = false;
  pending->clear();
  size_t i = 0;
  while (i < in.size()) {
    const uint8_t b = uint8_t(in[i]);
    if (b < 0x80) {
      out->push_back(char(b));
      ++i;
      continue;
    }
    int need = 0;
    // The range allowed for the next continuation byte. Some lead bytes narrow it for their first
    // continuation, and the inner loop widens it again after that.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    // C0 and C1 are left out, as they could only start an overlong form of an ASCII character.
    // They fall to the last branch, together with stray continuation bytes and F5 to FF.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      // E0 needs A0 or more, or the sequence would be an overlong form. ED needs 9F or less, which
      // shuts out the surrogates U+D800 to U+DFFF.
      low = b == 0xE0 ? 0xA0 : 0x80;
      high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      // F0 needs 90 or more, again to refuse overlong forms, and F4 needs 8F or less, so that
      // nothing above U+10FFFF is accepted.
      low = b == 0xF0 ? 0x90 : 0x80;
      high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      // A byte that can't begin a sequence is replaced on its own, and decoding goes on with the
      // very next byte.
      out->append("\xEF\xBF\xBD");
      had_error = true;
      ++i;
      continue;
    }
    // `j` stops at the first byte that does not fit, and that byte is looked at again as a
    // possible lead. For E2 82 41 the first two bytes become one U+FFFD and 'A' survives. For ED
    // A0 80 none fit together, so three are written.
    size_t j = i + 1;
    int have = 0;
    while (have < need && j < in.size()) {
      const uint8_t c = uint8_t(in[j]);
      if (c < low || c > high)
        break;
      low = 0x80;
      high = 0xBF;
      ++j;
      ++have;
    }
    if (have == need) {
      out->append(in.substr(i, j - i));
    } else if (j == in.size() && stream) {
      pending->assign(in.substr(i));
    } else {
      out->append("\xEF\xBF\xBD");
      had_error = true;
    }
    i = j;
  }
  return had_error;
}

void ConstructTextEncoder(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate,
             "Failed to construct 'TextEncoder': Please use the 'new' "
             "operator.")));
    return;
  }
  // TextEncoder has no settings, so this flag exists only to let IsEncoder recognise objects that
  // went through the constructor.
  Keep(info.This(), "encoder", v8::True(isolate));
}

bool IsEncoder(Holder h, Args* a) {
  if (GetKept(h, "encoder")->IsTrue())
    return true;
  a->ThrowTypeError("Illegal invocation: the receiver is not a TextEncoder.");
  return false;
}

// The UTF-16 units of a string (NextCodePoint reads code points from them).
std::u16string StringUnits(v8::Isolate* isolate, v8::Local<v8::String> text) {
  // The string is sized by its length in units and filled by V8 without a terminator, in the same
  // way as in NextUtf16, but from a string that has already been converted.
  std::u16string units(size_t(text->Length()), u'\0');
  text->Write(isolate, reinterpret_cast<uint16_t*>(units.data()), 0, -1,
              v8::String::NO_NULL_TERMINATION);
  return units;
}

// The code point at `*at`, moving past it; a lone surrogate reads as U+FFFD.
uint32_t NextCodePoint(const std::u16string& units, size_t* at) {
  // `*at` must be below units.size() on entry, and it moves by one unit, or by two for a full
  // pair. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  char16_t unit = units[(*at)++];
  if (unit >= 0xD800 && unit <= 0xDBFF && *at < units.size() &&
      units[*at] >= 0xDC00 && units[*at] <= 0xDFFF) {
    return 0x10000 + ((uint32_t(unit) - 0xD800) << 10) +
           (uint32_t(units[(*at)++]) - 0xDC00);
  }
  // Reached by a high surrogate with no low one after it and by a low one on its own. One unit is
  // consumed, so the character that follows is still read normally.
  if (unit >= 0xD800 && unit <= 0xDFFF)
    return 0xFFFD;
  return unit;
}

// A missing or undefined argument encodes as the empty string and gives an empty array, whereas
// null is converted to the text "null". The result owns a new buffer of exactly the encoded size.
void Encode(Holder h, Args* a) {
  if (!IsEncoder(h, a))
    return;
  v8::Isolate* isolate = a->isolate();
  v8::Local<v8::String> text = v8::String::Empty(isolate);
  v8::Local<v8::Value> value;
  if (a->GetNext(&value) && !value->IsUndefined() &&
      !value->ToString(isolate->GetCurrentContext()).ToLocal(&text)) {
    return;
  }
  std::u16string units = StringUnits(isolate, text);
  std::string bytes;
  for (size_t at = 0; at < units.size();)
    AppendUtf8(NextCodePoint(units, &at), &bytes);
  v8::Local<v8::ArrayBuffer> buffer =
      v8::ArrayBuffer::New(isolate, bytes.size());
  if (!bytes.empty())
    std::copy(bytes.begin(), bytes.end(),
              static_cast<char*>(buffer->GetBackingStore()->Data()));
  a->SetReturnValue(v8::Uint8Array::New(buffer, 0, bytes.size()));
}

// Writes as many whole characters as fit into the caller's array and reports how far it got. The
// array is not resized, and bytes past `written` are left alone.
void EncodeInto(Holder h, Args* a) {
  if (!IsEncoder(h, a))
    return;
  v8::Isolate* isolate = a->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> source;
  v8::Local<v8::Value> destination;
  if (!a->GetNext(&source) || !a->GetNext(&destination)) {
    a->ThrowArgumentError();
    return;
  }
  v8::Local<v8::String> text;
  // The conversion can run page script, so it is done before the address and length of the
  // destination are read.
  if (!source->ToString(context).ToLocal(&text))
    return;
  if (!destination->IsUint8Array()) {
    a->ThrowTypeError(
        "Failed to execute 'encodeInto': parameter 2 is not of type "
        "'Uint8Array'.");
    return;
  }
  v8::Local<v8::Uint8Array> view = destination.As<v8::Uint8Array>();
  auto* out = static_cast<char*>(view->Buffer()->GetBackingStore()->Data()) +
              view->ByteOffset();
  const size_t room = view->ByteLength();
  std::u16string units = StringUnits(isolate, text);
  size_t read = 0;
  size_t written = 0;
  std::string bytes;
  for (size_t at = 0; at < units.size();) {
    size_t before = at;
    // Each character is encoded on its own first, so that its size is known before a byte is
    // written. With room for 4 bytes, "a€€" writes 1 + 3 bytes and stops at the second euro sign
    // with written 4 and read 2.
    bytes.clear();
    AppendUtf8(NextCodePoint(units, &at), &bytes);
    if (written + bytes.size() > room)
      break;
    std::copy(bytes.begin(), bytes.end(), out + written);
    written += bytes.size();
    // `read` counts UTF-16 units and not characters, so one outside the basic plane adds 2. The
    // caller can slice its string by this number to continue. A character that did not fit is not
    // counted.
    read += at - before;
  }
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  if (result
          ->CreateDataProperty(context, ToV8(isolate, "read"),
                               v8::Number::New(isolate, double(read)))
          .FromMaybe(false) &&
      result
          ->CreateDataProperty(context, ToV8(isolate, "written"),
                               v8::Number::New(isolate, double(written)))
          .FromMaybe(false)) {
    a->SetReturnValue(result);
  }
}

// Reads one boolean from an options bag. Null and undefined count as an empty bag and give false;
// another non-object throws. The property read can run a getter, so a false return means an
// exception is pending.
bool ReadOption(v8::Local<v8::Context> context,
                v8::Local<v8::Value> options,
                const char* name,
                bool* out) {
  *out = false;
  if (options->IsNullOrUndefined())
    return true;
  if (!options->IsObject()) {
    context->GetIsolate()->ThrowException(v8::Exception::TypeError(
        ToV8(context->GetIsolate(), "The options are not an object.")));
    return false;
  }
  v8::Local<v8::Value> value;
  if (!options.As<v8::Object>()
           ->Get(context, ToV8(context->GetIsolate(), name))
           .ToLocal(&value)) {
    return false;
  }
  *out = value->BooleanValue(context->GetIsolate());
  return true;
}

void ConstructTextDecoder(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!info.IsConstructCall()) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate,
             "Failed to construct 'TextDecoder': Please use the 'new' "
             "operator.")));
    return;
  }
  // Used when the label is undefined. An explicit null is converted and looked up as the label
  // "null".
  std::string label = "utf-8";
  v8::Local<v8::String> text;
  if (!info[0]->IsUndefined()) {
    if (!info[0]->ToString(context).ToLocal(&text))
      return;
    label = ToUtf8(isolate, text);
  }
  // The name is brought to lower case both for the `encoding` attribute and because Decode
  // compares it with "utf-8" exactly. An empty name means the label is not known and throws a
  // RangeError.
  std::string encoding = CanonicalCharsetName(label);
  std::transform(
      encoding.begin(), encoding.end(), encoding.begin(),
      [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  if (encoding.empty()) {
    isolate->ThrowException(v8::Exception::RangeError(
        ToV8(isolate,
             "Failed to construct 'TextDecoder': The encoding label "
             "provided ('" +
                 label + "') is invalid.")));
    return;
  }
  bool fatal = false;
  bool ignore_bom = false;
  if (!ReadOption(context, info[1], "fatal", &fatal) ||
      !ReadOption(context, info[1], "ignoreBOM", &ignore_bom)) {
    return;
  }
  // Everything is stored after the last step that can throw, so an object whose construction
  // failed has no encoding and is refused by IsDecoder.
  Holder self = info.This();
  Keep(self, "decoder.encoding", ToV8(isolate, encoding));
  Keep(self, "decoder.fatal", v8::Boolean::New(isolate, fatal));
  Keep(self, "decoder.ignoreBOM", v8::Boolean::New(isolate, ignore_bom));
  // `pending` holds the bytes of an unfinished sequence, and `started` says whether the stream is
  // past the place where a byte-order mark may stand. Decode reads and rewrites both on every
  // call.
  Keep(self, "decoder.pending", v8::String::Empty(isolate));
  Keep(self, "decoder.started", v8::False(isolate));
}

// The encoding is stored by the constructor and is a string from then on, so it serves as the mark
// of a real TextDecoder as well as a setting.
bool IsDecoder(Holder h, Args* a) {
  if (GetKept(h, "decoder.encoding")->IsString())
    return true;
  a->ThrowTypeError("Illegal invocation: the receiver is not a TextDecoder.");
  return false;
}

// The bytes a BufferSource argument views; false (TypeError thrown) for
// anything else.
bool BufferSourceBytes(Args* a, v8::Local<v8::Value> value, std::string* out) {
  if (value->IsArrayBufferView()) {
    // A view covers part of its buffer, so the copy begins at the view's offset and takes the
    // view's length, not the whole buffer.
    v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
    const char* data =
        static_cast<const char*>(view->Buffer()->GetBackingStore()->Data());
    // A buffer without memory has a null data pointer; `out` then stays as the caller passed it,
    // which is empty in Decode.
    if (data)
      out->assign(data + view->ByteOffset(), view->ByteLength());
    return true;
  }
  if (value->IsArrayBuffer() || value->IsSharedArrayBuffer()) {
    std::shared_ptr<v8::BackingStore> store =
        value->IsArrayBuffer()
            ? value.As<v8::ArrayBuffer>()->GetBackingStore()
            : value.As<v8::SharedArrayBuffer>()->GetBackingStore();
    if (store->Data())
      out->assign(static_cast<const char*>(store->Data()), store->ByteLength());
    return true;
  }
  a->ThrowTypeError(
      "Failed to execute 'decode': the input is not an ArrayBuffer or an "
      "ArrayBufferView.");
  return false;
}

// Joins the tail kept from the last call with the new input, decodes the result and stores the new
// tail. Calls with `stream` set form one stream, and a call without it ends that stream, so the
// next one starts afresh.
void Decode(Holder h, Args* a) {
  if (!IsDecoder(h, a))
    return;
  v8::Isolate* isolate = a->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> input;
  v8::Local<v8::Value> options = v8::Undefined(isolate);
  std::string bytes;
  {
    // The kept tail is Latin-1 text of raw bytes.
    v8::Local<v8::Value> pending = GetKept(h, "decoder.pending");
    bytes.clear();
    // Each character of the kept string stands for one byte, so WriteOneByte restores the bytes
    // exactly. Storing them as UTF-8 text would not work, since they are by nature an incomplete
    // sequence.
    if (pending->IsString()) {
      v8::Local<v8::String> text = pending.As<v8::String>();
      bytes.resize(size_t(text->Length()));
      text->WriteOneByte(isolate, reinterpret_cast<uint8_t*>(bytes.data()), 0,
                         -1, v8::String::NO_NULL_TERMINATION);
    }
  }
  std::string more;
  // No input, or undefined, is allowed and decodes just the tail. That is how a caller ends a
  // stream: bytes still missing then turn into U+FFFD, or into an error when fatal is set.
  if (a->GetNext(&input) && !input->IsUndefined() &&
      !BufferSourceBytes(a, input, &more)) {
    return;
  }
  a->GetNext(&options);
  bool stream = false;
  if (!ReadOption(context, options, "stream", &stream))
    return;
  // The old tail has to come first, as the new input continues the sequence it began.
  bytes += more;
  const std::string encoding = ToUtf8(isolate, GetKept(h, "decoder.encoding"));
  const bool fatal = GetKept(h, "decoder.fatal")->IsTrue();
  const bool ignore_bom = GetKept(h, "decoder.ignoreBOM")->IsTrue();
  bool started = GetKept(h, "decoder.started")->IsTrue();
  std::string text;
  std::string pending;
  bool had_error = false;
  if (encoding == "utf-8") {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::string_view view(bytes);
    bool hold = false;
    // A byte-order mark is looked for at the start of a stream only. Later the same three bytes
    // are ordinary text, and with ignoreBOM they are kept at the start too.
    if (!ignore_bom && !started) {
      if (view.substr(0, 3) == kByteOrderMark)
        view.remove_prefix(3);
      else if (stream && view.size() < 3 &&
               kByteOrderMark.substr(0, view.size()) == view)
        hold = true;  // could still be a byte-order mark: wait for more
    }
    // While the mark is undecided everything goes back to `pending` and no text is returned. If EF
    // arrives first and BB BF 41 follows, the second call sees all four bytes, drops the mark and
    // returns "A".
    if (hold)
      pending = bytes;
    else
      had_error = DecodeUtf8(view, stream, &text, &pending);
    // Held bytes do not count as a start, or the mark would no longer be looked for when the rest
    // arrives. Neither does an empty chunk.
    started = started || (!hold && !bytes.empty());
  } else {
    text = DecodeTextToUtf8(bytes, encoding);
  }
  // A call without `stream` closes the stream, so the flag goes back to false and the next call
  // may skip a byte-order mark again.
  const bool now_started = stream && started;
  Keep(h, "decoder.started", v8::Boolean::New(isolate, now_started));
  Keep(h, "decoder.pending",
       v8::String::NewFromOneByte(
           isolate, reinterpret_cast<const uint8_t*>(pending.data()),
           v8::NewStringType::kNormal, int(pending.size()))
           .FromMaybe(v8::String::Empty(isolate)));
  // In fatal mode an error discards the text decoded so far and resets the stream, so the next
  // call does not begin with bytes left from the bad input.
  if (had_error && fatal) {
    Keep(h, "decoder.pending", v8::String::Empty(isolate));
    Keep(h, "decoder.started", v8::False(isolate));
    a->ThrowTypeError("The encoded data was not valid for encoding " +
                      encoding + ".");
    return;
  }
  ReturnString(a, text);
}

// clang-format off
const DomMemberRow kTextEncoderRows[] = {
    {"encoding", nullptr, [](Holder h, Args* a) { if (IsEncoder(h, a)) ReturnString(a, "utf-8"); }, nullptr},
    {"encode", Encode, nullptr, nullptr},
    {"encodeInto", EncodeInto, nullptr, nullptr},
};
// The three getters return the very values the constructor stored, after the receiver check.
// `decode` sits in the second place of its row because it is a method; getters stand in the third.
const DomMemberRow kTextDecoderRows[] = {
    {"encoding", nullptr, [](Holder h, Args* a) {
       if (IsDecoder(h, a)) a->SetReturnValue(GetKept(h, "decoder.encoding")); }, nullptr},
    {"fatal", nullptr, [](Holder h, Args* a) {
       if (IsDecoder(h, a)) a->SetReturnValue(GetKept(h, "decoder.fatal")); }, nullptr},
    {"ignoreBOM", nullptr, [](Holder h, Args* a) {
       if (IsDecoder(h, a)) a->SetReturnValue(GetKept(h, "decoder.ignoreBOM")); }, nullptr},
    {"decode", Decode, nullptr, nullptr},
};
// Neither method looks at its receiver, so there is no check like IsDecoder here and the crypto
// object needs no kept state.
const DomMemberRow kCryptoRows[] = {
    {"getRandomValues", GetRandomValues, nullptr, nullptr},
    {"randomUUID", RandomUuid, nullptr, nullptr},
};
// clang-format on

// ---- application/x-www-form-urlencoded ----

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Takes either case and returns -1 for anything else, so FormDecode can test a digit and use it
// with the same function.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Escapes are first turned into raw bytes and the whole is then decoded as UTF-8, because one
// character may be spread over several escapes: "%E2%82%AC" is a single euro sign. Bytes that are
// not valid UTF-8 become U+FFFD.
std::string FormDecode(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      // An escape needs two hex digits inside the text. Otherwise the percent sign stays as it is,
      // so "100%" and "%zz" come through unchanged.
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      bytes.push_back(char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  std::string out;
  std::string pending;
  // With `stream` false, a cut-off sequence is replaced and not held back, so `pending` is always
  // empty here and can be ignored.
  DecodeUtf8(bytes, false, &out, &pending);
  return out;
}

// Order and repeated names are kept. "a=1&&b" gives (a, 1) and (b, empty): the empty piece between
// the two signs is skipped, and a piece without '=' is a name with an empty value.
Pairs ParseForm(std::string_view text) {
  Pairs pairs;
  while (!text.empty()) {
    size_t end = text.find('&');
    std::string_view piece = text.substr(0, end);
    // The last piece has to empty the text explicitly. npos + 1 wraps to 0, so substr would return
    // the whole text again and the loop would not end.
    text = end == std::string_view::npos ? std::string_view()
                                         : text.substr(end + 1);
    if (piece.empty())
      continue;
    // Split at the first '=' alone, so "a=b=c" has the value "b=c". A piece that starts with '='
    // has an empty name and is kept.
    size_t equals = piece.find('=');
    std::string_view name = piece.substr(0, equals);
    std::string_view value = equals == std::string_view::npos
                                 ? std::string_view()
                                 : piece.substr(equals + 1);
    pairs.emplace_back(FormDecode(name), FormDecode(value));
  }
  return pairs;
}

// Works on the bytes of UTF-8 text, so a character beyond ASCII becomes several escapes, such as
// %C3%A9 for é. A real plus sign is written as %2B, which keeps it apart from a space when
// FormDecode reads it back.
void FormEncode(std::string_view text, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const uint8_t b = uint8_t(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
        (b >= '0' && b <= '9') || b == '*' || b == '-' || b == '.' ||
        b == '_') {
      out->push_back(c);
    } else if (b == ' ') {
      out->push_back('+');
    } else {
      out->push_back('%');
      out->push_back(kHex[b >> 4]);
      out->push_back(kHex[b & 15]);
    }
  }
}

std::string SerializeForm(const Pairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Testing `out` is enough to find the first pair, since every pair writes at least its '='. A
    // pair with an empty name and value still leaves text behind it.
    if (!out.empty())
      out.push_back('&');
    FormEncode(name, &out);
    out.push_back('=');
    FormEncode(value, &out);
  }
  return out;
}

// The UTF-16 units of UTF-8 text, for ordering names as script compares
// strings.
std::u16string Utf16Of(std::string_view utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = uint8_t(utf8[i]);
    uint32_t cp = b;
    // The length comes from the lead byte alone and continuation bytes are not checked, so the
    // text must already be valid UTF-8. That holds for names that were converted from script
    // strings.
    size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (length > 1) {
      // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
      // 0x07 for four.
      cp = b & (0x7F >> length);
      for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
        cp = cp << 6 | (uint8_t(utf8[i + k]) & 0x3F);
    }
    i += length;
    // The split into surrogates is why this function exists. U+1F600 becomes D83D DE00 and so
    // sorts before U+FF5E, whereas comparing UTF-8 bytes would put it after.
    if (cp >= 0x10000) {
      out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

// ---- URLSearchParams: pairs kept as a flat array of strings ----

bool IsParams(Holder h) {
  return GetKept(h, "params.list")->IsArray();
}

// Builds a fresh copy from the flat array, names at even places and values at odd ones. Callers
// can change it freely, but nothing takes effect until it is handed to PairsChanged or StorePairs.
Pairs PairsOf(Holder h) {
  v8::Isolate* isolate = h->GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  Pairs pairs;
  v8::Local<v8::Value> list = GetKept(h, "params.list");
  if (!list->IsArray())
    return pairs;
  v8::Local<v8::Array> array = list.As<v8::Array>();
  for (uint32_t i = 0; i + 1 < array->Length(); i += 2) {
    v8::Local<v8::Value> name;
    v8::Local<v8::Value> value;
    if (array->Get(context, i).ToLocal(&name) &&
        array->Get(context, i + 1).ToLocal(&value)) {
      pairs.emplace_back(ToUtf8(isolate, name), ToUtf8(isolate, value));
    }
  }
  return pairs;
}

// Puts a new array in place of the old one and does not edit it, so two pairs always occupy four
// places. It does not touch the URL; PairsChanged does that.
void StorePairs(Holder h, const Pairs& pairs) {
  v8::Isolate* isolate = h->GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array = v8::Array::New(isolate, int(pairs.size() * 2));
  uint32_t at = 0;
  for (const auto& [name, value] : pairs) {
    array->Set(context, at++, ToV8(isolate, name)).FromMaybe(false);
    array->Set(context, at++, ToV8(isolate, value)).FromMaybe(false);
  }
  Keep(h, "params.list", array);
}

// Declared here because the two directions call each other's helpers: a change of the pairs
// rewrites the URL's text, and a change of the URL rewrites the pairs.
void StoreUrlText(Holder url, const CanonicalUrl& parsed, bool update_params);

// After a change of the pairs: the URL they belong to gets them as its query.
void PairsChanged(Holder h, const Pairs& pairs) {
  StorePairs(h, pairs);
  // Set by ConstructUrl on the object it makes for a URL. One that script constructed itself has
  // none, and its change ends here.
  v8::Local<v8::Value> url = GetKept(h, "params.url");
  if (!url->IsObject())
    return;
  Holder url_object = url.As<v8::Object>();
  UrlParts parts(
      CanonicalUrl(ToUtf8(h->GetIsolate(), GetKept(url_object, "url.href"))));
  // The query is rebuilt from the pairs, so its spelling may change as well: a "%20" in it comes
  // back as "+". When the last pair is removed the query is marked as absent, not as empty.
  parts.query = SerializeForm(pairs);
  parts.has_query = !parts.query.empty();
  CanonicalUrl updated(parts.Compose());
  // `false` stops StoreUrlText from parsing the query back into the pairs that have just been
  // stored.
  if (updated.is_valid())
    StoreUrlText(url_object, updated, false);
}

bool ParamsReceiver(Holder h, Args* a) {
  if (IsParams(h))
    return true;
  a->ThrowTypeError(
      "Illegal invocation: the receiver is not a URLSearchParams.");
  return false;
}

// Fills `pairs` from the constructor's argument; false with an exception.
bool PairsFromInit(v8::Local<v8::Context> context,
                   v8::Local<v8::Value> init,
                   Pairs* pairs) {
  v8::Isolate* isolate = context->GetIsolate();
  // Returns false so that callers can throw and leave in one statement. It is called only where no
  // other exception is pending.
  auto type_error = [isolate](const char* text) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate,
             std::string("Failed to construct 'URLSearchParams': ") + text)));
    return false;
  };
  if (init->IsUndefined() || init->IsNull())
    return true;
  // String objects are sent on to the text branch. They are iterable, so they would otherwise be
  // read as a sequence of pairs.
  if (init->IsObject() && !init->IsStringObject()) {
    v8::Local<v8::Object> object = init.As<v8::Object>();
    // Another URLSearchParams is copied straight from its kept list, without running its iterator.
    // The copy gets no link to a URL.
    if (IsParams(object)) {
      *pairs = PairsOf(object);
      return true;
    }
    v8::Local<v8::Value> iterator;
    if (!object->Get(context, v8::Symbol::GetIterator(isolate))
             .ToLocal(&iterator)) {
      return false;
    }
    if (iterator->IsFunction()) {
      // Any iterable of pairs: read through Array.from.
      v8::Local<v8::Value> array_constructor;
      v8::Local<v8::Value> from;
      if (!context->Global()
               ->Get(context, ToV8(isolate, "Array"))
               .ToLocal(&array_constructor) ||
          !array_constructor->IsObject() ||
          !array_constructor.As<v8::Object>()
               ->Get(context, ToV8(isolate, "from"))
               .ToLocal(&from) ||
          !from->IsFunction()) {
        return type_error("Array.from is not available.");
      }
      // Turns one iterable into an array and returns false if the call failed. It is used for the
      // outer list and then for each item, so an item may be any iterable object and not just an
      // array.
      auto to_array = [&](v8::Local<v8::Value> value,
                          v8::Local<v8::Array>* out) {
        v8::Local<v8::Value> argv[] = {value};
        v8::Local<v8::Value> result;
        if (!from.As<v8::Function>()
                 ->Call(context, array_constructor, 1, argv)
                 .ToLocal(&result) ||
            !result->IsArray()) {
          return false;
        }
        *out = result.As<v8::Array>();
        return true;
      };
      v8::Local<v8::Array> items;
      if (!to_array(object, &items))
        return false;
      for (uint32_t i = 0; i < items->Length(); ++i) {
        v8::Local<v8::Value> item;
        if (!items->Get(context, i).ToLocal(&item))
          return false;
        // This refuses strings as items, even one of two characters, because a primitive string is
        // not an object.
        if (!item->IsObject())
          return type_error(
              "The provided value cannot be converted to a sequence.");
        v8::Local<v8::Array> pair;
        if (!to_array(item, &pair))
          return false;
        // Exactly two elements are required. Pairs read before the bad one are in `pairs` already,
        // but the constructor stores nothing when this returns false.
        if (pair->Length() != 2)
          return type_error(
              "Sequence initializer must only contain pair elements.");
        v8::Local<v8::Value> name;
        v8::Local<v8::Value> value;
        v8::Local<v8::String> name_text;
        v8::Local<v8::String> value_text;
        if (!pair->Get(context, 0).ToLocal(&name) ||
            !pair->Get(context, 1).ToLocal(&value) ||
            !name->ToString(context).ToLocal(&name_text) ||
            !value->ToString(context).ToLocal(&value_text)) {
          return false;
        }
        pairs->emplace_back(ToUtf8(isolate, name_text),
                            ToUtf8(isolate, value_text));
      }
      return true;
    }
    // A record: its own enumerable string keys.
    v8::Local<v8::Array> keys;
    // Reached by objects without a callable iterator, so {a: 1, b: 2} gives the pairs (a, 1) and
    // (b, 2). Both the read and the conversion of a value can run page script, hence the checks in
    // the loop.
    if (!object->GetOwnPropertyNames(context).ToLocal(&keys))
      return false;
    for (uint32_t i = 0; i < keys->Length(); ++i) {
      v8::Local<v8::Value> key;
      v8::Local<v8::Value> value;
      v8::Local<v8::String> value_text;
      if (!keys->Get(context, i).ToLocal(&key) ||
          !object->Get(context, key).ToLocal(&value) ||
          !value->ToString(context).ToLocal(&value_text)) {
        return false;
      }
      pairs->emplace_back(ToUtf8(isolate, key), ToUtf8(isolate, value_text));
    }
    return true;
  }
  v8::Local<v8::String> text;
  if (!init->ToString(context).ToLocal(&text))
    return false;
  std::string query = ToUtf8(isolate, text);
  // One leading question mark is dropped, so the `search` text of a URL can be passed as it is. A
  // second one becomes part of the first name.
  if (!query.empty() && query[0] == '?')
    query.erase(0, 1);
  *pairs = ParseForm(query);
  return true;
}

void ConstructSearchParams(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.IsConstructCall()) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate,
             "Failed to construct 'URLSearchParams': Please use the 'new' "
             "operator.")));
    return;
  }
  Pairs pairs;
  if (!PairsFromInit(isolate->GetCurrentContext(), info[0], &pairs))
    return;
  // Nothing is stored until the argument has been read completely, so a throw during the reading
  // leaves an object that IsParams refuses.
  StorePairs(info.This(), pairs);
}

// A snapshot iterator over the pairs: 0 entries, 1 keys, 2 values.
void ReturnIterator(Holder h, Args* a, int kind) {
  if (!ParamsReceiver(h, a))
    return;
  // The pairs are copied into script strings at this point, so changes made during the iteration
  // do not alter what the iterator gives.
  DomValuePairs pairs;
  for (const auto& [name, value] : PairsOf(h))
    pairs.emplace_back(ToV8(a->isolate(), name), ToV8(a->isolate(), value));
  ReturnPairIterator(a, pairs, kind);
}

// Reads (name) or (name, value) for delete and has; `value` is empty
// when none was given.
bool NameAndOptionalValue(Args* a,
                          std::string* name,
                          std::optional<std::string>* value) {
  if (!NextString(a, name))
    return false;
  v8::Local<v8::Value> second;
  // An undefined second argument is the same as none, so `delete('a', undefined)` removes every
  // pair named 'a'. Null is a value and is compared as the text "null".
  if (a->GetNext(&second) && !second->IsUndefined()) {
    v8::Local<v8::String> text;
    if (!second->ToString(a->isolate()->GetCurrentContext()).ToLocal(&text))
      return false;
    *value = ToUtf8(a->isolate(), text);
  }
  return true;
}

// clang-format off
const DomMemberRow kSearchParamsRows[] = {
    {"size", nullptr, [](Holder h, Args* a) {
       // Counts pairs and not distinct names, so "a=1&a=2" has size 2.
       if (ParamsReceiver(h, a)) a->Return(double(PairsOf(h).size())); }, nullptr},
    {"append", [](Holder h, Args* a) {
       std::string name, value;
       if (!ParamsReceiver(h, a) || !NextString(a, &name) || !NextString(a, &value)) return;
       // Every method that changes the pairs goes the same way: copy the list, change the copy,
       // and hand it to PairsChanged, which stores it and updates the URL it belongs to.
       Pairs pairs = PairsOf(h);
       pairs.emplace_back(name, value);
       PairsChanged(h, pairs); }, nullptr, nullptr},
    {"delete", [](Holder h, Args* a) {
       std::string name;
       std::optional<std::string> value;
       if (!ParamsReceiver(h, a) || !NameAndOptionalValue(a, &name, &value)) return;
       Pairs pairs = PairsOf(h);
       // Without a value the name alone decides; with one, both have to match. For a=1&a=2 and
       // delete('a', '2'), a=1 is left.
       std::erase_if(pairs, [&](const auto& p) {
         return p.first == name && (!value || p.second == *value); });
       PairsChanged(h, pairs); }, nullptr, nullptr},
    {"get", [](Holder h, Args* a) {
       std::string name;
       if (!ParamsReceiver(h, a) || !NextString(a, &name)) return;
       // The first match wins, in list order. Null tells a missing name apart from a name whose
       // value is empty.
       for (const auto& [n, v] : PairsOf(h))
         if (n == name) { ReturnString(a, v); return; }
       a->SetReturnValue(v8::Null(a->isolate())); }, nullptr, nullptr},
    {"getAll", [](Holder h, Args* a) {
       std::string name;
       if (!ParamsReceiver(h, a) || !NextString(a, &name)) return;
       std::vector<v8::Local<v8::Value>> values;
       for (const auto& [n, v] : PairsOf(h))
         if (n == name) values.push_back(ToV8(a->isolate(), v));
       a->SetReturnValue(v8::Array::New(a->isolate(), values.data(), values.size())); },
     nullptr, nullptr},
    {"has", [](Holder h, Args* a) {
       std::string name;
       std::optional<std::string> value;
       if (!ParamsReceiver(h, a) || !NameAndOptionalValue(a, &name, &value)) return;
       bool found = false;
       for (const auto& [n, v] : PairsOf(h))
         found = found || (n == name && (!value || v == *value));
       a->Return(found); }, nullptr, nullptr},
    {"set", [](Holder h, Args* a) {
       std::string name, value;
       if (!ParamsReceiver(h, a) || !NextString(a, &name) || !NextString(a, &value)) return;
       Pairs pairs = PairsOf(h);
       Pairs out;
       // The new value takes the place of the first match and the later matches are dropped. With
       // a=1&b=2&a=3, set('a', '9') gives a=9&b=2. When nothing matched, the pair goes to the end.
       bool placed = false;
       for (auto& pair : pairs) {
         if (pair.first != name) { out.push_back(std::move(pair)); continue; }
         if (!placed) out.emplace_back(name, value);
         placed = true;
       }
       if (!placed) out.emplace_back(name, value);
       PairsChanged(h, out); }, nullptr, nullptr},
    {"sort", [](Holder h, Args* a) {
       if (!ParamsReceiver(h, a)) return;
       Pairs pairs = PairsOf(h);
       // The sort has to be stable, because pairs with equal names must keep their relative order.
       // Only names are compared, as UTF-16 units, which is how script orders strings.
       std::stable_sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
         return Utf16Of(x.first) < Utf16Of(y.first); });
       PairsChanged(h, pairs); }, nullptr, nullptr},
    {"toString", [](Holder h, Args* a) {
       if (ParamsReceiver(h, a)) ReturnString(a, SerializeForm(PairsOf(h))); }, nullptr, nullptr},
    {"forEach", [](Holder h, Args* a) {
       v8::Local<v8::Value> callback;
       if (!ParamsReceiver(h, a)) return;
       if (!a->GetNext(&callback) || !callback->IsFunction()) {
         a->ThrowTypeError("Failed to execute 'forEach': the callback is not a function.");
         return;
       }
       v8::Local<v8::Value> receiver = v8::Undefined(a->isolate());
       a->GetNext(&receiver);
       v8::Local<v8::Context> context = a->isolate()->GetCurrentContext();
       // Runs over a copy taken before the first call, so a callback that adds or deletes pairs
       // does not affect the walk. It is passed the value first, then the name.
       for (const auto& [n, v] : PairsOf(h)) {
         v8::Local<v8::Value> argv[] = {ToV8(a->isolate(), v), ToV8(a->isolate(), n), h};
         // An empty result means the callback threw. Returning at once leaves that exception for
         // the caller and skips the remaining pairs.
         if (callback.As<v8::Function>()->Call(context, receiver, 3, argv).IsEmpty()) return;
       } }, nullptr, nullptr},
    {"entries", [](Holder h, Args* a) { ReturnIterator(h, a, 0); }, nullptr, nullptr},
    {"keys", [](Holder h, Args* a) { ReturnIterator(h, a, 1); }, nullptr, nullptr},
    {"values", [](Holder h, Args* a) { ReturnIterator(h, a, 2); }, nullptr, nullptr},
};
// clang-format on

// ---- URL: the canonical text kept, parts read from it ----

bool IsUrl(Holder h) {
  return GetKept(h, "url.href")->IsString();
}

// Parses the kept text anew for each access, so there is no second copy of the URL that could go
// stale.
bool UrlReceiver(Holder h, Args* a, CanonicalUrl* url) {
  if (!IsUrl(h)) {
    a->ThrowTypeError("Illegal invocation: the receiver is not a URL.");
    return false;
  }
  *url = CanonicalUrl(ToUtf8(a->isolate(), GetKept(h, "url.href")));
  return true;
}

// The one place where the text is written. It does not check validity, so callers must pass a URL
// that parsed. `update_params` is true when the change came from the URL and false when it came
// from the pairs.
void StoreUrlText(Holder url, const CanonicalUrl& parsed, bool update_params) {
  Keep(url, "url.href", ToV8(url->GetIsolate(), parsed.spec()));
  v8::Local<v8::Value> params = GetKept(url, "url.params");
  if (update_params && params->IsObject())
    StorePairs(params.As<v8::Object>(), ParseForm(parsed.query()));
}

// Sets a part of the URL and keeps the result when it parses (a setter
// given text that makes no URL changes nothing).
void ChangeUrl(Holder h, Args* a, UrlPart part) {
  CanonicalUrl url;
  std::string value;
  if (!UrlReceiver(h, a, &url) || !NextString(a, &value))
    return;
  CanonicalUrl changed;
  if (ChangeUrlPart(url, part, value, &changed))
    StoreUrlText(h, changed, true);
}

// Reading goes from the canonical text to the named part, so a getter shows the normalised form
// and not what the script once assigned.
void ReturnPart(Holder h, Args* a, UrlPart part) {
  CanonicalUrl url;
  if (UrlReceiver(h, a, &url))
    ReturnString(a, GetUrlPart(url, part));
}

void ReturnSpec(Holder h, Args* a) {
  CanonicalUrl url;
  if (UrlReceiver(h, a, &url))
    ReturnString(a, url.spec());
}

// Makes one read-write row. The part is written into each lambda as a constant, so neither has to
// capture anything, and ReturnPart and ChangeUrl do the work for every part alike.
#define URL_PART(NAME, PART)                                          \
  {                                                                   \
    NAME, nullptr,                                                    \
        [](Holder h, Args* a) { ReturnPart(h, a, UrlPart::PART); },   \
        [](Holder h, Args* a) { ChangeUrl(h, a, UrlPart::PART); }     \
  }

// clang-format off
const DomMemberRow kUrlRows[] = {
    {"href", nullptr,
     [](Holder h, Args* a) { ReturnSpec(h, a); },
     [](Holder h, Args* a) {
       CanonicalUrl url;
       std::string value;
       if (!UrlReceiver(h, a, &url) || !NextString(a, &value)) return;
       CanonicalUrl parsed(value);
       // Unlike the setters of single parts, which ignore text that does not fit, href throws when
       // the whole text does not parse. The old URL stays in both cases.
       if (!parsed.is_valid()) { a->ThrowTypeError("Failed to set the 'href' property on 'URL': Invalid URL"); return; }
       StoreUrlText(h, parsed, true); }},
    {"origin", nullptr, [](Holder h, Args* a) { ReturnPart(h, a, UrlPart::kOrigin); }, nullptr},
    URL_PART("protocol", kProtocol),
    URL_PART("username", kUsername),
    URL_PART("password", kPassword),
    URL_PART("host", kHost),
    URL_PART("hostname", kHostname),
    URL_PART("port", kPort),
    URL_PART("pathname", kPathname),
    URL_PART("search", kSearch),
    URL_PART("hash", kHash),
    {"searchParams", nullptr, [](Holder h, Args* a) {
       CanonicalUrl url;
       // Returns the object made by the constructor, the same one at each read, so
       // `url.searchParams === url.searchParams` holds.
       if (UrlReceiver(h, a, &url)) a->SetReturnValue(GetKept(h, "url.params")); }, nullptr},
    {"toString", [](Holder h, Args* a) { ReturnSpec(h, a); }, nullptr, nullptr},
    {"toJSON", [](Holder h, Args* a) { ReturnSpec(h, a); }, nullptr, nullptr},
};
// clang-format on

#undef URL_PART

void ConstructUrl(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  auto type_error = [isolate](std::string text) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate, "Failed to construct 'URL': " + text)));
  };
  if (!info.IsConstructCall()) {
    type_error("Please use the 'new' operator.");
    return;
  }
  // Tested before the conversion, since a missing argument would read as undefined and be parsed
  // as the text "undefined".
  if (info.Length() < 1) {
    type_error("1 argument required, but only 0 present.");
    return;
  }
  v8::Local<v8::String> text;
  if (!info[0]->ToString(context).ToLocal(&text))
    return;
  const std::string input = ToUtf8(isolate, text);
  CanonicalUrl url;
  // An undefined base counts as none. Any other is parsed first and must be valid, even when the
  // input is a complete URL that would not need it.
  if (!info[1]->IsUndefined()) {
    v8::Local<v8::String> base_text;
    if (!info[1]->ToString(context).ToLocal(&base_text))
      return;
    const std::string base_input = ToUtf8(isolate, base_text);
    CanonicalUrl base(base_input);
    if (!base.is_valid()) {
      type_error("Invalid base URL '" + base_input + "'.");
      return;
    }
    url = base.Resolve(input);
  } else {
    url = CanonicalUrl(input);
  }
  if (!url.is_valid()) {
    type_error("Invalid URL '" + input + "'.");
    return;
  }
  v8::Local<v8::Function> params_constructor;
  v8::Local<v8::Object> params;
  // The constructor comes from the template and not from the global name, so a page that replaces
  // `URLSearchParams` does not change what `searchParams` returns.
  if (!ConstructorIn(context, kSearchParamsInterface)
           .ToLocal(&params_constructor) ||
      !params_constructor->NewInstance(context).ToLocal(&params)) {
    return;
  }
  // The two objects refer to each other from here on. Both links must be set before StoreUrlText
  // runs, as it finds the params object through the URL and fills it from the query.
  Keep(params, "params.url", info.This());
  Keep(info.This(), "url.params", params);
  StoreUrlText(info.This(), url, true);
}

// ---- object URLs: URL.createObjectURL / URL.revokeObjectURL ----

void CreateObjectUrl(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Args a(info);
  v8::Local<v8::Value> value;
  if (!a.GetNext(&value)) {
    a.ThrowTypeError(
        "Failed to execute 'createObjectURL' on 'URL': 1 argument required, "
        "but only 0 present.");
    return;
  }
  DomBlobUrlEntry entry;
  // Filled by DomBlobContents and then moved into the entry, so the object URL holds the bytes as
  // they were at this call.
  auto bytes = std::make_shared<std::string>();
  bool read_failed = false;
  if (!DomBlobContents(info.GetIsolate(), value, bytes.get(), &entry.type,
                       &read_failed)) {
    // False has two meanings here. If reading failed an exception is already pending, and throwing
    // again would replace it; otherwise the argument was no Blob and the error is raised below.
    if (read_failed)
      return;  // the file's TypeError is thrown
    a.ThrowTypeError(
        "Failed to execute 'createObjectURL' on 'URL': The argument is not a "
        "Blob.");
    return;
  }
  entry.bytes = std::move(bytes);
  std::string uuid;
  if (!MakeRandomUuid(&uuid)) {
    Throw(&a, DomExceptionCode::kOperationError,
          "No random bytes could be read.");
    return;
  }
  v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
  // Object URLs are registered under the origin of the calling document, and RevokeObjectUrl
  // passes the same origin along when it asks for the removal.
  const std::string origin = FetchEnvironmentOf(context).document_origin;
  ReturnString(&a, RegisterBlobUrl(DomScriptContext::From(context), origin,
                                   uuid, std::move(entry)));
}

// A missing argument throws in NextString. The text is handed on without being parsed here, and
// nothing is reported back to script about whether it named a registered URL.
void RevokeObjectUrl(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Args a(info);
  std::string url;
  if (!NextString(&a, &url))
    return;
  v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
  RevokeBlobUrl(DomScriptContext::From(context),
                FetchEnvironmentOf(context).document_origin, url);
}

// The row count is deduced from the array, so a table can grow without a length being changed
// elsewhere. `name` serves as the class name, the name passed along with the rows and the
// toStringTag.
template <size_t N>
v8::Local<v8::FunctionTemplate> MakeInterface(v8::Isolate* isolate,
                                              const char* name,
                                              v8::FunctionCallback constructor,
                                              const DomMemberRow (&rows)[N]) {
  v8::Local<v8::FunctionTemplate> made =
      v8::FunctionTemplate::New(isolate, constructor);
  made->SetClassName(ToV8(isolate, name));
  ApplyMemberRows(isolate, made->PrototypeTemplate(), name, rows);
  made->PrototypeTemplate()->Set(
      v8::Symbol::GetToStringTag(isolate), ToV8(isolate, name),
      static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontEnum));
  return made;
}

v8::Local<v8::FunctionTemplate> BuildTemplate(v8::Isolate* isolate,
                                              DataInterface which) {
  switch (which) {
    case kDomExceptionInterface: {
      auto made = MakeInterface(isolate, "DOMException", ConstructDomException,
                                kDomExceptionRows);
      const auto attributes =
          static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete);
      // The constants go on the constructor as well as the prototype, so both
      // `DOMException.ABORT_ERR` and `e.ABORT_ERR` read 20. They can be neither overwritten nor
      // deleted.
      for (const NamedCode& entry : kLegacyCodes) {
        made->Set(ToV8(isolate, entry.constant),
                  v8::Integer::New(isolate, entry.code), attributes);
        made->PrototypeTemplate()->Set(ToV8(isolate, entry.constant),
                                       v8::Integer::New(isolate, entry.code),
                                       attributes);
      }
      return made;
    }
    case kUrlInterface: {
      auto made = MakeInterface(isolate, "URL", ConstructUrl, kUrlRows);
      // Set on the function template itself and not on its prototype, which makes them static:
      // they are called on URL, not on an instance.
      made->Set(ToV8(isolate, "createObjectURL"),
                v8::FunctionTemplate::New(isolate, CreateObjectUrl));
      made->Set(ToV8(isolate, "revokeObjectURL"),
                v8::FunctionTemplate::New(isolate, RevokeObjectUrl));
      return made;
    }
    case kSearchParamsInterface: {
      auto made = MakeInterface(isolate, "URLSearchParams",
                                ConstructSearchParams, kSearchParamsRows);
      // for...of walks the entries.
      made->PrototypeTemplate()->Set(
          v8::Symbol::GetIterator(isolate),
          v8::FunctionTemplate::New(
              isolate,
              [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                // Kind 0 is the one `entries` uses, so a for...of loop and `entries()` give the
                // same pairs.
                Args cursor(info);
                ReturnIterator(info.This(), &cursor, 0);
              }),
          v8::DontEnum);
      return made;
    }
    case kTextEncoderInterface:
      return MakeInterface(isolate, "TextEncoder", ConstructTextEncoder,
                           kTextEncoderRows);
    case kTextDecoderInterface:
      return MakeInterface(isolate, "TextDecoder", ConstructTextDecoder,
                           kTextDecoderRows);
    // Listed so that the switch names every enumerator, and no default hides one that is added
    // later. It leads to the plain template after the switch.
    case kDataInterfaceCount:
      break;
  }
  return v8::FunctionTemplate::New(isolate);
}

// Builds on first use and then returns the same template for the life of the isolate's data. V8
// ties functions and instances to their template, so a second one would produce a separate
// interface under the same name.
v8::Local<v8::FunctionTemplate> CachedTemplate(v8::Isolate* isolate,
                                               DataInterface which) {
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  const void* key = &kTemplateKeys[which];
  v8::Local<v8::FunctionTemplate> cached = data->GetFunctionTemplate(key);
  if (cached.IsEmpty()) {
    cached = BuildTemplate(isolate, which);
    data->SetFunctionTemplate(key, cached);
  }
  return cached;
}

// Cached like the interfaces, but as an object template: script gets a ready object, and no
// constructor is exposed for it.
v8::Local<v8::ObjectTemplate> CryptoTemplate(v8::Isolate* isolate) {
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  v8::Local<v8::ObjectTemplate> cached = data->GetObjectTemplate(&kCryptoKey);
  if (cached.IsEmpty()) {
    cached = v8::ObjectTemplate::New(isolate);
    ApplyMemberRows(isolate, cached, "Crypto", kCryptoRows);
    data->SetObjectTemplate(&kCryptoKey, cached);
  }
  return cached;
}

// The names put on the global object. AddDomDataMembers walks the whole list, while
// PrepareDomDataContext picks out DOMException.
constexpr std::pair<const char*, DataInterface> kExposed[] = {
    {"DOMException", kDomExceptionInterface},
    {"URL", kUrlInterface},
    {"URLSearchParams", kSearchParamsInterface},
    {"TextEncoder", kTextEncoderInterface},
    {"TextDecoder", kTextDecoderInterface},
};

}  // namespace

// Matching is exact and case matters: "NotFoundError" gives 8, and a name without a legacy code,
// such as "OperationError", gives 0. The empty name gives 0 whatever the table holds.
int DomExceptionLegacyCode(std::string_view name) {
  for (const NamedCode& entry : kLegacyCodes) {
    if (name == entry.name && !name.empty())
      return entry.code;
  }
  return 0;
}

// Runs on the global template, before contexts are made from it. What it sets is shared by them,
// and the work that needs a live context is left to PrepareDomDataContext.
void AddDomDataMembers(v8::Isolate* isolate,
                       v8::Local<v8::ObjectTemplate> global) {
  for (const auto& [name, which] : kExposed) {
    // DOMException's prototype is rewired in each context before any script
    // runs (PrepareDomDataContext); the others are made on first read.
    if (which == kDomExceptionInterface) {
      global->Set(ToV8(isolate, name), CachedTemplate(isolate, which),
                  v8::DontEnum);
    } else {
      SetLazyGlobalInterface(isolate, global, name,
                             CachedTemplate(isolate, which), v8::DontEnum);
    }
  }
  // Set without attributes, unlike the interfaces above, so `crypto` shows up when the properties
  // of the global are enumerated.
  global->Set(ToV8(isolate, "crypto"), CryptoTemplate(isolate));
  BindingTemplateBuilder(isolate, "Window", global)
      .SetMethod("atob", &Atob)
      .SetMethod("btoa", &Btoa)
      .Build();
}

// To be called once the context exists and before page script runs, because it looks up `Error`
// and `crypto` by name on the global and would otherwise find whatever a page had put there.
void PrepareDomDataContext(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  for (const auto& [name, which] : kExposed) {
    if (which != kDomExceptionInterface)
      continue;
    v8::Local<v8::Function> constructor;
    v8::Local<v8::Value> prototype;
    if (ConstructorIn(context, which).ToLocal(&constructor) &&
        constructor->Get(context, ToV8(isolate, "prototype"))
            .ToLocal(&prototype) &&
        prototype->IsObject()) {
      ClearBindingFields(prototype.As<v8::Object>());
      // Linking the prototype to this context's Error.prototype makes `e instanceof Error` true
      // for a DOMException. It can't be done on the shared template, since Error.prototype differs
      // from context to context.
      if (which == kDomExceptionInterface) {
        v8::Local<v8::Value> error;
        v8::Local<v8::Value> error_prototype;
        if (context->Global()
                ->Get(context, ToV8(isolate, "Error"))
                .ToLocal(&error) &&
            error->IsObject() &&
            error.As<v8::Object>()
                ->Get(context, ToV8(isolate, "prototype"))
                .ToLocal(&error_prototype)) {
          prototype.As<v8::Object>()
              ->SetPrototype(context, error_prototype)
              .FromMaybe(false);
        }
      }
    }
  }
  v8::Local<v8::Value> crypto;
  if (context->Global()
          ->Get(context, ToV8(isolate, "crypto"))
          .ToLocal(&crypto) &&
      crypto->IsObject()) {
    ClearBindingFields(crypto.As<v8::Object>());
  }
}

// Goes through the same constructor as script does, so the object carries the kept name and
// message that the getters read. The arguments are swapped on the way: this function takes the
// name first, the constructor the message. Empty when the constructor or the instance could not be
// made.
v8::MaybeLocal<v8::Object> NewDomException(v8::Local<v8::Context> context,
                                           std::string_view name,
                                           std::string_view message) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> constructor;
  if (!ConstructorIn(context, kDomExceptionInterface).ToLocal(&constructor))
    return {};
  v8::Local<v8::Value> argv[] = {ToV8(isolate, message), ToV8(isolate, name)};
  return constructor->NewInstance(context, 2, argv);
}

}  // namespace engine

// Declarative record layouts and their encoding. A record type lists its fields
// once and the layout (offsets, bits, sizes per version) follows from the list:
//
//   struct PostParams {
//     bool internal = false;
//     std::string channel;
//     std::vector<uint8_t> arguments;
//     static constexpr auto Fields() {
//       return std::make_tuple(RecordField(&PostParams::internal),
//                              RecordField(&PostParams::channel),
//                              RecordField(&PostParams::arguments));
//     }
//   };
//
// Wire form: little-endian; a struct is {byte size u32, version u32} followed
// by its fields in declaration order, each at the next offset aligned to its
// size, consecutive bools sharing a byte as bits, the whole padded to 8 bytes.
// Strings, arrays and nested records live out of line behind 64-bit
// self-relative references (0 is null); arrays start with {byte size u32
// (header plus elements, unpadded), count u32}. Descriptors and endpoints are
// 32-bit indices into the message's handle table. A field added in a later
// version names that version and comes after every older field; decoding an
// older record leaves it at its default.
//
// Field types: bool, integers, float, double, enums (as their underlying type;
// an enum with a kMaxValue enumerator is range-checked), std::string,
// std::u16string, std::vector of any field type, records, std::optional of a
// string, array or record (nullable reference), and ScopedFd (an invalid one
// travels as "no handle"). Other headers add types by specialising FieldCodec.
#ifndef ENGINE_IPC_RECORD_CODEC_H_
#define ENGINE_IPC_RECORD_CODEC_H_

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/check.h"
#include "engine/ipc/record_decoder.h"
#include "engine/ipc/record_encoder.h"

namespace engine::ipc {

static_assert(std::endian::native == std::endian::little,
              "records are stored in host order, which must be little-endian");

template <typename Record, typename T>
struct RecordFieldInfo {
  using Type = T;
  T Record::*member;
  uint32_t min_version;
};

// Names a field of a record, present from `min_version` on.
template <typename Record, typename T>
constexpr RecordFieldInfo<Record, T> RecordField(T Record::*member,
                                                 uint32_t min_version = 0) {
  return {member, min_version};
}

// Where a field sits in its struct (or an element in its array).
struct FieldSlot {
  uint64_t offset;
  uint8_t bit = 0;
};

// How one field type is stored inline: kSize and kAlign in bytes (kIsBit for
// bools), and
// clang-format off
//   static void Encode(RecordEncoder&, FieldSlot, T& value);  // may move handles out
//   static bool Decode(RecordDecoder&, FieldSlot, T* value);
// clang-format on
template <typename T, typename Enable = void>
struct FieldCodec;

// How an out-of-line object type is stored:
// clang-format off
//   static size_t Encode(RecordEncoder&, T& value);  // returns its offset
//   static bool Decode(RecordDecoder&, uint64_t offset, T* value);
// clang-format on
template <typename T, typename Enable = void>
struct ObjectCodec {
  static constexpr bool kDefined = false;
};

template <typename T>
concept RecordType = requires {
  T::Fields();
};

template <typename T>
concept ObjectType = ObjectCodec<T>::kDefined;

template <typename T>
inline constexpr uint64_t kElementBits =
    FieldCodec<T>::kIsBit ? 1 : uint64_t{FieldCodec<T>::kSize} * 8;

// ---- Inline scalars ----

template <>
struct FieldCodec<bool> {
  static constexpr uint32_t kSize = 1;
  static constexpr uint32_t kAlign = 1;
  static constexpr bool kIsBit = true;
  static void Encode(RecordEncoder& e, FieldSlot slot, bool& value) {
    if (value)
      e.SetBit(slot.offset, slot.bit);
  }
  static bool Decode(RecordDecoder& d, FieldSlot slot, bool* value) {
    *value = d.BitAt(slot.offset, slot.bit);
    return true;
  }
};

template <typename T>
struct FieldCodec<
    T,
    std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr uint32_t kSize = sizeof(T);
  static constexpr uint32_t kAlign = sizeof(T);
  static constexpr bool kIsBit = false;
  static void Encode(RecordEncoder& e, FieldSlot slot, T& value) {
    e.Write<T>(slot.offset, value);
  }
  static bool Decode(RecordDecoder& d, FieldSlot slot, T* value) {
    *value = d.Read<T>(slot.offset);
    return true;
  }
};

template <typename T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  using Underlying = std::underlying_type_t<T>;
  static constexpr uint32_t kSize = sizeof(Underlying);
  static constexpr uint32_t kAlign = sizeof(Underlying);
  static constexpr bool kIsBit = false;
  static void Encode(RecordEncoder& e, FieldSlot slot, T& value) {
    e.Write<Underlying>(slot.offset, static_cast<Underlying>(value));
  }
  static bool Decode(RecordDecoder& d, FieldSlot slot, T* value) {
    Underlying raw = d.Read<Underlying>(slot.offset);
    if constexpr (requires { T::kMaxValue; }) {
      Underlying min = 0;
      if constexpr (requires { T::kMinValue; })
        min = static_cast<Underlying>(T::kMinValue);
      if (raw < min || raw > static_cast<Underlying>(T::kMaxValue))
        return d.Fail("enum value out of range");
    }
    *value = static_cast<T>(raw);
    return true;
  }
};

template <>
struct FieldCodec<ScopedFd> {
  static constexpr uint32_t kSize = 4;
  static constexpr uint32_t kAlign = 4;
  static constexpr bool kIsBit = false;
  static void Encode(RecordEncoder& e, FieldSlot slot, ScopedFd& fd) {
    uint32_t index = kInvalidHandleIndex;
    if (fd.is_valid())
      index = e.AddAttachment(Attachment(std::move(fd)));
    e.Write<uint32_t>(slot.offset, index);
  }
  static bool Decode(RecordDecoder& d, FieldSlot slot, ScopedFd* fd) {
    uint32_t index = d.Read<uint32_t>(slot.offset);
    if (index == kInvalidHandleIndex) {
      fd->reset();
      return true;
    }
    Attachment attachment;
    if (!d.TakeAttachment(index, Attachment::Type::kFd, &attachment))
      return false;
    *fd = attachment.TakeFd();
    return true;
  }
};

// ---- References to out-of-line objects ----

template <ObjectType T>
struct FieldCodec<T> {
  static constexpr uint32_t kSize = 8;
  static constexpr uint32_t kAlign = 8;
  static constexpr bool kIsBit = false;
  static void Encode(RecordEncoder& e, FieldSlot slot, T& value) {
    size_t target = ObjectCodec<T>::Encode(e, value);
    e.WriteReference(slot.offset, target);
  }
  static bool Decode(RecordDecoder& d, FieldSlot slot, T* value) {
    uint64_t target;
    bool is_null;
    if (!d.FollowReference(slot.offset, &target, &is_null))
      return false;
    if (is_null)
      return d.Fail("null reference in a field that needs a value");
    return ObjectCodec<T>::Decode(d, target, value);
  }
};

template <ObjectType T>
struct FieldCodec<std::optional<T>> {
  static constexpr uint32_t kSize = 8;
  static constexpr uint32_t kAlign = 8;
  static constexpr bool kIsBit = false;
  static void Encode(RecordEncoder& e,
                     FieldSlot slot,
                     std::optional<T>& value) {
    if (!value)
      return;  // the slot is already zero: null
    size_t target = ObjectCodec<T>::Encode(e, *value);
    e.WriteReference(slot.offset, target);
  }
  static bool Decode(RecordDecoder& d,
                     FieldSlot slot,
                     std::optional<T>* value) {
    uint64_t target;
    bool is_null;
    if (!d.FollowReference(slot.offset, &target, &is_null))
      return false;
    if (is_null) {
      value->reset();
      return true;
    }
    value->emplace();
    return ObjectCodec<T>::Decode(d, target, &**value);
  }
};

// ---- Out-of-line objects ----

namespace internal {

inline size_t AllocateArray(RecordEncoder& e,
                            size_t count,
                            uint64_t element_bits) {
  CHECK_LE(count, size_t{0xFFFFFFFFu}) << "array too long for a record";
  uint64_t num_bytes = 8 + (count * element_bits + 7) / 8;
  CHECK_LE(num_bytes, uint64_t{0xFFFFFFFFu}) << "array too large for a record";
  size_t offset = e.Allocate(num_bytes);
  e.Write<uint32_t>(offset, uint32_t(num_bytes));
  e.Write<uint32_t>(offset + 4, uint32_t(count));
  return offset;
}

// Strings of any character type are arrays of their code units.
template <typename String>
struct StringCodec {
  static constexpr bool kDefined = true;
  using Char = typename String::value_type;
  static size_t Encode(RecordEncoder& e, String& value) {
    return e.AppendArray(value.data(), value.size(), sizeof(Char));
  }
  static bool Decode(RecordDecoder& d, uint64_t offset, String* value) {
    uint32_t count;
    if (!d.ClaimArray(offset, sizeof(Char) * 8, &count))
      return false;
    if constexpr (sizeof(Char) == 1) {
      const Char* data = reinterpret_cast<const Char*>(d.data_at(offset + 8));
      value->assign(data, data + count);
      return true;
    }
    value->resize(count);
    if (count)
      std::memcpy(value->data(), d.data_at(offset + 8),
                  size_t{count} * sizeof(Char));
    return true;
  }
};

}  // namespace internal

template <>
struct ObjectCodec<std::string> : internal::StringCodec<std::string> {};
template <>
struct ObjectCodec<std::u16string> : internal::StringCodec<std::u16string> {};

template <typename E>
struct ObjectCodec<std::vector<E>> {
  static constexpr bool kDefined = true;
  static constexpr bool kBlock =
      std::is_arithmetic_v<E> && !std::is_same_v<E, bool>;

  static size_t Encode(RecordEncoder& e, std::vector<E>& value) {
    if constexpr (kBlock) {
      // Copied straight in, without zero-filling the block first.
      return e.AppendArray(value.data(), value.size(), sizeof(E));
    }
    size_t offset = internal::AllocateArray(e, value.size(), kElementBits<E>);
    if constexpr (std::is_same_v<E, bool>) {
      for (size_t i = 0; i < value.size(); ++i) {
        if (value[i])
          e.SetBit(offset + 8 + i / 8, uint8_t(i % 8));
      }
    } else {
      for (size_t i = 0; i < value.size(); ++i)
        FieldCodec<E>::Encode(e, {offset + 8 + i * FieldCodec<E>::kSize},
                              value[i]);
    }
    return offset;
  }

  static bool Decode(RecordDecoder& d, uint64_t offset, std::vector<E>* value) {
    uint32_t count;
    if (!d.ClaimArray(offset, kElementBits<E>, &count))
      return false;
    value->clear();
    // The claim bounds `count` by the bytes the peer actually sent.
    if constexpr (kBlock && sizeof(E) == 1) {
      // Copied in one pass, without zero-filling the vector first.
      const E* data = reinterpret_cast<const E*>(d.data_at(offset + 8));
      value->assign(data, data + count);
      return true;
    }
    value->resize(count);
    if constexpr (kBlock) {
      if (count)
        std::memcpy(value->data(), d.data_at(offset + 8),
                    size_t{count} * sizeof(E));
    } else if constexpr (std::is_same_v<E, bool>) {
      for (uint32_t i = 0; i < count; ++i)
        (*value)[i] = d.BitAt(offset + 8 + i / 8, uint8_t(i % 8));
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        if (!FieldCodec<E>::Decode(
                d, {offset + 8 + uint64_t{i} * FieldCodec<E>::kSize},
                &(*value)[i])) {
          return false;
        }
      }
    }
    return true;
  }
};

// ---- Records ----

struct FieldPlacement {
  uint32_t offset = 0;
  uint8_t bit = 0;
  uint32_t min_version = 0;
};

template <typename R>
struct RecordLayout {
  static constexpr auto kFields = R::Fields();
  static constexpr size_t kCount =
      std::tuple_size_v<std::remove_cv_t<decltype(kFields)>>;

  template <size_t I>
  using FieldType =
      typename std::tuple_element_t<I,
                                    std::remove_cv_t<decltype(kFields)>>::Type;

  template <size_t... I>
  static constexpr std::array<FieldPlacement, kCount> Place(
      std::index_sequence<I...>) {
    constexpr std::array<uint32_t, kCount> sizes = {
        FieldCodec<FieldType<I>>::kSize...};
    constexpr std::array<uint32_t, kCount> aligns = {
        FieldCodec<FieldType<I>>::kAlign...};
    constexpr std::array<bool, kCount> bits = {
        FieldCodec<FieldType<I>>::kIsBit...};
    std::array<uint32_t, kCount> versions = {
        std::get<I>(kFields).min_version...};
    std::array<FieldPlacement, kCount> out{};
    uint32_t end = 8;
    bool last_was_bit = false;
    uint8_t last_bit = 0;
    for (size_t i = 0; i < kCount; ++i) {
      out[i].min_version = versions[i];
      if (bits[i] && last_was_bit && last_bit < 7) {
        out[i].offset = end - 1;
        out[i].bit = ++last_bit;
        continue;
      }
      uint32_t offset = (end + aligns[i] - 1) / aligns[i] * aligns[i];
      out[i].offset = offset;
      out[i].bit = 0;
      end = offset + sizes[i];
      last_was_bit = bits[i];
      last_bit = 0;
    }
    return out;
  }

  static constexpr std::array<FieldPlacement, kCount> kPlacements =
      Place(std::make_index_sequence<kCount>());

  static constexpr bool VersionsAscend() {
    for (size_t i = 1; i < kCount; ++i) {
      if (kPlacements[i].min_version < kPlacements[i - 1].min_version)
        return false;
    }
    return true;
  }
  static_assert(VersionsAscend(),
                "fields of a later version must follow the older ones");

  static constexpr uint32_t kVersion =
      kCount ? kPlacements[kCount ? kCount - 1 : 0].min_version : 0;

  // Inline size of the struct as written by `version` (padded to 8).
  static constexpr uint32_t SizeForVersion(uint32_t version) {
    constexpr std::array<uint32_t, kCount + 1> ends =
        Ends(std::make_index_sequence<kCount>());
    uint32_t end = 8;
    for (size_t i = 0; i < kCount; ++i) {
      if (kPlacements[i].min_version <= version)
        end = ends[i];
    }
    return (end + 7) / 8 * 8;
  }
  template <size_t... I>
  static constexpr std::array<uint32_t, kCount + 1> Ends(
      std::index_sequence<I...>) {
    return {(kPlacements[I].offset + FieldCodec<FieldType<I>>::kSize)..., 0};
  }

  static constexpr uint32_t kSize = SizeForVersion(kVersion);
};

template <RecordType R>
struct ObjectCodec<R> {
  static constexpr bool kDefined = true;
  using Layout = RecordLayout<R>;

  static size_t Encode(RecordEncoder& e, R& record) {
    size_t offset = e.Allocate(Layout::kSize);
    e.Write<uint32_t>(offset, Layout::kSize);
    e.Write<uint32_t>(offset + 4, Layout::kVersion);
    EncodeFields(e, offset, record, std::make_index_sequence<Layout::kCount>());
    return offset;
  }

  static bool Decode(RecordDecoder& d, uint64_t offset, R* record) {
    if (!d.Enter())
      return false;
    bool ok = DecodeClaimed(d, offset, record);
    d.Leave();
    return ok;
  }

 private:
  template <size_t... I>
  // The parameters go unused for a record without fields.
  static void EncodeFields([[maybe_unused]] RecordEncoder& e,
                           [[maybe_unused]] size_t offset,
                           [[maybe_unused]] R& record,
                           std::index_sequence<I...>) {
    (FieldCodec<typename Layout::template FieldType<I>>::Encode(
         e,
         {offset + Layout::kPlacements[I].offset, Layout::kPlacements[I].bit},
         record.*(std::get<I>(Layout::kFields).member)),
     ...);
  }

  template <size_t... I>
  static bool DecodeFields([[maybe_unused]] RecordDecoder& d,
                           [[maybe_unused]] uint64_t offset,
                           [[maybe_unused]] uint32_t version,
                           [[maybe_unused]] R* record,
                           std::index_sequence<I...>) {
    return ((Layout::kPlacements[I].min_version > version ||
             FieldCodec<typename Layout::template FieldType<I>>::Decode(
                 d,
                 {offset + Layout::kPlacements[I].offset,
                  Layout::kPlacements[I].bit},
                 &(record->*(std::get<I>(Layout::kFields).member)))) &&
            ...);
  }

  static bool DecodeClaimed(RecordDecoder& d, uint64_t offset, R* record) {
    uint32_t num_bytes, version;
    if (!d.ClaimStruct(offset, &num_bytes, &version))
      return false;
    bool size_ok = version <= Layout::kVersion
                       ? num_bytes == Layout::SizeForVersion(version)
                       : num_bytes >= Layout::kSize;
    if (!size_ok)
      return d.Fail("struct size does not match its version");
    return DecodeFields(d, offset, version, record,
                        std::make_index_sequence<Layout::kCount>());
  }
};

// ---- Whole records ----

// Appends `record` (and everything it references) to `encoder`; handles move
// into the encoder's table. Returns the record's offset.
template <RecordType R>
size_t EncodeRecord(RecordEncoder& encoder, R& record) {
  return ObjectCodec<R>::Encode(encoder, record);
}

// Decodes and validates the record at the start of `bytes`. On failure returns
// false with the reason in `error` (when given); `out` is then unspecified.
// With `storage`, fields that can view their bytes in place share them.
template <RecordType R>
bool DecodeRecord(std::span<const uint8_t> bytes,
                  std::span<Attachment> attachments,
                  R* out,
                  const char** error = nullptr,
                  DecoderStorage* storage = nullptr) {
  RecordDecoder decoder(bytes, attachments, storage);
  bool ok = ObjectCodec<R>::Decode(decoder, 0, out);
  if (!ok && error)
    *error = decoder.error() ? decoder.error() : "invalid record";
  return ok;
}

}  // namespace engine::ipc

#endif  // ENGINE_IPC_RECORD_CODEC_H_

// Invariant checks. A failed CHECK is a programming error: it logs the
// condition with its source position and ends the process. Nothing that comes
// from outside input may reach a CHECK.
#ifndef ENGINE_BASE_CHECK_H_
#define ENGINE_BASE_CHECK_H_

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/base/logging.h"

namespace engine::check_internal {

// Writes a value for a failed CHECK_op message. Values without an operator<<
// are named as such rather than failing to compile; enums print their
// underlying value; character types print as numbers so that a NUL byte stays
// visible.
template <typename T>
void WriteCheckOperand(std::ostream& out, const T& value) {
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    out << "nullptr";
  } else if constexpr (std::is_same_v<T, char> ||
                       std::is_same_v<T, signed char> ||
                       std::is_same_v<T, unsigned char> ||
                       std::is_same_v<T, char8_t> ||
                       std::is_same_v<T, char16_t> ||
                       std::is_same_v<T, char32_t>) {
    out << static_cast<long long>(value);
  } else if constexpr (std::is_enum_v<T>) {
    out << static_cast<long long>(
        static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (requires(std::ostream & o, const T& v) { o << v; }) {
    out << value;
  } else {
    out << "(value without operator<<)";
  }
}

// Empty on success; on failure holds "a == b (1 vs. 2)". Kept as a pointer so
// that the passing path costs one null test.
using CheckOpResult = std::unique_ptr<std::string>;

template <typename A, typename B>
CheckOpResult MakeCheckOpMessage(const A& a,
                                 const B& b,
                                 const char* expression) {
  std::ostringstream out;
  out << expression << " (";
  WriteCheckOperand(out, a);
  out << " vs. ";
  WriteCheckOperand(out, b);
  out << ")";
  return std::make_unique<std::string>(out.str());
}

template <typename T>
inline constexpr bool kIsCheckInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> &&
    !std::is_same_v<T, char> && !std::is_same_v<T, char8_t> &&
    !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> &&
    !std::is_same_v<T, wchar_t>;

// Each comparison evaluates both operands exactly once. Two integers compare by
// value whatever their signedness (-1 is never equal to SIZE_MAX).
#define ENGINE_DEFINE_CHECK_OP_IMPL(name, op, integer_compare) \
  template <typename A, typename B>                            \
  CheckOpResult Check##name##Impl(const A& a, const B& b,      \
                                  const char* expression) {    \
    bool passed;                                               \
    if constexpr (kIsCheckInteger<A> && kIsCheckInteger<B>) {  \
      passed = integer_compare(a, b);                          \
    } else {                                                   \
      passed = static_cast<bool>(a op b);                      \
    }                                                          \
    if (passed) [[likely]]                                     \
      return nullptr;                                          \
    return MakeCheckOpMessage(a, b, expression);               \
  }
ENGINE_DEFINE_CHECK_OP_IMPL(EQ, ==, std::cmp_equal)
ENGINE_DEFINE_CHECK_OP_IMPL(NE, !=, std::cmp_not_equal)
ENGINE_DEFINE_CHECK_OP_IMPL(LT, <, std::cmp_less)
ENGINE_DEFINE_CHECK_OP_IMPL(LE, <=, std::cmp_less_equal)
ENGINE_DEFINE_CHECK_OP_IMPL(GT, >, std::cmp_greater)
ENGINE_DEFINE_CHECK_OP_IMPL(GE, >=, std::cmp_greater_equal)
#undef ENGINE_DEFINE_CHECK_OP_IMPL

}  // namespace engine::check_internal

// CHECK(condition) << "more context";
// The stream stays open after the macro so callers can append with <<.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define CHECK(condition)                                                   \
  (condition) ? (void)0                                                    \
              : ::engine::LogMessageVoidify() &                            \
                    ::engine::LogMessageFatal(__FILE__, __LINE__).stream() \
                        << "Check failed: " #condition ". "
// NOLINTEND(bugprone-macro-parentheses)

// CHECK_EQ(a, b) << "more context"; prints both values on failure. A statement,
// safe in an unbraced if/else.
#define ENGINE_CHECK_OP(name, op, a, b)                                     \
  switch (0)                                                                \
  case 0:                                                                   \
  default:                                                                  \
    if (::engine::check_internal::CheckOpResult engine_check_op_result =    \
            ::engine::check_internal::Check##name##Impl((a), (b),           \
                                                        #a " " #op " " #b); \
        !engine_check_op_result)                                            \
      ;                                                                     \
    else                                                                    \
      ::engine::LogMessageFatal(__FILE__, __LINE__).stream()                \
          << "Check failed: " << *engine_check_op_result << ". "

#define CHECK_EQ(a, b) ENGINE_CHECK_OP(EQ, ==, a, b)
#define CHECK_NE(a, b) ENGINE_CHECK_OP(NE, !=, a, b)
#define CHECK_LT(a, b) ENGINE_CHECK_OP(LT, <, a, b)
#define CHECK_LE(a, b) ENGINE_CHECK_OP(LE, <=, a, b)
#define CHECK_GT(a, b) ENGINE_CHECK_OP(GT, >, a, b)
#define CHECK_GE(a, b) ENGINE_CHECK_OP(GE, >=, a, b)

// In release builds DCHECKs compile their operands (so they stay valid code)
// but never evaluate them.
#ifdef NDEBUG
#define DCHECK_IS_ON() 0
#define DCHECK(condition)      \
  while (false && (condition)) \
  ::engine::LogMessageVoidify() & ::engine::NullStream()
#define ENGINE_DCHECK_OP(name, op, a, b) \
  while (false)                          \
  ENGINE_CHECK_OP(name, op, a, b)
#else
#define DCHECK_IS_ON() 1
#define DCHECK(condition) CHECK(condition)
#define ENGINE_DCHECK_OP(name, op, a, b) ENGINE_CHECK_OP(name, op, a, b)
#endif
#define DCHECK_EQ(a, b) ENGINE_DCHECK_OP(EQ, ==, a, b)
#define DCHECK_NE(a, b) ENGINE_DCHECK_OP(NE, !=, a, b)
#define DCHECK_LT(a, b) ENGINE_DCHECK_OP(LT, <, a, b)
#define DCHECK_LE(a, b) ENGINE_DCHECK_OP(LE, <=, a, b)
#define DCHECK_GT(a, b) ENGINE_DCHECK_OP(GT, >, a, b)
#define DCHECK_GE(a, b) ENGINE_DCHECK_OP(GE, >=, a, b)

// Marks code that cannot run. Never returns, so it may end a function that
// returns a value.
#define NOTREACHED() \
  ::engine::LogMessageFatal(__FILE__, __LINE__).stream() << "NOTREACHED. "

#endif  // ENGINE_BASE_CHECK_H_

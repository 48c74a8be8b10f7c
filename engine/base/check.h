// Invariant checks. A failed CHECK is a programming error: it logs the condition with its source
// position and ends the process. Nothing that comes from outside input may reach a CHECK.
#ifndef ENGINE_BASE_CHECK_H_
#define ENGINE_BASE_CHECK_H_

#include "engine/base/logging.h"

#define CHECK(condition)                                                             \
  (condition) ? (void)0                                                              \
              : ::engine::LogMessageVoidify() &                                      \
                    ::engine::LogMessage(__FILE__, __LINE__, ::engine::LOG_FATAL)    \
                            .stream()                                                \
                        << "Check failed: " #condition ". "

#define CHECK_OP(a, op, b) CHECK((a)op(b)) << "(" << (a) << " vs. " << (b) << ") "
#define CHECK_EQ(a, b) CHECK_OP(a, ==, b)
#define CHECK_NE(a, b) CHECK_OP(a, !=, b)
#define CHECK_LT(a, b) CHECK_OP(a, <, b)
#define CHECK_LE(a, b) CHECK_OP(a, <=, b)
#define CHECK_GT(a, b) CHECK_OP(a, >, b)
#define CHECK_GE(a, b) CHECK_OP(a, >=, b)

#ifdef NDEBUG
#define DCHECK_IS_ON() 0
#define DCHECK(condition) \
  while (false && (condition)) ::engine::LogMessageVoidify() & ::engine::NullStream()
#else
#define DCHECK_IS_ON() 1
#define DCHECK(condition) CHECK(condition)
#endif
#define DCHECK_EQ(a, b) DCHECK((a) == (b))
#define DCHECK_NE(a, b) DCHECK((a) != (b))
#define DCHECK_LT(a, b) DCHECK((a) < (b))
#define DCHECK_LE(a, b) DCHECK((a) <= (b))
#define DCHECK_GT(a, b) DCHECK((a) > (b))
#define DCHECK_GE(a, b) DCHECK((a) >= (b))

#define NOTREACHED() CHECK(false) << "NOTREACHED. "

#endif  // ENGINE_BASE_CHECK_H_

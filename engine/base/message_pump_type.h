// The kinds of message pump a thread's executor can run.
#ifndef ENGINE_BASE_MESSAGE_PUMP_TYPE_H_
#define ENGINE_BASE_MESSAGE_PUMP_TYPE_H_

namespace engine {

enum class MessagePumpType {
  kDefault,  // tasks and timers only
  kIO,  // tasks, timers and file descriptor watching (FileDescriptorWatcher)
};

}  // namespace engine

#endif  // ENGINE_BASE_MESSAGE_PUMP_TYPE_H_

// Writes a heap snapshot of an isolate into an open file, in the engine's JSON
// snapshot format.
#ifndef COMMON_API_HEAP_SNAPSHOT_WRITER_H_
#define COMMON_API_HEAP_SNAPSHOT_WRITER_H_

namespace engine {
class File;
}

namespace v8 {
class Isolate;
}

namespace vornelle {

// Takes a snapshot with the isolate's heap profiler, streams it into `file` at
// the file's current position in chunks, deletes the snapshot and returns
// whether every byte was written and the serialisation reached its end. False
// without taking a snapshot when the file is not valid; false when the profiler
// gives none or any write fails (also part-way: the bytes written so far stay
// in the file). Blocks the isolate's thread for the snapshot and the writes.
bool TakeHeapSnapshot(v8::Isolate* isolate, engine::File* file);

}  // namespace vornelle

#endif  // COMMON_API_HEAP_SNAPSHOT_WRITER_H_

// The heap snapshot stream over an engine file.
#include "common/api/heap_snapshot_writer.h"

#include <string_view>

#include "engine/base/file.h"
#include "v8-profiler.h"
#include "v8.h"

namespace vornelle {

namespace {

// The engine's output stream over a file it does not own.
class HeapSnapshotFileStream : public v8::OutputStream {
 public:
  explicit HeapSnapshotFileStream(engine::File* file) : file_(file) {}

  int GetChunkSize() override { return 65536; }

  WriteResult WriteAsciiChunk(char* data, int size) override {
    if (size < 0)
      size = 0;
    if (!file_->WriteAtCurrentPos(std::string_view(data, size)).ok()) {
      write_failed_ = true;
      return kAbort;
    }
    return kContinue;
  }

  void EndOfStream() override { end_reached_ = true; }

  // The end is reached and nothing was lost on the way: the engine's own
  // end-of-stream notice alone does not prove that every chunk arrived.
  bool completed() const { return end_reached_ && !write_failed_; }

 private:
  engine::File* const file_;
  bool end_reached_ = false;
  bool write_failed_ = false;
};

}  // namespace

bool TakeHeapSnapshot(v8::Isolate* isolate, engine::File* file) {
  if (!file || !file->IsValid())
    return false;
  const v8::HeapSnapshot* snapshot =
      isolate->GetHeapProfiler()->TakeHeapSnapshot();
  if (!snapshot)
    return false;
  HeapSnapshotFileStream stream(file);
  snapshot->Serialize(&stream, v8::HeapSnapshot::kJSON);
  const_cast<v8::HeapSnapshot*>(snapshot)->Delete();
  return stream.completed();
}

}  // namespace vornelle

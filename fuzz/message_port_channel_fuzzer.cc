// Fuzz target: the messages one message port sends its peer
// (MessagePortChannel.PostMessage), as the receiving port decodes them; the
// peer may be in another process. Besides not crashing: a record that
// decodes re-encodes to bytes that decode to the same encoding again, and
// without a handle table it carries no usable port. The same bytes as a
// whole message (header and payload) with a handle table of up to three
// pipe ends (the first byte's count) go through the port's own check, which
// passes only a port message whose every port has a pipe, and passes it again
// once rebuilt.
#include <cstddef>
#include <cstdint>
#include <span>

#include <string>
#include <utility>
#include <vector>
#include "engine/base/check.h"

#include "engine/content/interfaces/message_port_channel.h"
#include "engine/content/interfaces/message_port_connector.h"
#include "engine/ipc/attachment.h"
#include "engine/ipc/message.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/scoped_endpoint.h"

namespace {

auto Encode(engine::PortMessageRecord& record) {
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, record);
  return encoder.TakeBytes();
}

void CheckWholeMessage(const uint8_t* data, size_t size) {
  if (size == 0)
    return;
  std::vector<engine::ipc::Attachment> attachments;
  for (uint8_t i = 0; i < data[0] % 4; ++i) {
    attachments.emplace_back(std::make_unique<engine::ipc::EndpointAttachment>(
        engine::ipc::ScopedEndpoint::CreatePair().first));
  }
  engine::ipc::MessageBytes bytes(data + 1, data + size);
  engine::ipc::Message message;
  const char* parse_error = nullptr;
  if (!engine::ipc::Message::Parse(std::move(bytes), std::move(attachments),
                                   &message, &parse_error)) {
    return;
  }
  engine::PortMessageRecord record;
  std::string error;
  if (!engine::DecodePortMessage(message, &record, &error)) {
    CHECK(!error.empty()) << "a refused port message without a reason";
    return;
  }
  for (const engine::ipc::ScopedEndpoint& port : record.ports)
    CHECK(port.is_valid()) << "a passed port message with a port of no pipe";
  const size_t ports = record.ports.size();
  engine::ipc::Message rebuilt = engine::BuildPortMessage(record);
  engine::PortMessageRecord again;
  CHECK(engine::DecodePortMessage(rebuilt, &again, &error))
      << "a rebuilt port message fails the check: " << error;
  CHECK(again.ports.size() == ports) << "rebuilding changes the ports";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckWholeMessage(data, size);
  engine::PortMessageRecord record;
  if (!engine::ipc::DecodeRecord(std::span<const uint8_t>(data, size), {},
                                 &record)) {
    return 0;
  }
  for (const engine::ipc::ScopedEndpoint& port : record.ports)
    CHECK(!port.is_valid()) << "a port came out of no handle";
  auto first = Encode(record);
  engine::PortMessageRecord again;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(first, {}, &again, &error))
      << "a decoded message's encoding does not decode: " << error;
  CHECK(Encode(again) == first) << "re-encoding changes a message";
  return 0;
}

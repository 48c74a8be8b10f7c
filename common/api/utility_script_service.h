// The interfaces between a utility-process object of the main process and the
// Node service of its child: UtilityScriptService (main process to child: the
// start message) and UtilityScriptServiceClient (child to main process: the
// fatal-error report). The script's own messages travel on a port pipe
// (port_connector.h) that the start message carries.
//
// The child ends its service with the disconnect reason {exit code as u32,
// kUtilityScriptExitReason} when its script exits; the main process takes
// only a disconnect with exactly that text for the child's own exit.
#ifndef COMMON_API_UTILITY_SCRIPT_SERVICE_H_
#define COMMON_API_UTILITY_SCRIPT_SERVICE_H_

#include <string>
#include <tuple>
#include <vector>

#include "engine/ipc/interface_method.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/scoped_endpoint.h"
#include "engine/net/url_loader_factory_ipc.h"

namespace vornelle {

inline constexpr char kUtilityScriptExitReason[] = "utility script exited";

// Implemented by the child's Node service. Its name is the one the engine's
// list of running utility processes reports for the runtime's service
// (engine::kEmbedderUtilityServiceName).
struct UtilityScriptService {
  static constexpr char kName[] = "embedder.utility";
};

// Implemented by the main process's utility-process object.
struct UtilityScriptServiceClient {
  static constexpr char kName[] = "vornelle.UtilityScriptServiceClient";
};

// What the child runs: the script (an absolute path, as the bytes of the
// file system's name), its arguments, Node's own arguments, and the child's
// end of the port pipe the parent port speaks on.
struct ChildStartParams {
  std::string script_path;
  std::vector<std::string> script_arguments;
  std::vector<std::string> node_arguments;
  engine::ipc::ScopedEndpoint message_port;
  static constexpr auto Fields() {
    return std::make_tuple(
        engine::ipc::RecordField(&ChildStartParams::script_path),
        engine::ipc::RecordField(&ChildStartParams::script_arguments),
        engine::ipc::RecordField(&ChildStartParams::node_arguments),
        engine::ipc::RecordField(&ChildStartParams::message_port));
  }
};

// `url_loader_factory` is the child's URL loader factory, bound in the main
// process for that child alone: the net module's requests go through it.
struct UtilityScriptStartParams {
  ChildStartParams params;
  engine::ipc::PendingRemote<UtilityScriptServiceClient> client;
  engine::ipc::PendingRemote<engine::UrlLoaderFactoryInterface>
      url_loader_factory;
  static constexpr auto Fields() {
    return std::make_tuple(
        engine::ipc::RecordField(&UtilityScriptStartParams::params),
        engine::ipc::RecordField(&UtilityScriptStartParams::client),
        engine::ipc::RecordField(
            &UtilityScriptStartParams::url_loader_factory));
  }
};

struct UtilityFatalErrorParams {
  std::string location;
  std::string report;
  static constexpr auto Fields() {
    return std::make_tuple(
        engine::ipc::RecordField(&UtilityFatalErrorParams::location),
        engine::ipc::RecordField(&UtilityFatalErrorParams::report));
  }
};

using UtilityScriptStart = engine::ipc::
    OneWayMethod<UtilityScriptService, 0x6BB5DE86, UtilityScriptStartParams>;
// The main process's answer once it has taken the report.
struct UtilityFatalErrorAck {
  static constexpr auto Fields() { return std::make_tuple(); }
};

// A sync call: the child, about to crash, waits for the answer, so the
// report is in the main process (and its event emitted) before the child's
// end is seen there.
using UtilityScriptReportFatalError =
    engine::ipc::CallMethod<UtilityScriptServiceClient,
                            0x25921513,
                            UtilityFatalErrorParams,
                            UtilityFatalErrorAck,
                            engine::ipc::kSyncCall>;

}  // namespace vornelle

#endif  // COMMON_API_UTILITY_SCRIPT_SERVICE_H_

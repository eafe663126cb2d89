/*
 * Connects method names that take JSON arguments to calls on the bridge and the tunnel. Arguments
 * are read by position, so their order here is the contract with the caller. Traffic the other way
 * leaves as shell events: the bridge asks for a fetch with one event, and the answer comes back
 * through HlsBridgeDeliver.
 */
#include "relay/relay_methods.h"

#include "common/peer_user.h"
#include "net/http_client.h"
#include "relay/conference_tunnel.h"
#include "relay/hls_bridge.h"
#include "relay/hls_lan_fetch.h"

namespace lumeno {

void bindRelayMethodsTo(MethodTable& table, relay::HlsBridge& bridge,
                        relay::ConferenceTunnel& tunnel) {
  table.add("HlsBridgeStart", [&bridge](const Json&) { return Json(bridge.start()); });
  table.add("HlsBridgeRegisterLocal", [&bridge](const Json& args) {
    return Json(bridge.registerLocal(argString(args, 0), argString(args, 1)));
  });
  table.add("HlsBridgeRegisterCloud",
            [&bridge](const Json& args) { return Json(bridge.registerCloud(argString(args, 0))); });
  table.add("HlsBridgeUnregister", [&bridge](const Json& args) {
    bridge.unregister(argString(args, 0));
    return Json();
  });
  table.add("HlsBridgeDeliver", [&bridge](const Json& args) {
    // Positions are request id, status, content type and base64 body.
    bridge.deliver(argString(args, 0), static_cast<int>(argInt(args, 1)), argString(args, 2),
                   argString(args, 3));
    return Json();
  });
  table.add("ConferenceTunnelListen", [&tunnel](const Json&) { return Json(tunnel.listen()); });
  table.add("ConferenceTunnelWrite", [&tunnel](const Json& args) {
    return Json(tunnel.write(argString(args, 0), argString(args, 1)));
  });
  table.add("ConferenceTunnelClose", [&tunnel](const Json& args) {
    tunnel.close(argString(args, 0));
    return Json();
  });
}

void bindRelayMethods(MethodTable& table, ServiceContext& context) {
  // The statics below are built on the first call only. A later call binds its table to the same
  // pair, whose callbacks still use the first context's shell, so that shell must live as long as
  // they do.
  ShellPort& shell = context.shell;
  // Both keep background threads for the rest of the process; they are never torn down.
  static relay::HlsBridge* bridge = new relay::HlsBridge(relay::HlsBridgeOptions{
      [&shell](const Json& payload) { shell.emitEvent("hls:bridge:fetch", payload); },
      relay::hlsFetchLan, net::isLocalApplianceHost});
  static relay::ConferenceTunnel* tunnel =
      new relay::ConferenceTunnel(relay::ConferenceTunnelOptions{
          [&shell](const Json& payload) { shell.emitEvent("conf:tunnel", payload); },
          peerIsOwnUser});
  bindRelayMethodsTo(table, *bridge, *tunnel);
}

}  // namespace lumeno

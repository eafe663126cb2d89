/*
 * Device side of the cloud socket.
 *
 * An appliance connects a WebSocket to "<socket base>device/?uuid=<device_uuid>&token=<device secret>"; the
 * secret is issued once when the appliance is created through the control API. A wrong uuid or secret closes
 * the socket with 4001.
 *
 * Every message a user socket addresses to that device_uuid reaches the appliance as the same JSON object plus
 * a field "user_channel": an opaque string naming the user socket it came from.
 *
 * The appliance sends JSON objects that carry "user_channel" and otherwise exactly the shapes the user side
 * expects: answers ({type: "answer", sdp, session_id, ...}), candidates ({type: "candidate", candidate, sdpMid,
 * sdpMLineIndex, usernameFragment, session_id}) and errors ({type: "error", code, error, data: {session_id,
 * description}}). The cloud removes "user_channel", sets "device_uuid" to the appliance's own uuid and forwards
 * the object to that user socket, if it is still open and its user owns the appliance; otherwise it is dropped.
 *
 * A device socket opening makes the appliance online, its closing makes it offline; either change is pushed to
 * the owner's user sockets as {type: "device_status", data: {uuid, name, serial_number, is_online, mode}}. A
 * second socket for the same uuid replaces the first, which is closed with 4000.
 */
import type { WebSocket } from 'ws';
import type { SignallingHub } from './signalling-hub.ts';
import type { ApplianceRegistry } from './registry.ts';

export const DEVICE_SOCKET_PATH = 'device/';
export const CLOSE_AUTH_REJECTED = 4001;
export const CLOSE_REPLACED = 4000;

/** A user's signalling message as the appliance receives it. */
export type DeviceInbound = Record<string, unknown> & {
  type?: string;
  device_uuid: string;
  session_id?: string;
  user_channel: string;
};

/** What the appliance sends back: the user-side shape plus the channel to deliver it to. */
export type DeviceOutbound =
  | {
      type: 'answer';
      sdp: string;
      session_id?: string;
      user_channel: string;
      track_action?: unknown;
    }
  | {
      type: 'candidate';
      candidate: string;
      sdpMid?: string | null;
      sdpMLineIndex?: number | null;
      usernameFragment?: string | null;
      session_id?: string;
      user_channel: string;
    }
  | {
      type: 'error';
      code: number;
      error: string;
      data: { session_id?: string; description: string };
      user_channel: string;
    };

export function deviceSocketUrl(socketBase: string, uuid: string, secret: string): string {
  const query = new URLSearchParams({ uuid, token: secret });
  return `${socketBase}${DEVICE_SOCKET_PATH}?${query}`;
}

export function acceptDeviceSocket(
  hub: SignallingHub,
  registry: ApplianceRegistry,
  ws: WebSocket,
  query: URLSearchParams,
): void {
  const uuid = query.get('uuid') ?? '';
  const secret = query.get('token') ?? '';
  if (!uuid || !secret || !registry.checkSecret(uuid, secret)) {
    ws.close(CLOSE_AUTH_REJECTED, 'device authentication failed');
    return;
  }
  hub.addDevice(uuid, ws);
}

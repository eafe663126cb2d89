import Long from 'long';
import protobuf from 'protobufjs/minimal.js';
import { info } from '../core/log';
import { concatBytes } from './bytes';
// Generated from messages.proto by `npm run proto`. Codecs compiled from the schema at run
// time are built with Function(), which the window's script policy refuses: the channel
// would send but never read a message.
import { messages } from './messagesCodec.js';

protobuf.util.Long = Long;
protobuf.configure();

type ConversionOptions = Parameters<typeof messages.ToDeviceMsg.toObject>[1];

const ToDeviceMsgType = messages.ToDeviceMsg;
const FromDeviceMsgType = messages.FromDeviceMsg;

// Decoded messages keep only what was on the wire: 64-bit numbers as numbers, enums as text,
// bytes as byte arrays, no defaults filled in.
const decodeOptions: ConversionOptions = {
  longs: Number,
  enums: String,
  defaults: false,
  arrays: false,
  objects: false,
  oneofs: false,
};

export interface ApiRequestBody {
  method: string;
  url: string;
  headers?: Record<string, string>;
  body?: Uint8Array;
  accept_parts?: boolean;
}

export interface MqttRequestBody {
  action: 'subscribe' | 'unsubscribe' | 'close';
  topic?: string;
  events_filter?: { importance_level?: number; include_upper_level?: boolean };
}

export interface MqttMessageBody {
  topic?: string;
  message?: Uint8Array;
}

export interface ToDeviceMsg {
  type:
    | 'http_request'
    | 'stream_mode'
    | 'mqtt'
    | 'mqtt_message'
    | 'video_broadcaster'
    | 'download_report';
  message_id: string;
  api_request?: ApiRequestBody;
  mqtt_request?: MqttRequestBody;
  mqtt_message_request?: MqttMessageBody;
}

export interface ApiResponseBody {
  status?: number;
  body?: Uint8Array;
  headers?: Record<string, string>;
  part?: number;
  parts?: number;
}

export interface FromDeviceMsg {
  type?: string;
  message_id?: string;
  api_response?: ApiResponseBody;
  mqtt_message?: MqttMessageBody;
  error?: { code?: number; description?: string };
  [field: string]: unknown;
}

export function encodeToDevice(msg: ToDeviceMsg): Uint8Array {
  return ToDeviceMsgType.encode(ToDeviceMsgType.fromObject(msg)).finish();
}

export function decodeFromDevice(bytes: Uint8Array): FromDeviceMsg {
  const m = FromDeviceMsgType.decode(bytes);
  const obj = FromDeviceMsgType.toObject(m, decodeOptions) as FromDeviceMsg;
  return normaliseBytes(obj) as FromDeviceMsg;
}

// Test and stand-in side of the protocol: what an appliance would send.
export function encodeFromDevice(msg: FromDeviceMsg): Uint8Array {
  return FromDeviceMsgType.encode(FromDeviceMsgType.fromObject(msg)).finish();
}

export function decodeToDevice(bytes: Uint8Array): ToDeviceMsg {
  return normaliseBytes(
    ToDeviceMsgType.toObject(ToDeviceMsgType.decode(bytes), decodeOptions),
  ) as ToDeviceMsg;
}

// Node builds hand out Buffer views; screens expect plain Uint8Array.
function normaliseBytes(value: unknown): unknown {
  if (ArrayBuffer.isView(value)) {
    return value.constructor === Uint8Array
      ? value
      : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  }
  if (value && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) out[k] = normaliseBytes(v);
    return out;
  }
  return value;
}

export function newMessageId(random: () => number = Math.random): string {
  const hex = (n: number) =>
    Array.from({ length: n }, () => Math.floor(random() * 16).toString(16)).join('');
  const variant = '89ab'[Math.floor(random() * 4)];
  return `${hex(8)}-${hex(4)}-4${hex(3)}-${variant}${hex(3)}-${hex(12)}`;
}

// Log form of a decoded message: payloads replaced by their sizes.
export function summarize(msg: FromDeviceMsg): Record<string, unknown> {
  const out: Record<string, unknown> = { ...msg };
  if (msg.api_response) {
    const { body, ...rest } = msg.api_response;
    out.api_response = { ...rest, body_bytes: body?.length ?? 0 };
  }
  if (msg.mqtt_message) {
    const { message, ...rest } = msg.mqtt_message;
    out.mqtt_message = { ...rest, message_bytes: message?.length ?? 0 };
  }
  if (ArrayBuffer.isView(msg.data)) out.data = { bytes: msg.data.byteLength };
  return out;
}

export const maxPendingBytes = 16 * 1024 * 1024;
export const partsMaxAgeMs = 120_000;

interface PartsEntry {
  got: number;
  total: number;
  bodies: (Uint8Array | null)[];
  first: FromDeviceMsg;
  at: number;
}

export interface ReassemblerOptions {
  now?: () => number;
  log?: (value: unknown) => void;
  decodeBytes?: (bytes: Uint8Array) => FromDeviceMsg;
}

// One per data channel: puts back together channel messages the engine delivered in pieces
// and responses the appliance sent in parts.
export class DataChannelReassembler {
  private pending: Uint8Array[] = [];
  private pendingBytes = 0;
  private readonly parts = new Map<string, PartsEntry>();
  private reportedPieces = false;
  private reportedParts = false;
  fragmenting = false;
  private readonly now: () => number;
  private readonly log: (value: unknown) => void;
  private readonly decodeBytes: (bytes: Uint8Array) => FromDeviceMsg;

  constructor(opts: ReassemblerOptions = {}) {
    this.now = opts.now ?? Date.now;
    this.log = opts.log ?? info;
    this.decodeBytes = opts.decodeBytes ?? decodeFromDevice;
  }

  clearPieces(): void {
    this.pending = [];
    this.pendingBytes = 0;
  }

  get partsInProgress(): number {
    return this.parts.size;
  }

  private tryDecode(bytes: Uint8Array): FromDeviceMsg | null {
    try {
      return this.decodeBytes(bytes);
    } catch {
      return null;
    }
  }

  decodeFrame(bytes: Uint8Array): FromDeviceMsg | null {
    if (this.pending.length === 0) {
      const whole = this.tryDecode(bytes);
      if (whole) return whole;
    }
    const previous = this.pending.length > 0 ? this.pending[this.pending.length - 1].length : 0;
    this.pending.push(bytes);
    this.pendingBytes += bytes.length;
    if (!(this.pending.length > 1 && bytes.length >= previous)) {
      const joined = concatBytes(this.pending);
      const msg = this.tryDecode(joined);
      if (msg) {
        if (!this.reportedPieces) {
          this.reportedPieces = true;
          this.log({
            'DataChannel: fragmented messages reassembled (engine delivers >64 KiB in pieces)': {
              pieces: this.pending.length,
              bytes: joined.length,
            },
          });
        }
        this.fragmenting = true;
        this.clearPieces();
        return msg;
      }
    }
    if (this.pendingBytes > maxPendingBytes) {
      this.log({ 'DataChannel: dropping undecodable buffer': { bytes: this.pendingBytes } });
      this.clearPieces();
    }
    return null;
  }

  decode(bytes: Uint8Array): FromDeviceMsg | null {
    const msg = this.decodeFrame(bytes);
    return msg ? this.joinParts(msg) : null;
  }

  joinParts(msg: FromDeviceMsg): FromDeviceMsg | null {
    const id = msg.message_id;
    const resp = msg.api_response;
    if (!id || !resp || !resp.parts) return msg;
    const part = resp.part ?? 0;
    let entry = this.parts.get(id);
    if (!entry) {
      const now = this.now();
      for (const [key, e] of this.parts) if (now - e.at > partsMaxAgeMs) this.parts.delete(key);
      entry = {
        got: 0,
        total: resp.parts,
        bodies: new Array(resp.parts).fill(null),
        first: msg,
        at: now,
      };
      this.parts.set(id, entry);
    }
    if (part >= 0 && part < entry.total && entry.bodies[part] === null) {
      entry.bodies[part] = resp.body ?? new Uint8Array(0);
      entry.got++;
    }
    if (entry.got < entry.total) return null;
    this.parts.delete(id);
    const body = concatBytes(entry.bodies as Uint8Array[]);
    if (!this.reportedParts) {
      this.reportedParts = true;
      this.log({
        'DataChannel: response received in parts': { parts: entry.total, bytes: body.length },
      });
    }
    const { part: _p, parts: _n, ...firstResp } = entry.first.api_response ?? {};
    void _p;
    void _n;
    return { ...entry.first, api_response: { ...firstResp, body } };
  }
}

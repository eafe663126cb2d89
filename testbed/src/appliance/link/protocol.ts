import { readFileSync } from 'node:fs';
import Long from 'long';
import protobuf from 'protobufjs';

export interface ApiRequestMsg {
  method?: string;
  url?: string;
  body?: Uint8Array;
  headers?: Record<string, string>;
  accept_parts?: boolean;
}

export interface ApiResponseMsg {
  status: number;
  body?: Uint8Array;
  headers?: Record<string, string>;
  part?: number;
  parts?: number;
}

export interface ToDeviceMsg {
  type?: string;
  message_id?: string;
  api_request?: ApiRequestMsg;
  stream_mode_request?: { rtsp_url?: string; camera_id?: number; mode?: string };
  mqtt_request?: {
    action?: string;
    topic?: string;
    events_filter?: { importance_level?: number; include_upper_level?: boolean };
  };
  mqtt_message_request?: { topic?: string; message?: Uint8Array };
  video_broadcaster_request?: {
    video_path?: string;
    camera_id?: number;
    action?: string;
    progress?: number;
  };
  download_report_request?: { video_path?: string };
}

export interface FromDeviceMsg {
  type: string;
  message_id: string;
  api_response?: ApiResponseMsg;
  stream_mode_response?: { rtsp_url: string; camera_id: number; mode: string };
  mqtt_response?: Record<string, never>;
  mqtt_message_response?: Record<string, never>;
  mqtt_message?: { topic: string; message: Uint8Array };
  error?: { code: number; description: string };
}

export const DEFAULT_SCHEMA = new URL(
  '../../../../frontend/src/link/messages.proto',
  import.meta.url,
);

/** The data-channel codec, built from the same schema text the page uses. */
export class LinkProtocol {
  private readonly toDevice: protobuf.Type;
  private readonly fromDevice: protobuf.Type;

  constructor(schemaPath: string | URL = DEFAULT_SCHEMA) {
    protobuf.util.Long = Long;
    protobuf.configure();
    const root = protobuf.parse(readFileSync(schemaPath, 'utf8'), { keepCase: true }).root;
    this.toDevice = root.lookupType('messages.ToDeviceMsg');
    this.fromDevice = root.lookupType('messages.FromDeviceMsg');
  }

  private static readonly decodeOptions: protobuf.IConversionOptions = {
    longs: Number,
    enums: String,
    bytes: Buffer,
    defaults: false,
  };

  decodeToDevice(bytes: Uint8Array): ToDeviceMsg {
    return this.toDevice.toObject(
      this.toDevice.decode(bytes),
      LinkProtocol.decodeOptions,
    ) as ToDeviceMsg;
  }

  encodeToDevice(msg: ToDeviceMsg): Uint8Array {
    return this.toDevice.encode(this.toDevice.fromObject(msg)).finish();
  }

  decodeFromDevice(bytes: Uint8Array): FromDeviceMsg {
    return this.fromDevice.toObject(
      this.fromDevice.decode(bytes),
      LinkProtocol.decodeOptions,
    ) as FromDeviceMsg;
  }

  encodeFromDevice(msg: FromDeviceMsg): Uint8Array {
    return this.fromDevice.encode(this.fromDevice.fromObject(msg)).finish();
  }
}

/**
 * Cuts a response body into the shares sent as separate parts. A body that fits is sent whole (an empty
 * list of parts) unless `force` asks for parts anyway, in which case anything of two bytes or more is cut
 * in at least two.
 */
export function splitBody(body: Buffer, partSize: number, force: boolean): Buffer[] {
  if (body.length <= partSize && !force) return [];
  if (body.length < 2) return [body];
  const count = Math.max(force ? 2 : 1, Math.ceil(body.length / partSize));
  const size = Math.ceil(body.length / count);
  const parts: Buffer[] = [];
  for (let off = 0; off < body.length; off += size) parts.push(body.subarray(off, off + size));
  return parts;
}

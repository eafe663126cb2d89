import { createHash, createHmac, randomBytes } from 'node:crypto';
import { createSocket } from 'node:dgram';

const MAGIC = 0x2112a442;
export const STUN = {
  bindingRequest: 0x0001,
  bindingSuccess: 0x0101,
  allocateRequest: 0x0003,
  allocateSuccess: 0x0103,
  allocateError: 0x0113,
} as const;
const ATTR = {
  username: 0x0006,
  integrity: 0x0008,
  errorCode: 0x0009,
  realm: 0x0014,
  nonce: 0x0015,
  transport: 0x0019,
};

export interface StunMessage {
  type: number;
  transactionId: Buffer;
  attributes: Map<number, Buffer>;
}

function attribute(type: number, value: Buffer): Buffer {
  const padded = Buffer.alloc(4 + Math.ceil(value.length / 4) * 4);
  padded.writeUInt16BE(type, 0);
  padded.writeUInt16BE(value.length, 2);
  value.copy(padded, 4);
  return padded;
}

function header(type: number, length: number, transactionId: Buffer): Buffer {
  const head = Buffer.alloc(20);
  head.writeUInt16BE(type, 0);
  head.writeUInt16BE(length, 2);
  head.writeUInt32BE(MAGIC, 4);
  transactionId.copy(head, 8);
  return head;
}

/** Encodes a request; with a key, MESSAGE-INTEGRITY (HMAC-SHA1 over the message so far) is appended. */
export function encodeStun(type: number, attrs: [number, Buffer][], key?: Buffer): Buffer {
  const transactionId = randomBytes(12);
  let body = Buffer.concat(attrs.map(([t, v]) => attribute(t, v)));
  if (key) {
    const lengthWithIntegrity = body.length + 24;
    const mac = createHmac('sha1', key)
      .update(Buffer.concat([header(type, lengthWithIntegrity, transactionId), body]))
      .digest();
    body = Buffer.concat([body, attribute(ATTR.integrity, mac)]);
  }
  return Buffer.concat([header(type, body.length, transactionId), body]);
}

export function decodeStun(packet: Buffer): StunMessage | undefined {
  if (packet.length < 20 || packet.readUInt32BE(4) !== MAGIC) return undefined;
  const attributes = new Map<number, Buffer>();
  let offset = 20;
  const end = Math.min(packet.length, 20 + packet.readUInt16BE(2));
  while (offset + 4 <= end) {
    const type = packet.readUInt16BE(offset);
    const length = packet.readUInt16BE(offset + 2);
    attributes.set(type, packet.subarray(offset + 4, offset + 4 + length));
    offset += 4 + Math.ceil(length / 4) * 4;
  }
  return { type: packet.readUInt16BE(0), transactionId: packet.subarray(8, 20), attributes };
}

export function stunErrorCode(message: StunMessage): number | undefined {
  const value = message.attributes.get(ATTR.errorCode);
  return value && value.length >= 4 ? value[2]! * 100 + value[3]! : undefined;
}

/** A UDP socket that sends STUN requests and waits for their answers, one at a time. */
export class StunClient {
  private readonly socket = createSocket('udp4');

  constructor(
    private readonly host: string,
    private readonly port: number,
  ) {}

  request(packet: Buffer, timeoutMs = 1000): Promise<StunMessage> {
    return new Promise((resolve, reject) => {
      const cleanup = () => {
        clearTimeout(timer);
        this.socket.off('message', onMessage);
        this.socket.off('error', onError);
      };
      const timer = setTimeout(() => {
        cleanup();
        reject(new Error(`no STUN answer from ${this.host}:${this.port}`));
      }, timeoutMs);
      const onMessage = (data: Buffer) => {
        const message = decodeStun(data);
        if (!message || !message.transactionId.equals(packet.subarray(8, 20))) return;
        cleanup();
        resolve(message);
      };
      const onError = (error: Error) => {
        cleanup();
        reject(error);
      };
      this.socket.on('message', onMessage);
      this.socket.on('error', onError);
      this.socket.send(packet, this.port, this.host);
    });
  }

  close(): void {
    this.socket.close();
  }
}

export async function stunExchange(
  host: string,
  port: number,
  request: Buffer,
  timeoutMs = 1000,
): Promise<StunMessage> {
  const client = new StunClient(host, port);
  try {
    return await client.request(request, timeoutMs);
  } finally {
    client.close();
  }
}

/**
 * A TURN allocation with long-term credentials (challenge, then signed request from the same socket): resolves
 * with the final answer, so callers can tell accepted credentials (allocateSuccess) from refused ones (allocateError).
 */
export async function tryAllocate(
  host: string,
  port: number,
  username: string,
  password: string,
): Promise<StunMessage> {
  const udp = Buffer.from([17, 0, 0, 0]);
  const client = new StunClient(host, port);
  try {
    const challenge = await client.request(
      encodeStun(STUN.allocateRequest, [[ATTR.transport, udp]]),
    );
    const realm = challenge.attributes.get(ATTR.realm);
    const nonce = challenge.attributes.get(ATTR.nonce);
    if (!realm || !nonce) throw new Error(`TURN server sent no challenge (type ${challenge.type})`);
    const key = createHash('md5')
      .update(`${username}:${realm.toString('utf8')}:${password}`)
      .digest();
    const signed = encodeStun(
      STUN.allocateRequest,
      [
        [ATTR.transport, udp],
        [ATTR.username, Buffer.from(username, 'utf8')],
        [ATTR.realm, realm],
        [ATTR.nonce, nonce],
      ],
      key,
    );
    return await client.request(signed);
  } finally {
    client.close();
  }
}

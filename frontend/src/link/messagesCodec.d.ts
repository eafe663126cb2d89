// The generated codecs as protocol.ts uses them; the wire shapes are typed there.
interface ConversionOptions {
  longs?: unknown;
  enums?: unknown;
  bytes?: unknown;
  defaults?: boolean;
  arrays?: boolean;
  objects?: boolean;
  oneofs?: boolean;
}

interface MessageCodec {
  encode(message: unknown): { finish(): Uint8Array };
  decode(bytes: Uint8Array): unknown;
  fromObject(object: object): unknown;
  toObject(message: unknown, options?: ConversionOptions): Record<string, unknown>;
}

export const messages: {
  ToDeviceMsg: MessageCodec;
  FromDeviceMsg: MessageCodec;
};

import { fromUtf8, parseJsonOrText } from './bytes';

// What an appliance answered, the same on the LAN road and through the data channel. HTTP
// error statuses arrive here too; the caller decides what a 4xx means.
export interface ApplianceReply {
  status: number;
  data: unknown;
  text: string;
  bytes: Uint8Array | null;
  headers: Record<string, string>;
}

export function headerValue(headers: Record<string, string>, name: string): string | undefined {
  const lower = name.toLowerCase();
  for (const [k, v] of Object.entries(headers)) if (k.toLowerCase() === lower) return v;
  return undefined;
}

// The reply before decoding, as `sendApiRequest` hands it over on either road.
export interface RawReply {
  status: number;
  body: Uint8Array;
  headers: Record<string, string>;
}

const textTypes = /json|text|xml|mpegurl/i;

// `textOnlyForTextTypes`: the LAN road decodes text only for textual content types, so a
// JPEG body is not mangled into a string; the data channel always decodes.
export function applianceReply(
  status: number,
  body: Uint8Array,
  headers: Record<string, string>,
  textOnlyForTextTypes: boolean,
): ApplianceReply {
  const decode =
    body.length > 0 &&
    (!textOnlyForTextTypes || textTypes.test(headerValue(headers, 'content-type') ?? ''));
  const text = decode ? fromUtf8(body) : '';
  return {
    status,
    data: decode ? parseJsonOrText(text) : null,
    text,
    bytes: body.length ? body : null,
    headers,
  };
}

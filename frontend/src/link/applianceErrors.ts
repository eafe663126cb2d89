// Why an appliance request failed, as a type a caller can test with instanceof or by
// `kind`. The message of each is the text the page shows and logs.
export type ApplianceErrorKind =
  | 'timeout'
  | 'channel-closed'
  | 'send-failed'
  | 'too-large'
  | 'device'
  | 'no-response'
  | 'local-inactive'
  | 'transport';

export abstract class ApplianceError extends Error {
  abstract readonly kind: ApplianceErrorKind;
}

export class ApplianceTimeoutError extends ApplianceError {
  readonly kind = 'timeout';
  constructor(method: string, url: string) {
    super(`APIRequest timed out: ${method.toUpperCase()} ${url}`);
    this.name = 'ApplianceTimeoutError';
  }
}

export class ChannelClosedError extends ApplianceError {
  readonly kind = 'channel-closed';
  constructor() {
    super('DataChannel not open');
    this.name = 'ChannelClosedError';
  }
}

// Nothing left this computer: the request can be sent again safely.
export class ChannelSendError extends ApplianceError {
  readonly kind = 'send-failed';
  constructor(readonly reason: string) {
    super(`DataChannel send failed: ${reason}`);
    this.name = 'ChannelSendError';
  }
}

export class RequestTooLargeError extends ApplianceError {
  readonly kind = 'too-large';
  constructor(
    readonly size: number,
    readonly limit: number,
  ) {
    super(`Request body too large for the remote channel (${size} > ${limit} bytes)`);
    this.name = 'RequestTooLargeError';
  }
}

// The appliance (or the channel going away, code 0 "disconnected") answered with an error frame.
export class DeviceReplyError extends ApplianceError {
  readonly kind = 'device';
  constructor(
    readonly code: number,
    readonly description: string,
  ) {
    super(`Device error ${code}: ${description}`);
    this.name = 'DeviceReplyError';
  }
}

export class MissingReplyError extends ApplianceError {
  readonly kind = 'no-response';
  constructor() {
    super('Response did not contain api_response');
    this.name = 'MissingReplyError';
  }
}

export class LocalInactiveError extends ApplianceError {
  readonly kind = 'local-inactive';
  constructor() {
    super('Local connection is not active');
    this.name = 'LocalInactiveError';
  }
}

// The LAN proxy gave no answer: refused host, no route, its own time-out, or no binding.
export class TransportError extends ApplianceError {
  readonly kind = 'transport';
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = 'TransportError';
  }
}

export function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

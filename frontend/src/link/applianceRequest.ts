import { ChannelClosedError } from './applianceErrors';
import { applianceReply, type ApplianceReply, type RawReply } from './applianceReply';
import { encodeBody, type RequestBody } from './bytes';
import type { ChannelRequester } from './channelRequests';
import type { LocalConnection } from './localConnection';

export function cloudRoadUrl(path: string): string {
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(path)) return path;
  return 'http://localhost' + (path.startsWith('/') ? path : '/' + path);
}

// The appliance request function: the LAN road while the LAN session serves the current
// appliance, else the cloud road over the data channel. Both resolve the same record.
export class ApplianceLink {
  constructor(
    private readonly local: Pick<LocalConnection, 'isActiveFor' | 'apiRequest'>,
    private readonly channel: () => ChannelRequester | null,
    private readonly currentUuid: () => string | null,
  ) {}

  private lanActive(): boolean {
    return this.local.isActiveFor(this.currentUuid());
  }

  private requester(): ChannelRequester {
    const c = this.channel();
    if (!c) throw new ChannelClosedError();
    return c;
  }

  async sendApiRequest(
    method: string,
    url: string,
    timeoutMs = 10000,
    body?: Uint8Array | null,
    headers?: Record<string, string>,
  ): Promise<RawReply> {
    if (this.lanActive()) {
      const r = await this.local.apiRequest(
        method,
        url,
        body ?? undefined,
        headers ?? {},
        timeoutMs,
      );
      return { status: r.status, body: r.bytes ?? new Uint8Array(0), headers: r.headers };
    }
    return this.requester().send(method, url, timeoutMs, body, headers);
  }

  async sendApiRequestResilient(
    method: string,
    url: string,
    timeoutMs = 10000,
    body?: Uint8Array | null,
    headers?: Record<string, string>,
  ): Promise<RawReply> {
    if (this.lanActive()) return this.sendApiRequest(method, url, timeoutMs, body, headers);
    return this.requester().sendResilient(method, url, timeoutMs, body, headers);
  }

  async apiRequest(
    method: string,
    path: string,
    body?: RequestBody,
    headers: Record<string, string> = {},
    timeoutMs = 10000,
  ): Promise<ApplianceReply> {
    if (this.lanActive()) return this.local.apiRequest(method, path, body, headers, timeoutMs);
    const encoded = encodeBody(body, headers);
    const reply = await this.sendApiRequestResilient(
      method,
      cloudRoadUrl(path),
      timeoutMs,
      encoded.bytes,
      encoded.headers,
    );
    return applianceReply(reply.status, reply.body, reply.headers ?? {}, false);
  }
}

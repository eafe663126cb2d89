import { randomBytes } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { escapeHtml, readForm } from './http-util.ts';
import type { ApplianceRegistry } from './registry.ts';

/** Where an appliance's request to join an account stands. */
export type DeviceAuthState =
  | { status: 'none' }
  | { status: 'pending'; userCode: string }
  | { status: 'accepted' }
  | { status: 'rejected'; errorCode: string }
  | { status: 'expired' };

/** What an appliance's REST routes use of the cloud while it is being linked to an account. */
export interface CloudPairingPort {
  linked(uuid: string): boolean;
  start(uuid: string): { url: string; userCode: string };
  state(uuid: string): DeviceAuthState;
  unlink(uuid: string): void;
}

/** Checks an account's login on the confirmation page; the user id when it is right. */
export type AccountLogin = (login: string, password: string) => string | undefined;

interface Pending {
  uuid: string;
  userCode: string;
  expiresAt: number;
  outcome: 'pending' | 'accepted' | 'rejected';
}

const CODE_LETTERS = 'BCDFGHJKLMNPQRSTVWXZ';

function userCode(): string {
  const bytes = randomBytes(8);
  const letters = [...bytes].map((b) => CODE_LETTERS[b % CODE_LETTERS.length]).join('');
  return `${letters.slice(0, 4)}-${letters.slice(4)}`;
}

/**
 * The account side of linking an appliance: the appliance asks for a code, the user confirms it
 * on a page of the cloud with the account's login, and the appliance polls for the outcome.
 */
export class DeviceAuthBroker implements CloudPairingPort {
  private readonly byUuid = new Map<string, Pending>();
  /** How long a code stays valid; tests shorten it to see the expiry. */
  ttlMs = 10 * 60 * 1000;
  pageBase = '';

  constructor(
    private readonly registry: ApplianceRegistry,
    private readonly login: AccountLogin,
  ) {}

  linked(uuid: string): boolean {
    return this.registry.ownerOf(uuid) !== undefined;
  }

  start(uuid: string): { url: string; userCode: string } {
    if (!this.registry.get(uuid)) throw new Error(`unknown appliance ${uuid}`);
    const pending: Pending = {
      uuid,
      userCode: userCode(),
      expiresAt: Date.now() + this.ttlMs,
      outcome: 'pending',
    };
    this.byUuid.set(uuid, pending);
    return {
      url: `${this.pageBase}?code=${encodeURIComponent(pending.userCode)}`,
      userCode: pending.userCode,
    };
  }

  state(uuid: string): DeviceAuthState {
    const p = this.byUuid.get(uuid);
    if (!p) return { status: 'none' };
    if (p.outcome === 'accepted') return { status: 'accepted' };
    if (p.outcome === 'rejected') return { status: 'rejected', errorCode: 'user_rejected' };
    if (Date.now() >= p.expiresAt) return { status: 'expired' };
    return { status: 'pending', userCode: p.userCode };
  }

  unlink(uuid: string): void {
    if (this.linked(uuid)) this.registry.unlink(uuid);
  }

  private find(code: string): Pending | undefined {
    return [...this.byUuid.values()].find((p) => p.userCode === code.trim().toUpperCase());
  }

  /** GET shows the confirmation form for a code; POST confirms or refuses it. */
  async handlePage(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', 'http://cloud');
    if (req.method === 'GET') {
      const p = this.find(url.searchParams.get('code') ?? '');
      if (!p || p.outcome !== 'pending' || Date.now() >= p.expiresAt) {
        return page(res, 404, '<p>This code is unknown or has expired.</p>');
      }
      const name = this.registry.get(p.uuid)?.name ?? p.uuid;
      return page(
        res,
        200,
        `<h1>Link ${escapeHtml(name)}</h1>
<p>Code <strong>${escapeHtml(p.userCode)}</strong></p>
<form method="post" action="${escapeHtml(this.pageBase)}">
<input type="hidden" name="code" value="${escapeHtml(p.userCode)}">
<label>Email <input name="username" autocomplete="username"></label>
<label>Password <input name="password" type="password"></label>
<button name="decision" value="accept">Link to my account</button>
<button name="decision" value="reject">Refuse</button>
</form>`,
      );
    }
    if (req.method !== 'POST') return page(res, 405, '<p>Method not allowed.</p>');
    const form = await readForm(req);
    const p = this.find(form.get('code') ?? '');
    if (!p || p.outcome !== 'pending' || Date.now() >= p.expiresAt) {
      return page(res, 404, '<p>This code is unknown or has expired.</p>');
    }
    const userId = this.login(form.get('username') ?? '', form.get('password') ?? '');
    if (!userId) return page(res, 401, '<p>Wrong email or password.</p>');
    if (form.get('decision') === 'reject') {
      p.outcome = 'rejected';
      return page(res, 200, '<p>The appliance was not linked.</p>');
    }
    p.outcome = 'accepted';
    this.registry.assign(p.uuid, userId);
    return page(res, 200, '<p>The appliance is now linked to your account.</p>');
  }
}

function page(res: ServerResponse, status: number, body: string): void {
  res.writeHead(status, { 'content-type': 'text/html; charset=utf-8' });
  res.end(`<!doctype html><html><body>${body}</body></html>`);
}

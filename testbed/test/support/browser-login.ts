import { createHash, randomBytes } from 'node:crypto';

/** Plays the system browser of a PKCE sign-in: follows redirects by hand, keeps cookies, fills the login form. */
export interface BrowserLoginResult {
  code: string;
  state: string;
  redirectUri: string;
  verifier: string;
}

export function pkcePair(): { verifier: string; challenge: string } {
  const verifier = randomBytes(64).toString('base64url');
  return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
}

class CookieJar {
  private readonly cookies = new Map<string, string>();
  store(response: Response): void {
    for (const line of response.headers.getSetCookie()) {
      const [pair] = line.split(';');
      const eq = pair!.indexOf('=');
      this.cookies.set(pair!.slice(0, eq).trim(), pair!.slice(eq + 1).trim());
    }
  }
  header(): string {
    return [...this.cookies].map(([k, v]) => `${k}=${v}`).join('; ');
  }
}

export async function browserLogin(
  realmBase: string,
  clientId: string,
  login: { username: string; password: string },
  challenge: string,
  callbackPort = 53123,
): Promise<{ redirect: URL; state: string; redirectUri: string }> {
  const state = randomBytes(16).toString('base64url');
  const redirectUri = `http://127.0.0.1:${callbackPort}/callback`;
  const query = new URLSearchParams({
    client_id: clientId,
    code_challenge: challenge,
    code_challenge_method: 'S256',
    redirect_uri: redirectUri,
    response_type: 'code',
    scope: 'openid',
    state,
  });
  const jar = new CookieJar();
  let url = new URL(`${realmBase}/protocol/openid-connect/auth?${query}`);
  for (let hop = 0; hop < 10; hop++) {
    if (url.origin === new URL(redirectUri).origin) return { redirect: url, state, redirectUri };
    const res = await fetch(url, { redirect: 'manual', headers: { cookie: jar.header() } });
    jar.store(res);
    if (res.status >= 300 && res.status < 400) {
      url = new URL(res.headers.get('location')!, url);
      continue;
    }
    const html = await res.text();
    const action = /<form method="post" action="([^"]+)"/.exec(html);
    if (res.status !== 200 || !action)
      throw new Error(`unexpected page ${res.status}: ${html.slice(0, 300)}`);
    const post = await fetch(new URL(action[1]!.replace(/&#38;/g, '&'), url), {
      method: 'POST',
      redirect: 'manual',
      headers: { cookie: jar.header(), 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams(login).toString(),
    });
    jar.store(post);
    if (post.status < 300 || post.status >= 400) {
      throw new Error(`login form answered ${post.status}: ${(await post.text()).slice(0, 300)}`);
    }
    url = new URL(post.headers.get('location')!, url);
  }
  throw new Error('too many redirects');
}

export async function postForm(
  url: string,
  form: Record<string, string>,
): Promise<{ status: number; body: Record<string, unknown> }> {
  const res = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded', accept: 'application/json' },
    body: new URLSearchParams(form).toString(),
  });
  const text = await res.text();
  return { status: res.status, body: text ? (JSON.parse(text) as Record<string, unknown>) : {} };
}

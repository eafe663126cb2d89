import { randomUUID, scryptSync, randomBytes, timingSafeEqual } from 'node:crypto';

export interface NewUser {
  email: string;
  password: string;
  givenName?: string;
  familyName?: string;
  username?: string;
}

export interface User {
  id: string;
  email: string;
  username: string;
  givenName: string;
  familyName: string;
  enabled: boolean;
}

interface StoredUser extends User {
  salt: Buffer;
  hash: Buffer;
}

function hashPassword(password: string, salt: Buffer): Buffer {
  return scryptSync(password, salt, 32);
}

/** Accounts of the identity server. Passwords are kept only as salted scrypt digests. */
export class UserDirectory {
  private readonly byId = new Map<string, StoredUser>();

  add(input: NewUser): User {
    const username = (input.username ?? input.email).toLowerCase();
    if (this.findByLogin(username) || this.findByLogin(input.email)) {
      throw new Error(`user ${username} already exists`);
    }
    const salt = randomBytes(16);
    const stored: StoredUser = {
      id: randomUUID(),
      email: input.email,
      username,
      givenName: input.givenName ?? '',
      familyName: input.familyName ?? '',
      enabled: true,
      salt,
      hash: hashPassword(input.password, salt),
    };
    this.byId.set(stored.id, stored);
    return publicView(stored);
  }

  get(id: string): User | undefined {
    const stored = this.byId.get(id);
    return stored ? publicView(stored) : undefined;
  }

  setEnabled(id: string, enabled: boolean): void {
    const stored = this.byId.get(id);
    if (!stored) throw new Error('unknown user');
    stored.enabled = enabled;
  }

  /** The user whose login (user name or e-mail, case-insensitive) and password match, if enabled. */
  authenticate(login: string, password: string): User | undefined {
    const stored = this.findByLogin(login);
    if (!stored || !stored.enabled) return undefined;
    const candidate = hashPassword(password, stored.salt);
    return timingSafeEqual(candidate, stored.hash) ? publicView(stored) : undefined;
  }

  private findByLogin(login: string): StoredUser | undefined {
    const wanted = login.trim().toLowerCase();
    for (const user of this.byId.values()) {
      if (user.username === wanted || user.email.toLowerCase() === wanted) return user;
    }
    return undefined;
  }
}

function publicView(stored: StoredUser): User {
  const { id, email, username, givenName, familyName, enabled } = stored;
  return { id, email, username, givenName, familyName, enabled };
}

/** The claims the user-info endpoint and tokens carry for a user. */
export function userClaims(user: User): Record<string, string | boolean> {
  const name = [user.givenName, user.familyName].filter((part) => part !== '').join(' ');
  return {
    sub: user.id,
    email: user.email,
    email_verified: true,
    given_name: user.givenName,
    family_name: user.familyName,
    name,
    preferred_username: user.username,
  };
}

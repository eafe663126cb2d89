import type { SecureStore, tokenKeys } from '../core/storage';

export type TokenKey = (typeof tokenKeys)[number];

// The cloud tokens for this run. The credential store sits behind a D-Bus (or system)
// round trip, so each value is read from it once and written back only when it changes.
export class CloudTokens {
  private readonly known = new Map<TokenKey, Promise<string | null>>();

  constructor(private readonly store: SecureStore) {}

  read(key: TokenKey): Promise<string | null> {
    let value = this.known.get(key);
    if (!value) {
      value = this.store.read(key);
      this.known.set(key, value);
    }
    return value;
  }

  async write(key: TokenKey, value: string): Promise<void> {
    const before = this.known.get(key);
    this.known.set(key, Promise.resolve(value));
    if (before && (await before) === value) return;
    await this.store.save(key, value);
  }

  async remove(key: TokenKey): Promise<void> {
    this.known.set(key, Promise.resolve(null));
    await this.store.remove(key);
  }

  // Every secret this page stored, not only the tokens, goes with the account.
  async clear(): Promise<void> {
    for (const key of this.known.keys()) this.known.set(key, Promise.resolve(null));
    await this.store.clear();
  }
}

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { iceServerEntries, type IceConfig } from '../src/cloud/account-api.ts';
import { aesCbcDecrypt } from './support/aes-cbc-decrypt.ts';

const claims = { sub: 'user-1', jti: 'Zq3XbN0pL7sT1vWc9yE4uA6mK2hR8dGf-extra-part' };
const turnCredentials = (sub: string) => ({ username: `1900000000:${sub}`, password: 'p@ss wörd' });
const base: IceConfig = {
  stun: [{ host: '127.0.0.1', port: 3478 }],
  turn: [{ host: '127.0.0.1', port: 3478 }],
  turnCredentials,
};

describe('ICE server entries', () => {
  it('encrypts TURN credentials so the client rules open them with the first 32 bytes of the jti', () => {
    const entries = iceServerEntries(base, claims);
    assert.deepEqual(entries[0], { url: '127.0.0.1', port: 3478, server_type: 1 });
    const turn = entries[1]!;
    assert.equal(turn.server_type, 2);
    const key = claims.jti.slice(0, 32);
    assert.equal(aesCbcDecrypt(turn.username!, key), '1900000000:user-1');
    assert.equal(aesCbcDecrypt(turn.password!, key), 'p@ss wörd');
    assert.notEqual(aesCbcDecrypt(turn.password!, claims.jti.slice(1, 33)), 'p@ss wörd');
  });

  it('hands out plain credentials on request, or when the token has no usable jti', () => {
    const cases: [IceConfig, { sub: string; jti: string }][] = [
      [{ ...base, plainTurnCredentials: true }, claims],
      [base, { sub: 'user-1', jti: 'short-jti-of-20chars' }],
    ];
    for (const [config, who] of cases) {
      const turn = iceServerEntries(config, who).find((e) => e.server_type === 2)!;
      assert.deepEqual([turn.username, turn.password], ['1900000000:user-1', 'p@ss wörd']);
    }
  });

  it('lists no TURN server when there are no credentials to give', () => {
    const entries = iceServerEntries({ ...base, turnCredentials: undefined }, claims);
    assert.deepEqual(
      entries.map((e) => e.server_type),
      [1],
    );
  });
});

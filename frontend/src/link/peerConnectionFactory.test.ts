import { beforeEach, describe, expect, it } from 'vitest';
import { logMark, tracedSince } from '../testing/linkFakes';
import type { IceServer } from './iceServers';
import {
  PeerConnectionFactory,
  reducedIceSets,
  type PeerConnectionConstructor,
} from './peerConnectionFactory';

const servers: IceServer[] = [
  { urls: 'stun:stun.test:19302' },
  {
    urls: ['turn:t.test?transport=udp', 'turn:t.test?transport=tcp'],
    username: 'u',
    credential: 'c',
  },
  {
    urls: ['turn:t2.test:3478', 'turn:t2.test:3478?transport=tcp'],
    username: 'u2',
    credential: 'c2',
  },
  { urls: 'turns:[2001:db8::1]?transport=tcp', username: 'u3', credential: 'c3' },
];

describe('reduced ICE sets', () => {
  it('gives up a little more in each set, dropping servers left without URLs', () => {
    const sets = reducedIceSets(servers);
    expect(sets[0]).toEqual(servers.map((s) => ({ ...s, urls: [s.urls].flat() })));
    expect(sets[1]).toEqual([
      { urls: ['stun:stun.test:19302'] },
      { ...servers[1], urls: ['turn:t.test:3478?transport=udp', 'turn:t.test:3478?transport=tcp'] },
      servers[2],
      { ...servers[3], urls: ['turns:[2001:db8::1]:3478?transport=tcp'] },
    ]);
    expect(sets[2]).toEqual([
      { urls: ['stun:stun.test:19302'] },
      { ...servers[1], urls: ['turn:t.test?transport=udp'] },
      { ...servers[2], urls: ['turn:t2.test:3478'] },
    ]);
    expect(sets[3]).toEqual([{ urls: ['stun:stun.test:19302'] }]);
    expect(sets[4]).toEqual([]);
  });
});

// An engine that refuses configurations the test names, recording what it was given.
function engine(refuse: (urls: string[]) => string | null) {
  const configs: RTCConfiguration[] = [];
  const Ctor = class {
    constructor(config: RTCConfiguration) {
      configs.push(config);
      const urls = (config.iceServers ?? []).flatMap((s) => [s.urls].flat());
      const why = refuse(urls);
      if (why) throw new DOMException(why, 'SyntaxError');
    }
  } as unknown as PeerConnectionConstructor;
  return { configs, Ctor };
}

let mark = 0;
beforeEach(() => {
  mark = logMark();
});

describe('creating a peer connection', () => {
  it('falls back to the set the engine accepts and starts there from then on', () => {
    const portless = /^turns?:[^:]+\?transport=/;
    const e = engine((urls) =>
      urls.some((u) => portless.test(u)) ? 'ICE server URL needs a port' : null,
    );
    const factory = new PeerConnectionFactory({
      RTCPeerConnection: () => e.Ctor,
      relayOnly: () => false,
    });
    factory.create(servers, { iceCandidatePoolSize: 2 });
    expect(e.configs).toHaveLength(2);
    expect(e.configs[1]).toEqual({
      bundlePolicy: 'max-bundle',
      iceCandidatePoolSize: 2,
      iceServers: reducedIceSets(servers)[1],
    });
    expect(factory.remembered).toBe(1);
    expect(tracedSince(mark, 'RTCPeerConnection rejected the ICE set')).toEqual([
      {
        set: 'full',
        error: 'SyntaxError: ICE server URL needs a port',
        urls: reducedIceSets(servers)[0]!.flatMap((s) => s.urls),
      },
    ]);
    expect(tracedSince(mark, 'RTCPeerConnection created with reduced ICE set')).toEqual([
      {
        set: 'TCP TURN with explicit port',
        previousError: 'SyntaxError: ICE server URL needs a port',
        urls: reducedIceSets(servers)[1]!.flatMap((s) => s.urls),
      },
    ]);

    mark = logMark();
    factory.create(servers);
    expect(e.configs).toHaveLength(3);
    expect(e.configs[2]!.iceServers).toEqual(reducedIceSets(servers)[1]);
    expect(tracedSince(mark, 'RTCPeerConnection created with reduced ICE set')).toEqual([]);
  });

  it('walks down to the set that works, logging each refusal', () => {
    const e = engine((urls) => (urls.some((u) => u.startsWith('turn')) ? 'TURN refused' : null));
    const factory = new PeerConnectionFactory({
      RTCPeerConnection: () => e.Ctor,
      relayOnly: () => false,
    });
    factory.create(servers);
    expect(factory.remembered).toBe(3);
    expect(
      tracedSince(mark, 'RTCPeerConnection rejected the ICE set').map(
        (d) => (d as { set: string }).set,
      ),
    ).toEqual(['full', 'TCP TURN with explicit port', 'no TCP TURN']);
    expect(
      (tracedSince(mark, 'RTCPeerConnection created with reduced ICE set')[0] as { set: string })
        .set,
    ).toBe('STUN only');
  });

  it('throws the last error when the engine refuses every set, even an empty one', () => {
    let n = 0;
    const e = engine(() => `refusal ${++n}`);
    const factory = new PeerConnectionFactory({
      RTCPeerConnection: () => e.Ctor,
      relayOnly: () => false,
    });
    expect(() => factory.create(servers)).toThrow('refusal 5');
    expect(e.configs.map((c) => c.iceServers)).toEqual(reducedIceSets(servers));
    expect(factory.remembered).toBe(0);
  });

  it('asks for relay candidates only when the diagnostics switch is on', () => {
    const e = engine(() => null);
    let relayOnly = true;
    const factory = new PeerConnectionFactory({
      RTCPeerConnection: () => e.Ctor,
      relayOnly: () => relayOnly,
    });
    factory.create(servers, { iceTransportPolicy: 'all' });
    expect(e.configs[0]!.iceTransportPolicy).toBe('relay');
    expect(tracedSince(mark, 'RTCPeerConnection: relay-only (diagnostics)')).toEqual([
      { turnUrls: 5 },
    ]);
    relayOnly = false;
    factory.create(servers, { iceTransportPolicy: 'all' });
    expect(e.configs[1]!.iceTransportPolicy).toBe('all');
  });
});

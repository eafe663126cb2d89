import { Connection } from 'werift';

/**
 * werift falls back to a public STUN server when none is configured. The stand-ins must never reach
 * outside the machine, so server-reflexive gathering is switched off for every connection in this
 * process; host candidates (and the peer's own) are all a loopback or namespace test needs.
 */
let installed = false;

export function installIceGuard(): void {
  if (installed) return;
  installed = true;
  const proto = Connection.prototype as unknown as {
    gatherCandidates: (...args: unknown[]) => Promise<unknown>;
  };
  const original = proto.gatherCandidates;
  proto.gatherCandidates = function (this: { stunServer: unknown }, ...args: unknown[]) {
    this.stunServer = undefined;
    return original.apply(this, args);
  };
}

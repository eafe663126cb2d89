/**
 * Keeps, in every video section of an offer, only the H.264 payload the cameras send (constrained
 * baseline 42e01f, packetization-mode 1) and its retransmission payload. werift would otherwise accept
 * every H.264 variant and send on the first, which need not be the one the encoder produces.
 * Sections without such a payload are left untouched.
 */
export function narrowVideoToH264(sdp: string): string {
  const eol = sdp.includes('\r\n') ? '\r\n' : '\n';
  const lines = sdp.split(/\r?\n/);
  const sections: string[][] = [[]];
  for (const line of lines) {
    if (line.startsWith('m=')) sections.push([]);
    sections[sections.length - 1]!.push(line);
  }
  const out = sections.map((section) =>
    section[0]?.startsWith('m=video') ? narrowSection(section) : section,
  );
  return out.flat().join(eol);
}

function narrowSection(section: string[]): string[] {
  const rtpmap = new Map<string, string>();
  const fmtp = new Map<string, string>();
  for (const line of section) {
    const r = /^a=rtpmap:(\d+) ([^/]+)/.exec(line);
    if (r) rtpmap.set(r[1]!, r[2]!.toUpperCase());
    const f = /^a=fmtp:(\d+) (.*)$/.exec(line);
    if (f) fmtp.set(f[1]!, f[2]!.toLowerCase());
  }
  const h264 = [...rtpmap].filter(([, name]) => name === 'H264').map(([pt]) => pt);
  const score = (pt: string): number => {
    const params = fmtp.get(pt) ?? '';
    const pm1 = params.includes('packetization-mode=1');
    const baseline = params.includes('profile-level-id=42e01f');
    return (pm1 ? 2 : 0) + (baseline ? 1 : 0);
  };
  const chosen = h264.filter((pt) => score(pt) >= 2).sort((a, b) => score(b) - score(a))[0];
  if (!chosen) return section;
  const keep = new Set([chosen]);
  for (const [pt, params] of fmtp)
    if (rtpmap.get(pt) === 'RTX' && params.includes(`apt=${chosen}`)) keep.add(pt);
  return section
    .map((line, i) => {
      if (i === 0) {
        const parts = line.split(' ');
        return [...parts.slice(0, 3), ...parts.slice(3).filter((pt) => keep.has(pt))].join(' ');
      }
      const m = /^a=(?:rtpmap|fmtp|rtcp-fb):(\d+)/.exec(line);
      return m && !keep.has(m[1]!) ? null : line;
    })
    .filter((line): line is string => line !== null);
}

export interface CandidateItem {
  candidate: string;
  sdpMid: string | null;
  sdpMLineIndex: number;
  usernameFragment: string | null;
}

/** The candidates carried in a description, in the JSON form a browser's addIceCandidate takes. */
export function candidatesOf(sdp: string): CandidateItem[] {
  const items: CandidateItem[] = [];
  let index = -1;
  let mid: string | null = null;
  let ufrag: string | null = null;
  for (const line of sdp.split(/\r?\n/)) {
    if (line.startsWith('m=')) {
      index += 1;
      mid = null;
    } else if (line.startsWith('a=mid:')) mid = line.slice(6);
    else if (line.startsWith('a=ice-ufrag:')) ufrag = line.slice(12);
    else if (line.startsWith('a=candidate:') && index >= 0)
      items.push({
        candidate: line.slice(2),
        sdpMid: mid,
        sdpMLineIndex: index,
        usernameFragment: ufrag,
      });
  }
  return items;
}

/**
 * werift writes port 0 for every inactive section, which in an answer means "rejected"; a rejected section
 * may not stay in the BUNDLE group, and browsers refuse such an answer. A section we merely do not use
 * (the silent audio a page offers to receive) is answered inactive on the discard port instead.
 */
export function keepInactiveSectionsBundled(sdp: string): string {
  const eol = sdp.includes('\r\n') ? '\r\n' : '\n';
  const lines = sdp.split(/\r?\n/);
  const bundled = new Set(
    (lines.find((l) => l.startsWith('a=group:BUNDLE')) ?? '').split(' ').slice(1),
  );
  let mLine = -1;
  const fix = (end: number): void => {
    if (mLine < 0) return;
    const section = lines.slice(mLine, end);
    const mid = section.find((l) => l.startsWith('a=mid:'))?.slice(6);
    if (mid !== undefined && bundled.has(mid) && section.includes('a=inactive')) {
      lines[mLine] = lines[mLine]!.replace(/^(m=\S+) 0 /, '$1 9 ');
    }
  };
  lines.forEach((line, i) => {
    if (line.startsWith('m=')) {
      fix(i);
      mLine = i;
    }
  });
  fix(lines.length);
  return lines.join(eol);
}

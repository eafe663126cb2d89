import { webrtcTrace } from './webrtcTrace';

// Appliances expect every media section of an offer bundled on one transport; an engine
// that leaves the group line out gets one naming every mid, in order.
export function ensureBundleGroup<T extends { sdp?: string }>(description: T): T {
  const sdp = description.sdp ?? '';
  const lines = sdp.split(/(?<=\n)/);
  if (lines.some((l) => l.startsWith('a=group:BUNDLE'))) return description;
  const mids = lines.filter((l) => l.startsWith('a=mid:')).map((l) => l.slice(6).trim());
  if (mids.length === 0) return description;
  const timing = lines.findIndex((l) => l.startsWith('t='));
  const at = timing >= 0 ? timing + 1 : lines.findIndex((l) => l.startsWith('m='));
  if (at < 0) return description;
  if (at > 0 && !lines[at - 1]!.endsWith('\n')) lines[at - 1] += '\r\n';
  lines.splice(at, 0, `a=group:BUNDLE ${mids.join(' ')}\r\n`);
  webrtcTrace('offer: a=group:BUNDLE added', { mids });
  return { ...description, sdp: lines.join('') };
}

/**
 * What an H.264 RTP payload begins that matters for a new viewer: a sequence parameter set ("sps"),
 * the first packet of an IDR slice ("idr"), or neither. Single NAL units, STAP-A and FU-A are read.
 */
export function keyframeMark(payload: Buffer): 'sps' | 'idr' | null {
  if (payload.length < 2) return null;
  const classify = (type: number): 'sps' | 'idr' | null =>
    type === 7 ? 'sps' : type === 5 ? 'idr' : null;
  const type = payload[0]! & 0x1f;
  if (type === 24) {
    let off = 1;
    let found: 'sps' | 'idr' | null = null;
    while (off + 2 < payload.length) {
      const size = payload.readUInt16BE(off);
      const mark = classify(payload[off + 2]! & 0x1f);
      if (mark === 'sps') return 'sps';
      found ??= mark;
      off += 2 + size;
    }
    return found;
  }
  if (type === 28) return (payload[1]! & 0x80) !== 0 ? classify(payload[1]! & 0x1f) : null;
  return classify(type);
}

/** Offset of the RTP payload (after CSRCs and any header extension), or -1 for a malformed packet. */
export function rtpPayloadOffset(packet: Buffer): number {
  if (packet.length < 12 || packet[0]! >> 6 !== 2) return -1;
  let off = 12 + (packet[0]! & 0x0f) * 4;
  if (packet[0]! & 0x10) {
    if (packet.length < off + 4) return -1;
    off += 4 + packet.readUInt16BE(off + 2) * 4;
  }
  return off <= packet.length ? off : -1;
}

/** Just enough of the DNS message format for an mDNS responder: read questions, write answers. */

export const TYPE = { A: 1, PTR: 12, TXT: 16, SRV: 33, ANY: 255 } as const;
const CLASS_IN = 1;
const CACHE_FLUSH = 0x8000;
const UNICAST_RESPONSE = 0x8000;

export interface Question {
  name: string;
  type: number;
  /** The QU bit: the asker wants a unicast answer. */
  unicast: boolean;
}

export interface Query {
  id: number;
  isResponse: boolean;
  questions: Question[];
}

function readName(buf: Buffer, start: number): { name: string; next: number } {
  const labels: string[] = [];
  let off = start;
  let next = -1;
  for (let jumps = 0; jumps < 32; jumps++) {
    if (off >= buf.length) throw new Error('name runs past the message');
    const len = buf[off]!;
    if (len === 0) {
      return { name: labels.join('.'), next: next >= 0 ? next : off + 1 };
    }
    if ((len & 0xc0) === 0xc0) {
      if (off + 1 >= buf.length) throw new Error('truncated pointer');
      if (next < 0) next = off + 2;
      off = ((len & 0x3f) << 8) | buf[off + 1]!;
      continue;
    }
    if (off + 1 + len > buf.length) throw new Error('label runs past the message');
    labels.push(buf.toString('utf8', off + 1, off + 1 + len));
    off += 1 + len;
  }
  throw new Error('too many name pointers');
}

/** The questions of a message, or null when it is malformed. */
export function parseQuery(buf: Buffer): Query | null {
  try {
    if (buf.length < 12) return null;
    const id = buf.readUInt16BE(0);
    const isResponse = (buf[2]! & 0x80) !== 0;
    const count = buf.readUInt16BE(4);
    const questions: Question[] = [];
    let off = 12;
    for (let i = 0; i < count; i++) {
      const { name, next } = readName(buf, off);
      if (next + 4 > buf.length) return null;
      const qclass = buf.readUInt16BE(next + 2);
      questions.push({
        name,
        type: buf.readUInt16BE(next),
        unicast: (qclass & UNICAST_RESPONSE) !== 0,
      });
      off = next + 4;
    }
    return { id, isResponse, questions };
  } catch {
    return null;
  }
}

export function encodeName(name: string): Buffer {
  const parts = name.replace(/\.$/, '').split('.').filter(Boolean);
  return Buffer.concat([
    ...parts.map((p) => {
      const label = Buffer.from(p, 'utf8');
      if (label.length > 63) throw new Error(`label too long: ${p}`);
      return Buffer.concat([Buffer.from([label.length]), label]);
    }),
    Buffer.from([0]),
  ]);
}

export interface ResourceRecord {
  name: string;
  type: number;
  ttl: number;
  /** Unique records set the cache-flush bit; shared ones (PTR) do not. */
  unique: boolean;
  data: Buffer;
}

export const rdata = {
  ptr: (target: string): Buffer => encodeName(target),
  srv: (port: number, target: string): Buffer => {
    const head = Buffer.alloc(6);
    head.writeUInt16BE(0, 0);
    head.writeUInt16BE(0, 2);
    head.writeUInt16BE(port, 4);
    return Buffer.concat([head, encodeName(target)]);
  },
  txt: (entries: Record<string, string>): Buffer =>
    Buffer.concat(
      Object.entries(entries).map(([k, v]) => {
        const s = Buffer.from(`${k}=${v}`, 'utf8');
        return Buffer.concat([Buffer.from([Math.min(s.length, 255)]), s.subarray(0, 255)]);
      }),
    ),
  a: (address: string): Buffer => Buffer.from(address.split('.').map(Number)),
};

/** A response with the given answers and additional records; a unicast reply echoes the asker's id and questions. */
export function encodeResponse(
  answers: ResourceRecord[],
  additionals: ResourceRecord[],
  echo?: { id: number; questions: Question[] },
): Buffer {
  const header = Buffer.alloc(12);
  header.writeUInt16BE(echo?.id ?? 0, 0);
  header.writeUInt16BE(0x8400, 2);
  header.writeUInt16BE(echo?.questions.length ?? 0, 4);
  header.writeUInt16BE(answers.length, 6);
  header.writeUInt16BE(additionals.length, 10);
  const questions = (echo?.questions ?? []).map((q) => {
    const tail = Buffer.alloc(4);
    tail.writeUInt16BE(q.type, 0);
    tail.writeUInt16BE(CLASS_IN, 2);
    return Buffer.concat([encodeName(q.name), tail]);
  });
  const record = (r: ResourceRecord): Buffer => {
    const fixed = Buffer.alloc(10);
    fixed.writeUInt16BE(r.type, 0);
    fixed.writeUInt16BE(CLASS_IN | (r.unique ? CACHE_FLUSH : 0), 2);
    fixed.writeUInt32BE(r.ttl, 4);
    fixed.writeUInt16BE(r.data.length, 8);
    return Buffer.concat([encodeName(r.name), fixed, r.data]);
  };
  return Buffer.concat([header, ...questions, ...answers.map(record), ...additionals.map(record)]);
}

export interface ParsedRecord {
  name: string;
  type: number;
  /** PTR and SRV targets, TXT strings, A addresses; other types give "". */
  value: string;
  port?: number;
}

/** The answer and additional records of a response, for probes and tests. */
export function parseRecords(buf: Buffer): ParsedRecord[] | null {
  try {
    const qd = buf.readUInt16BE(4);
    const total = buf.readUInt16BE(6) + buf.readUInt16BE(8) + buf.readUInt16BE(10);
    let off = 12;
    for (let i = 0; i < qd; i++) off = readName(buf, off).next + 4;
    const out: ParsedRecord[] = [];
    for (let i = 0; i < total; i++) {
      const { name, next } = readName(buf, off);
      const type = buf.readUInt16BE(next);
      const len = buf.readUInt16BE(next + 8);
      const data = next + 10;
      if (data + len > buf.length) return null;
      let value = '';
      let port: number | undefined;
      if (type === TYPE.PTR) value = readName(buf, data).name;
      else if (type === TYPE.SRV) {
        port = buf.readUInt16BE(data + 4);
        value = readName(buf, data + 6).name;
      } else if (type === TYPE.TXT) {
        const strings: string[] = [];
        for (let p = data; p < data + len; p += 1 + buf[p]!)
          strings.push(buf.toString('utf8', p + 1, p + 1 + buf[p]!));
        value = strings.join(';');
      } else if (type === TYPE.A && len === 4) value = [...buf.subarray(data, data + 4)].join('.');
      out.push({ name, type, value, ...(port !== undefined ? { port } : {}) });
      off = data + len;
    }
    return out;
  } catch {
    return null;
  }
}

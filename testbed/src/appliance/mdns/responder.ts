import { createSocket, type RemoteInfo, type Socket } from 'node:dgram';
import {
  encodeResponse,
  parseQuery,
  rdata,
  TYPE,
  type Question,
  type ResourceRecord,
} from './dns.js';

export const SERVICE = '_mqtt._tcp.local';
const GROUP = '224.0.0.251';
const PORT = 5353;

export interface Announcement {
  /** Instance label, e.g. the appliance's name. */
  instance: string;
  serial: string;
  model: string;
  /** IPv4 address of the interface to announce on and to put in the A record. */
  address: string;
  /** SRV port: the broker's. */
  port: number;
  /** Firmware version, announced so a search can tell an appliance too old to link. */
  version?: string;
}

/** The records that describe the appliance, answering a question when it asks for them. */
export function recordsFor(a: Announcement): {
  ptr: ResourceRecord;
  srv: ResourceRecord;
  txt: ResourceRecord;
  host: ResourceRecord;
} {
  const instanceName = `${a.instance}.${SERVICE}`;
  const hostName = `${a.serial.toLowerCase()}.local`;
  return {
    ptr: { name: SERVICE, type: TYPE.PTR, ttl: 4500, unique: false, data: rdata.ptr(instanceName) },
    srv: {
      name: instanceName,
      type: TYPE.SRV,
      ttl: 120,
      unique: true,
      data: rdata.srv(a.port, hostName),
    },
    txt: {
      name: instanceName,
      type: TYPE.TXT,
      ttl: 4500,
      unique: true,
      data: rdata.txt({
        serial: a.serial,
        model: a.model,
        ...(a.version ? { version: a.version } : {}),
      }),
    },
    host: { name: hostName, type: TYPE.A, ttl: 120, unique: true, data: rdata.a(a.address) },
  };
}

/** Answers for the questions of one query: the service browse gets everything in one packet. */
export function answerFor(
  a: Announcement,
  questions: Question[],
): { answers: ResourceRecord[]; additionals: ResourceRecord[] } | null {
  const r = recordsFor(a);
  const wants = (name: string, ...types: number[]) =>
    questions.some(
      (q) =>
        q.name.toLowerCase() === name.toLowerCase() &&
        (q.type === TYPE.ANY || types.includes(q.type)),
    );
  if (wants(SERVICE, TYPE.PTR)) return { answers: [r.ptr], additionals: [r.srv, r.txt, r.host] };
  const answers: ResourceRecord[] = [];
  if (wants(r.srv.name, TYPE.SRV)) answers.push(r.srv);
  if (wants(r.txt.name, TYPE.TXT)) answers.push(r.txt);
  if (wants(r.host.name, TYPE.A)) answers.push(r.host);
  return answers.length > 0
    ? { answers, additionals: answers.includes(r.srv) ? [r.host] : [] }
    : null;
}

/**
 * Announces the appliance as an "_mqtt._tcp" instance on one interface and answers browses for it.
 * Meant for a private network namespace: it joins the multicast group on the given address only.
 */
export class MdnsResponder {
  private socket: Socket | null = null;
  private timers: NodeJS.Timeout[] = [];

  constructor(private readonly announcement: Announcement) {}

  async start(): Promise<void> {
    const socket = createSocket({ type: 'udp4', reuseAddr: true });
    await new Promise<void>((resolve, reject) => {
      socket.once('error', reject);
      socket.bind(PORT, () => resolve());
    });
    socket.addMembership(GROUP, this.announcement.address);
    socket.setMulticastInterface(this.announcement.address);
    socket.setMulticastTTL(255);
    socket.on('message', (msg, rinfo) => this.onMessage(msg, rinfo));
    this.socket = socket;
    // Unsolicited announcements, as a responder coming up sends them.
    for (const delay of [0, 1000]) this.timers.push(setTimeout(() => this.announce(), delay));
  }

  stop(): void {
    for (const t of this.timers) clearTimeout(t);
    this.timers = [];
    this.socket?.close();
    this.socket = null;
  }

  private announce(): void {
    const r = recordsFor(this.announcement);
    this.socket?.send(encodeResponse([r.ptr, r.srv, r.txt, r.host], []), PORT, GROUP);
  }

  private onMessage(msg: Buffer, rinfo: RemoteInfo): void {
    const query = parseQuery(msg);
    if (!query || query.isResponse) return;
    const reply = answerFor(this.announcement, query.questions);
    if (!reply) return;
    const legacy = rinfo.port !== PORT;
    const unicast = legacy || query.questions.some((q) => q.unicast);
    const packet = encodeResponse(reply.answers, reply.additionals, legacy ? query : undefined);
    if (unicast) this.socket?.send(packet, rinfo.port, rinfo.address);
    else this.socket?.send(packet, PORT, GROUP);
  }
}

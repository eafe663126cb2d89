/*
 * Browses for "_mqtt._tcp.local." the way the desktop client does (one PTR question with the unicast-response
 * bit, sent from an ephemeral port on the given interface address) and prints the records received as JSON.
 *
 *   node --import tsx src/appliance/tools/mdns-probe.ts <interface address> [milliseconds]
 */
import { createSocket } from 'node:dgram';
import { encodeName, parseRecords, TYPE, type ParsedRecord } from '../mdns/dns.js';

const address = process.argv[2] ?? '0.0.0.0';
const waitMs = Number(process.argv[3] ?? 2000);
const header = Buffer.from([0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0]);
const tail = Buffer.from([0, TYPE.PTR, 0x80, 0x01]);
const query = Buffer.concat([header, encodeName('_mqtt._tcp.local'), tail]);
const socket = createSocket('udp4');
const records: (ParsedRecord & { from: string })[] = [];
socket.on('message', (msg, rinfo) => {
  for (const r of parseRecords(msg) ?? []) records.push({ ...r, from: rinfo.address });
});
socket.bind(0, address, () => {
  if (address !== '0.0.0.0') socket.setMulticastInterface(address);
  socket.send(query, 5353, '224.0.0.251');
  setTimeout(() => {
    socket.close();
    process.stdout.write(`${JSON.stringify(records)}\n`);
  }, waitMs);
});

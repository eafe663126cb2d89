import { createHash } from 'node:crypto';
import type { ApplianceContext } from '../context.js';
import { detail, type Route } from '../http/types.js';

const MAX_PAYLOAD = 16 * 1024 * 1024;

/**
 * Answers of a chosen size for the benchmarks, the same bytes on both roads: "?bytes=N"
 * (at most 16 MiB) of a repeatable pattern that does not compress.
 */
export function benchRoutes(_ctx: ApplianceContext): Route[] {
  return [
    {
      method: 'GET',
      path: '/api/bench/payload/',
      handler: ({ req }) => {
        const size = Number(req.query.get('bytes'));
        if (!Number.isInteger(size) || size < 0 || size > MAX_PAYLOAD)
          return detail(400, `bytes must be a whole number from 0 to ${MAX_PAYLOAD}`);
        return {
          status: 200,
          headers: { 'content-type': 'application/octet-stream' },
          body: payload(size),
        };
      },
    },
  ];
}

let cached = Buffer.alloc(0);

function payload(size: number): Buffer {
  if (cached.length < size) {
    const blocks: Buffer[] = [];
    for (let i = 0, n = 0; n < size; i++, n += 32)
      blocks.push(createHash('sha256').update(`payload ${i}`).digest());
    cached = Buffer.concat(blocks);
  }
  return cached.subarray(0, size);
}

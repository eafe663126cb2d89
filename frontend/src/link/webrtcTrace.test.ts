import { describe, expect, it } from 'vitest';
import { traceLine } from './webrtcTrace';

describe('WebRTC trace lines', () => {
  const at = new Date('2026-03-01T07:08:09.045Z');
  it.each([
    [7, 'pc connecting', undefined, '[WebRTC 007 07:08:09.045] pc connecting'],
    [42, 'offer sent', { len: 3 }, '[WebRTC 042 07:08:09.045] offer sent: {"len":3}'],
    [1234, 'late', 'text', '[WebRTC 1234 07:08:09.045] late: text'],
  ])('line %i', (n, text, data, line) => {
    expect(traceLine(n, at, text, data)).toBe(line);
  });
});

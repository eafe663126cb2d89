import { info, messageText } from '../core/log';

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

// "[WebRTC 007 13:04:05.123] text: {json}": numbered so interleaved attempts can be told
// apart, UTC so lines from several machines line up.
export function traceLine(n: number, at: Date, text: string, data?: unknown): string {
  const time =
    `${pad(at.getUTCHours())}:${pad(at.getUTCMinutes())}:${pad(at.getUTCSeconds())}` +
    `.${pad(at.getUTCMilliseconds(), 3)}`;
  const head = `[WebRTC ${pad(n, 3)} ${time}] ${text}`;
  return data === undefined ? head : `${head}: ${messageText(data)}`;
}

// One numbering for the whole page, so lines of interleaved attempts can be told apart.
const counter = { n: 0 };

export function webrtcTrace(text: string, data?: unknown): void {
  counter.n++;
  info(traceLine(counter.n, new Date(), text, data));
}

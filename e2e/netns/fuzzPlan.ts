/**
 * The calls of a binding fuzz run, drawn from a seed so that a failing run can be replayed.
 * Arguments travel as JSON text; values JSON cannot hold (NaN, ±Infinity, undefined) are
 * named by marker strings that the page turns back into the values before calling.
 */

export interface PlannedCall {
  name: string;
  /** The argument list as JSON text (for raw calls: any text, JSON or not). */
  argsText: string;
  /** Sent straight to the channel's transport instead of through the page's wrapper. */
  raw: boolean;
  /** Waits on the user by design; cancelled at the end of the run. */
  waits: boolean;
  /** A short description for reports. */
  label: string;
}

const waitingMethods = new Set(['KeycloakAuthorize']);

// mulberry32: small, fast and good enough to spread choices.
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const strings = [
  '',
  'a',
  'a\u0000b.txt',
  '\u0000',
  '../../../../etc/passwd',
  '/etc/passwd',
  '/proc/self/mem',
  'C:\\Windows\\system32',
  'http://127.0.0.1:9/x',
  'http://127.0.0.1:9/\u0000x',
  'http://10.0.0.1/api/',
  'http://[::1]:9/',
  'http://user:pass@127.0.0.1:9/',
  'https://example.invalid/',
  'file:///etc/passwd',
  'lumeno://app/__body/0123456789abcdef',
  'javascript:alert(1)',
  'ws://127.0.0.1:9/socket',
  '192.168.1.0/24',
  '10.0.0.0/8',
  '0.0.0.0/0',
  '127.0.0.1-127.0.0.255',
  'GET',
  'DELETE',
  'Authorization',
  '\ud800',
  '😀'.repeat(50),
  'line\r\nInjected: header',
  '%00%2e%2e%2f',
  '-1',
  'NaN',
  '{"a":1}',
];

const numbers = [0, -1, 1, 0.5, 65535, 65536, 1e12, -1e12, 1e308, -1e308, 2 ** 53 + 1, -0];
const specials = ['__NaN__', '__Infinity__', '__-Infinity__', '__undefined__'];

function deep(levels: number, leaf: unknown): unknown {
  let value = leaf;
  for (let i = 0; i < levels; i++) value = i % 2 ? [value] : { d: value };
  return value;
}

export function callPlan(seed: number, methods: string[], count: number): PlannedCall[] {
  const next = random(seed);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(next() * list.length)];
  const chance = (p: number) => next() < p;

  const randomText = (): string => {
    const length = Math.floor(next() * 40);
    let text = '';
    for (let i = 0; i < length; i++) text += String.fromCharCode(Math.floor(next() * 0x250));
    return text;
  };

  const value = (depth: number): unknown => {
    const roll = next();
    if (roll < 0.3) return chance(0.7) ? pick(strings) : randomText();
    if (roll < 0.5) return pick(numbers);
    if (roll < 0.58) return pick(specials);
    if (roll < 0.64) return chance(0.5);
    if (roll < 0.7) return null;
    if (roll < 0.78 && depth < 3) {
      return Array.from({ length: Math.floor(next() * 4) }, () => value(depth + 1));
    }
    if (roll < 0.86 && depth < 3) {
      const object: Record<string, unknown> = {};
      for (let i = Math.floor(next() * 4); i > 0; i--) {
        object[
          chance(0.5)
            ? pick(['url', 'method', 'headers', 'body', 'timeout', '__proto__'])
            : randomText()
        ] = value(depth + 1);
      }
      return object;
    }
    if (roll < 0.9) return deep(chance(0.5) ? 70 : 30, pick(strings));
    // Rare large strings: a megabyte, sometimes four.
    if (roll < 0.902) return 'x'.repeat(chance(0.8) ? 1 << 20 : 4 << 20);
    return pick(strings);
  };

  const argumentList = (): unknown[] =>
    Array.from({ length: Math.floor(next() * 6) }, () => value(0));

  const rawTexts = (): string => {
    const roll = next();
    if (roll < 0.3) return JSON.stringify(argumentList());
    if (roll < 0.4) return '[' + '['.repeat(100000);
    return pick([
      '',
      '[',
      '{}',
      '1',
      'null',
      '"text"',
      '[1,2',
      '[NaN]',
      '[1e999]',
      '[-0]',
      '\u0000',
      '[{"a":}]',
    ]);
  };

  const unboundNames = [
    '',
    'NoSuchMethod',
    'DebugQuit',
    'DebugSleep',
    '__proto__',
    'constructor',
    'toString',
    'call',
  ];

  const plan: PlannedCall[] = [];
  for (let i = 0; i < count; i++) {
    if (chance(0.1)) {
      const name = chance(0.6) ? pick(methods) : chance(0.7) ? pick(unboundNames) : randomText();
      const argsText = rawTexts();
      plan.push({
        name,
        argsText,
        raw: true,
        waits: waitingMethods.has(name),
        label: `raw ${argsText.slice(0, 40)}`,
      });
      continue;
    }
    const name = pick(methods);
    const args = argumentList();
    const argsText = JSON.stringify(args);
    plan.push({
      name,
      argsText,
      raw: false,
      waits: waitingMethods.has(name),
      label: argsText.slice(0, 60),
    });
  }
  return plan;
}

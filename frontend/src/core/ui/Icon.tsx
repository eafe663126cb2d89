// Line icons drawn on a 24-unit grid with round caps, so they read at 16–20 px.
const paths = {
  dashboard: 'M4 4h7v7H4zM13 4h7v4h-7zM13 10h7v10h-7zM4 13h7v7H4z',
  events: 'M5 4h14v16H5zM8 8h8M8 12h8M8 16h5',
  video: 'M3 6h12v12H3zM15 10l6-3v10l-6-3',
  appliance: 'M4 5h16v6H4zM4 13h16v6H4zM7 8h.01M7 16h.01M11 8h6M11 16h6',
  relay: 'M7 7h10a5 5 0 010 10H7A5 5 0 017 7zM16 12m-2.5 0a2.5 2.5 0 105 0a2.5 2.5 0 10-5 0',
  identification:
    'M9 11a3.5 3.5 0 100-7 3.5 3.5 0 000 7zM3 20c.8-3.6 3.2-5.5 6-5.5s5.2 1.9 6 5.5M16 11l2 2 4-4',
  intercom: 'M7 3h10v18H7zM12 7m-2 0a2 2 0 104 0a2 2 0 10-4 0M10 14h4M10 17h4',
  conference: 'M3 7h11v10H3zM14 11l7-4v10l-7-4',
  schedule: 'M4 6h16v14H4zM4 10h16M8 3v5M16 3v5M8 14h3',
  alerts: 'M6 16V11a6 6 0 0112 0v5l2 2H4zM10 20a2 2 0 004 0',
  settings:
    'M12 15a3 3 0 100-6 3 3 0 000 6zM19.4 13.5l1.6 1-2 3.4-1.8-.6a7 7 0 01-2 1.2L15 20.5h-4l-.3-2a7 7 0 01-2-1.2l-1.8.6-2-3.4 1.6-1a7 7 0 010-3l-1.6-1 2-3.4 1.8.6a7 7 0 012-1.2L11 3.5h4l.3 2a7 7 0 012 1.2l1.8-.6 2 3.4-1.6 1a7 7 0 010 3z',
  network: 'M2 9a15 15 0 0120 0M5 12.5a10 10 0 0114 0M8.5 16a5 5 0 017 0M12 19.5h.01',
  audio: 'M4 9h4l5-4v14l-5-4H4zM16.5 8.5a5 5 0 010 7M19 6a8.5 8.5 0 010 12',
  users:
    'M9 11a3.5 3.5 0 100-7 3.5 3.5 0 000 7zM2.5 20c.8-3.6 3.4-5.5 6.5-5.5s5.7 1.9 6.5 5.5M16 4.5a3.5 3.5 0 010 6.5M18 14.8c1.8.7 3 2.4 3.5 5.2',
  support:
    'M12 21a9 9 0 100-18 9 9 0 000 18zM12 16a4 4 0 100-8 4 4 0 000 8zM5.6 5.6l3.6 3.6M14.8 14.8l3.6 3.6M18.4 5.6l-3.6 3.6M9.2 14.8l-3.6 3.6',
  chevronLeft: 'M15 5l-7 7 7 7',
  chevronRight: 'M9 5l7 7-7 7',
  chevronDown: 'M5 9l7 7 7-7',
  arrowRight: 'M4 12h15M13 6l6 6-6 6',
  eye: 'M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12zM12 15a3 3 0 100-6 3 3 0 000 6z',
  eyeOff:
    'M3 3l18 18M10.6 5.1A10 10 0 0112 5c6.4 0 10 7 10 7a17 17 0 01-3 3.8M6.6 6.6C3.8 8.3 2 12 2 12s3.6 7 10 7a9.7 9.7 0 004.4-1M9.9 9.9a3 3 0 004.2 4.2',
  warning: 'M12 3l10 18H2zM12 10v4M12 17.5h.01',
  check: 'M5 12.5l4.5 4.5L19 7.5',
  info: 'M12 21a9 9 0 100-18 9 9 0 000 18zM12 11v6M12 7.5h.01',
  close: 'M6 6l12 12M18 6L6 18',
  lock: 'M6 11h12v10H6zM8.5 11V7.5a3.5 3.5 0 017 0V11',
  shield: 'M12 3l8 3v6c0 4.6-3.4 8-8 9-4.6-1-8-4.4-8-9V6zM9 12l2 2 4-4',
  bulletin: 'M6 3h9l4 4v14H6zM14 3v5h5M9 12h7M9 16h7',
  wrench:
    'M14.5 5.5a4 4 0 00-5.3 5.2L3.5 16.4a1.5 1.5 0 002.1 2.1l5.7-5.7a4 4 0 005.2-5.3l-2.5 2.5-2.1-.6-.6-2.1z',
  mail: 'M3 6h18v12H3zM3 7l9 6 9-6',
  logout: 'M15 4h4v16h-4M10 8l-4 4 4 4M6 12h10',
  star: 'M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8-5.2-2.7-5.2 2.7 1-5.8-4.3-4.1 5.9-.9z',
  bellOff: 'M6 16V11a6 6 0 019.6-4.8M18 11v5l2 2H8M10 20a2 2 0 004 0M3 3l18 18',
  more: 'M12 4.6a1.3 1.3 0 100 2.6 1.3 1.3 0 000-2.6zM12 10.7a1.3 1.3 0 100 2.6 1.3 1.3 0 000-2.6zM12 16.8a1.3 1.3 0 100 2.6 1.3 1.3 0 000-2.6z',
  refresh: 'M20 11a8 8 0 00-14.6-4.5M4 4.5v3.5h3.5M4 13a8 8 0 0014.6 4.5M20 19.5V16h-3.5',
  search: 'M10.5 17a6.5 6.5 0 100-13 6.5 6.5 0 000 13zM15.5 15.5L21 21',
  plus: 'M12 5v14M5 12h14',
  construction: 'M3 20h18M5 20l3-12h8l3 12M7 14h10M9 8l1-4h4l1 4',
  play: 'M7 5l12 7-12 7z',
  download: 'M12 4v11M7 10l5 5 5-5M5 20h14',
  mic: 'M12 3a3 3 0 013 3v6a3 3 0 01-6 0V6a3 3 0 013-3zM6 11a6 6 0 0012 0M12 17v4M9 21h6',
} as const;

export type IconName = keyof typeof paths;

export function Icon({
  name,
  size = 20,
  className,
}: {
  name: IconName;
  size?: number;
  className?: string;
}) {
  return (
    <svg
      className={className ? `icon ${className}` : 'icon'}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d={paths[name]} />
    </svg>
  );
}

// Built-in artwork, kept as data URLs like the images the branding editor stores.
const svg = (body: string, w: number, h: number) =>
  'data:image/svg+xml;base64,' +
  btoa(
    `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">${body}</svg>`,
  );

const markShape = (fg: string, bg: string) =>
  `<rect width="40" height="40" rx="10" fill="${bg}"/>` +
  `<path d="M8 20c3.6-6.4 7.6-9.6 12-9.6s8.4 3.2 12 9.6c-3.6 6.4-7.6 9.6-12 9.6S11.6 26.4 8 20z" fill="none" stroke="${fg}" stroke-width="2.6"/>` +
  `<circle cx="20" cy="20" r="4.6" fill="${fg}"/>`;

const word = (fill: string) =>
  `<text x="50" y="27.5" font-family="Montserrat, Arial, sans-serif" font-size="19" font-weight="700" letter-spacing="0.5" fill="${fill}">Lumeno</text>`;

export const builtinMark = svg(markShape('#FFFFFF', '#4A5490'), 40, 40);
export const builtinLogo = svg(markShape('#FFFFFF', '#4A5490') + word('#1E2557'), 152, 40);
export const builtinLogoDark = svg(markShape('#FFFFFF', '#4A5490') + word('#FFFFFF'), 152, 40);
export const builtinSign = builtinMark;

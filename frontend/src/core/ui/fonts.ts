// Montserrat in five weights, Latin and Latin Extended only, WOFF2 only: what the engine
// needs, nothing that bloats the embedded assets.
import L300 from '@fontsource/montserrat/files/montserrat-latin-300-normal.woff2?url';
import X300 from '@fontsource/montserrat/files/montserrat-latin-ext-300-normal.woff2?url';
import L400 from '@fontsource/montserrat/files/montserrat-latin-400-normal.woff2?url';
import X400 from '@fontsource/montserrat/files/montserrat-latin-ext-400-normal.woff2?url';
import L500 from '@fontsource/montserrat/files/montserrat-latin-500-normal.woff2?url';
import X500 from '@fontsource/montserrat/files/montserrat-latin-ext-500-normal.woff2?url';
import L600 from '@fontsource/montserrat/files/montserrat-latin-600-normal.woff2?url';
import X600 from '@fontsource/montserrat/files/montserrat-latin-ext-600-normal.woff2?url';
import L700 from '@fontsource/montserrat/files/montserrat-latin-700-normal.woff2?url';
import X700 from '@fontsource/montserrat/files/montserrat-latin-ext-700-normal.woff2?url';

const latin =
  'U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD';
const latinExt =
  'U+0100-02BA,U+02BD-02C5,U+02C7-02CC,U+02CE-02D7,U+02DD-02FF,U+0304,U+0308,U+0329,U+1D00-1DBF,U+1E00-1E9F,U+1EF2-1EFF,U+2020,U+20A0-20AB,U+20AD-20C0,U+2113,U+2C60-2C7F,U+A720-A7FF';

const faces: [string, number, string][] = [
  [L300, 300, latin],
  [X300, 300, latinExt],
  [L400, 400, latin],
  [X400, 400, latinExt],
  [L500, 500, latin],
  [X500, 500, latinExt],
  [L600, 600, latin],
  [X600, 600, latinExt],
  [L700, 700, latin],
  [X700, 700, latinExt],
];

export function installFonts(doc: Document = document): void {
  if (doc.getElementById('lumeno-fonts')) return;
  const style = doc.createElement('style');
  style.id = 'lumeno-fonts';
  style.textContent = faces
    .map(
      ([url, weight, range]) =>
        `@font-face{font-family:'Montserrat';font-style:normal;font-display:swap;font-weight:${weight};` +
        `src:url(${url}) format('woff2');unicode-range:${range};}`,
    )
    .join('\n');
  doc.head.appendChild(style);
}

import { concatBytes, utf8 } from './bytes';

export interface MultipartBody {
  body: Uint8Array;
  contentType: string;
}

export function newBoundary(random: () => number = Math.random): string {
  let hex = '';
  for (let i = 0; i < 10; i++) hex += Math.floor(random() * 16).toString(16);
  return '----DesktopForm' + hex;
}

// A quote or line break in a name would end the header early and let the rest of the name
// speak as form syntax.
function headerSafe(name: string): string {
  return name.replace(/[\r\n]/g, '').replace(/"/g, '\\"');
}

// One file part: the only shape the appliance's upload endpoints take.
export function buildMultipart(
  field: string,
  fileName: string,
  file: Uint8Array,
  boundary: string = newBoundary(),
): MultipartBody {
  const head =
    `--${boundary}\r\n` +
    `Content-Disposition: form-data; name="${headerSafe(field)}"; filename="${headerSafe(fileName)}"\r\n` +
    'Content-Type: application/octet-stream\r\n' +
    '\r\n';
  const tail = `\r\n--${boundary}--\r\n`;
  return {
    body: concatBytes([utf8(head), file, utf8(tail)]),
    contentType: `multipart/form-data; boundary=${boundary}`,
  };
}

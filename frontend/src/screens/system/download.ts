import { callNative } from '../../core/native';
import type { ApplianceRequest } from '../../link/applianceTask';
import { bytesToBase64 } from '../../link/bytes';
import { isOk } from './systemModel';

// Fetches a file the appliance produced and saves it in the downloads folder; resolves with
// the saved path. `onProgress` receives the received share (0..100) when known.
export async function downloadFile(
  request: ApplianceRequest,
  path: string,
  name: string,
  onProgress: (percent: number | null) => void,
): Promise<string> {
  onProgress(null);
  const res = await request('GET', path, undefined, undefined, 120_000);
  if (!isOk(res.status)) throw new Error(`HTTP ${res.status}`);
  if (!res.bytes || res.bytes.length === 0) throw new Error('The appliance sent an empty file');
  onProgress(100);
  return callNative('SaveFile', name, bytesToBase64(res.bytes));
}

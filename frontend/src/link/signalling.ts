// Signalling frames on the cloud socket: what the page sends to reach an appliance's
// peer, and what comes back, read leniently because the cloud has sent several shapes.

export interface TrackAction {
  action: 'add' | 'remove';
  rtsp_url: string;
  camera_id: number | string;
}

// Who a frame is for: every offer and candidate carries the whole address.
export interface SignalAddress {
  token: string;
  sessionId: string;
  deviceUuid: string;
  // Configured source type; a negative one is left out of the frame.
  sourceType: number;
}

type Frame = Record<string, unknown>;

function addressFields(to: SignalAddress): Frame {
  const frame: Frame = { token: to.token, session_id: to.sessionId, device_uuid: to.deviceUuid };
  if (to.sourceType >= 0) frame.source_type = to.sourceType;
  return frame;
}

export function offerFrame(to: SignalAddress, sdp: string, trackAction?: TrackAction): Frame {
  const frame: Frame = { sdp, type: 'offer', ...addressFields(to) };
  if (trackAction) frame.track_action = trackAction;
  return frame;
}

// The fields of a gathered local candidate; the engine's candidate object has them all.
export interface LocalCandidate {
  candidate: string;
  sdpMid: string | null;
  sdpMLineIndex: number | null;
  usernameFragment: string | null;
  address?: string | null;
  component?: string | null;
  foundation?: string | null;
  port?: number | null;
  priority?: number | null;
  protocol?: string | null;
  relatedAddress?: string | null;
  relatedPort?: number | null;
  tcpType?: string | null;
}

const candidateDetails = [
  'address',
  'component',
  'foundation',
  'port',
  'priority',
  'protocol',
  'relatedAddress',
  'relatedPort',
  'tcpType',
] as const;

// The main connection also sends the parsed candidate fields; per-camera peers send the
// candidate line only.
export function candidateFrame(to: SignalAddress, c: LocalCandidate, withDetails: boolean): Frame {
  const frame: Frame = {
    candidate: c.candidate,
    sdpMid: c.sdpMid,
    sdpMLineIndex: c.sdpMLineIndex,
    usernameFragment: c.usernameFragment,
    type: 'candidate',
    ...addressFields(to),
  };
  if (withDetails) for (const k of candidateDetails) frame[k] = c[k] ?? null;
  return frame;
}

export interface DeviceStatus {
  uuid: string;
  name?: string;
  serial_number?: string;
  is_online?: boolean;
  mode?: string;
}

interface Addressed {
  sessionId?: string;
  deviceUuid?: string;
}

export interface RemoteCandidate {
  candidate: string;
  sdpMid: string | null;
  sdpMLineIndex: number | null;
  usernameFragment: string | null;
}

export type Signal =
  | (Addressed & { kind: 'answer'; sdp: string; trackAction?: TrackAction })
  // A candidate object the cloud forwarded whole is handed to the peer unchanged.
  | (Addressed & { kind: 'candidate'; candidate: RemoteCandidate | Frame })
  | (Addressed & {
      kind: 'error';
      code: number | null;
      error: string;
      // The session named inside `data`, which may differ from the frame's own.
      dataSessionId?: string;
      description: string;
    })
  | { kind: 'device_status'; status: DeviceStatus };

const text = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);
const isObject = (v: unknown): v is Frame => !!v && typeof v === 'object' && !Array.isArray(v);

function numberOrNull(v: unknown): number | null {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  return null;
}

function trackActionOf(v: unknown): TrackAction | undefined {
  if (!isObject(v) || (v.action !== 'add' && v.action !== 'remove')) return undefined;
  const cameraId = typeof v.camera_id === 'number' ? v.camera_id : (text(v.camera_id) ?? '');
  return { action: v.action, rtsp_url: text(v.rtsp_url) ?? '', camera_id: cameraId };
}

function errorText(v: unknown): string {
  if (typeof v === 'string') return v;
  if (v === undefined || v === null) return '';
  return JSON.stringify(v);
}

// Reads one frame from the cloud socket; null for frames the page has no use for.
export function parseSignal(m: Frame): Signal | null {
  const addressed: Addressed = {};
  const sessionId = text(m.session_id);
  const deviceUuid = text(m.device_uuid);
  if (sessionId !== undefined) addressed.sessionId = sessionId;
  if (deviceUuid !== undefined) addressed.deviceUuid = deviceUuid;

  if (m.type === 'error' || 'error' in m) {
    const data = isObject(m.data) ? m.data : {};
    const out: Signal = {
      kind: 'error',
      ...addressed,
      code: numberOrNull(m.code),
      error: errorText(m.error),
      description: text(data.description) ?? '',
    };
    const dataSession = text(data.session_id);
    if (dataSession !== undefined) out.dataSessionId = dataSession;
    return out;
  }
  if (m.type === 'device_status') {
    if (!isObject(m.data) || typeof m.data.uuid !== 'string') return null;
    return { kind: 'device_status', status: m.data as unknown as DeviceStatus };
  }
  const sdp = text(m.sdp);
  if (
    sdp !== undefined &&
    (m.type === 'answer' || (m.type === undefined && sdp.startsWith('v=0')))
  ) {
    const trackAction = trackActionOf(m.track_action);
    return { kind: 'answer', ...addressed, sdp, ...(trackAction ? { trackAction } : {}) };
  }
  if (m.type === 'candidate' || m.type === undefined) {
    if (typeof m.candidate === 'string') {
      return {
        kind: 'candidate',
        ...addressed,
        candidate: {
          candidate: m.candidate,
          sdpMid: text(m.sdpMid) ?? null,
          sdpMLineIndex: numberOrNull(m.sdpMLineIndex),
          usernameFragment: text(m.usernameFragment) ?? null,
        },
      };
    }
    if (isObject(m.candidate)) return { kind: 'candidate', ...addressed, candidate: m.candidate };
  }
  return null;
}
